/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

// What the sandbox made in one of its private folders before any scan: the
// folders and links that lead to what is bound (a plug-in reached through
// a link below the private /tmp or home, the working folder). Emptying
// after a scan removes them with the rest; putting them back keeps every
// scan's paths as the first scan found them, whatever a plug-in did.
struct SandboxSetup
{
    std::vector<std::string> folders;                       // parents first
    std::vector<std::pair<std::string, std::string>> links; // location, target
};

// Reads what `folder` holds on its own file system (nothing mounted in it
// is entered); call before the first scan.
SandboxSetup recordSetup(const QByteArray &folder);

// Makes again what emptyFolder() removed of `setup`; a link a plug-in
// pointed elsewhere is pointed back.
void restoreSetup(const SandboxSetup &setup);
