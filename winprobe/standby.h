/* SPDX-License-Identifier: ISC */
#pragma once

#include <string>

// ombrel-winprobe<bits>.exe --standby: the probe of a Windows scan started
// before its file is known, in a sandbox made for that one scan, so that
// Wine boots while earlier scans run and the scan itself starts no Wine
// process of its own. A Windows program's code runs only once Wine has
// booted: the probe then writes kStandbyReady as a line of its own on
// standard error, and reads its scan from standard input, to the input's
// end: the format, the plug-in's path and the description file (a Unix or
// DOS path), each ended by a NUL byte, in UTF-8. It then scans as it would
// with the path as its argument and the format and description file in
// its environment, and ends the same way.
// The scan server waits for the line (scanserver/wine/standbyscan.h says the
// same words), never passing it on as the scan's output.
constexpr const char kStandbyReady[] = "ombrel-winprobe: Wine is up, waiting for the scan";

struct StandbyRequest
{
    std::string format;
    std::string path;
    std::string descriptionFile;
};

// Says kStandbyReady and reads the scan. False when the input ended
// without one (nothing to scan: the scan server closed it unused, or ended).
bool waitForScan(StandbyRequest *scan);
