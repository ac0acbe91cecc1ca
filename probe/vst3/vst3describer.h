/* SPDX-License-Identifier: ISC */
#pragma once

#include "probe/formatdescriber.h"

#include <QString>

// Describes a VST 3 bundle (a *.vst3 folder) as a host's scan finds it: the
// binary for this build is loaded and asked, through the factory, for every
// class; each audio module class is created, initialized, asked for its
// buses and its controller's parameter count, and released. Where the
// binary does not load here but the bundle has a moduleinfo.json, the
// classes listed there are described from it: the description's
// `unloadable` says why they cannot load, its note where they were named.
// `read` is called before the factory is released and ModuleExit called.
// Outcome codes as formatdescriber.h states them: a module without an audio
// module class is 5.
int describeVst3(const QString &path, FileDescription *description, const DescriptionRead &read);
