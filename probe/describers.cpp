/* SPDX-License-Identifier: ISC */
#include "describers.h"

#include "clap/clapcheckopener.h"
#include "clap/clapdescriber.h"
#include "dssi/dssicheck.h"
#include "dssi/dssidescriber.h"
#include "ladspa/checklibrary.h"
#include "ladspa/ladspadescriber.h"
#include "vst2/vst2checkopener.h"
#include "vst2/vst2describer.h"
#include "vst3/vst3checkopener.h"
#include "vst3/vst3describer.h"
#if defined(OMBREL_HAVE_LILV)
#include "lv2/lv2check.h"
#include "lv2/lv2describer.h"
#include "lv2/lv2world.h"
#endif

namespace {

enum class Code {
    Runs,     // the file's code is loaded and run
    RunsNone, // only data is read: nothing the file holds ever runs
};

struct FormatEntry
{
    const char *format;
    FormatDescriber describe;
    Code code;
    CheckOpener check = nullptr; // its processing check; null: none yet
};

// One line per format this scanner reads.
const FormatEntry kFormats[] = {
    {"vst2", describeVst2, Code::Runs, openVst2Check},  {"vst3", describeVst3, Code::Runs, openVst3Check},
    {"clap", describeClap, Code::Runs, openClapCheck},  {"ladspa", describeLadspa, Code::Runs, openLadspaCheck},
    {"dssi", describeDssi, Code::Runs, openDssiCheck},
#if defined(OMBREL_HAVE_LILV)
    {"lv2", describeLv2, Code::RunsNone, openLv2Check},
#endif
};

const FormatEntry *entryFor(const QString &format)
{
    for (const FormatEntry &entry : kFormats) {
        if (entry.describe && format == QLatin1String(entry.format))
            return &entry;
    }
    return nullptr;
}

} // namespace

FormatDescriber describerFor(const QString &format)
{
    const FormatEntry *entry = entryFor(format);
    return entry ? entry->describe : nullptr;
}

CheckOpener checkerFor(const QString &format)
{
    const FormatEntry *entry = entryFor(format);
    return entry ? entry->check : nullptr;
}

bool describerRunsNoCode(const QString &format)
{
    const FormatEntry *entry = entryFor(format);
    return entry && entry->code == Code::RunsNone;
}

void prepareDescribers(const QString &folder)
{
#if defined(OMBREL_HAVE_LILV)
    seedCoreSpecification(folder);
#else
    Q_UNUSED(folder);
#endif
}
