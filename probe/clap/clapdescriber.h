/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/formatdescriber.h"

#include <QString>

// Describes a CLAP file as a host's scan finds it (entryscan.h), loaded
// here by its absolute path. Outcome codes as formatdescriber.h states them: a
// file without a plug-in factory, or whose factory lists no plug-in, is 5.
int describeClap(const QString &path, FileDescription *description, const DescriptionRead &read);
