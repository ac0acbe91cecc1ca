#include "vst2describer.h"

#include "probeplugin.h"
#include "vst2details.h"

#include "contract/outcome.h"
#include "probe/pathcheck.h"

int describeVst2(const QString &path, FileDescription *description, const DescriptionRead &read)
{
    // Existence comes first: a missing file is never probed, banned or not.
    // The rest of the path's check is the probe's, after its ban check.
    if (checkPath(path, PathKind::File) == OutcomeNotFound)
        return OutcomeNotFound;
    Vst2Details details;
    const auto beforeNames = [&read](const PluginInfo &info, const Vst2Details &asked) {
        FileDescription soFar;
        soFar.plugins = {vst2Description(info, asked)};
        soFar.note
            = QStringLiteral("named by its file: the scan ended before the instrument's own names were written down");
        announceRead(read, soFar);
    };
    const PluginInfo info = probeLibrary(path, &details, beforeNames);
    if (info.name.isEmpty())
        return OutcomeNoName;
    description->plugins = {vst2Description(info, details)};
    return OutcomeOk;
}
