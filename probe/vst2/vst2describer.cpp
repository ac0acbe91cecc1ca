/* SPDX-License-Identifier: ISC */
#include "vst2describer.h"

#include "probeplugin.h"

#include "contract/outcome.h"
#include "probe/pathcheck.h"
#include "probe/plainrecord.h"

#include <QFileInfo>

int describeVst2(const QString &path, FileDescription *description, const DescriptionRead &read)
{
    // Existence comes first: a missing file is never probed, banned or not.
    // The rest of the path's check is the probe's, after its ban check.
    if (checkPath(path, PathKind::File) == OutcomeNotFound)
        return OutcomeNotFound;
    const std::string file = path.toStdString();
    const std::string fileName = QFileInfo(path).fileName().toStdString();
    const auto beforeNames = [&](const Vst2Answers &soFar) {
        if (!read)
            return;
        FileDescription mapped;
        takePlainDescription(vst2DescriptionBeforeNames(soFar, file, fileName), &mapped);
        read(mapped);
    };
    Vst2Answers answers;
    const PluginInfo info = probeLibrary(path, &answers, beforeNames);
    if (info.name.isEmpty())
        return OutcomeNoName;
    description->plugins = {descriptionOf(vst2Plugin(answers, file, fileName))};
    return OutcomeOk;
}
