/* SPDX-License-Identifier: ISC */
#include "probeplugin.h"

#include "banlist.h"
#include "hostcallback.h"
#include "vst2abi.h"

#include "contract/lines.h"
#include "contract/outcome.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"
#include "probe/plainrecord.h"

#include <QDebug>
#include <QFileInfo>

namespace {

Vst2::EntryPoint resolveEntryPoint(const LoadedLibrary &library)
{
    const auto entry = library.function<Vst2::EntryPoint>("VSTPluginMain");
    return entry ? entry : library.function<Vst2::EntryPoint>("main");
}

// The helper's record of what the effect told.
PluginInfo recordOf(const Vst2Answers &answers, const QString &path)
{
    PluginInfo info;
    info.pluginfn = path;
    info.name = textOf(helperName(answers, QFileInfo(path).fileName().toStdString()));
    info.type = QStringLiteral("VST");
    if (!answers.instrument)
        info.vendor = textOf(answers.names.vendor);
    info.inchans = answers.inputs;
    info.outchans = answers.outputs;
    info.instrument = answers.instrument;
    return info;
}

} // namespace

PluginInfo probeLibrary(QString path, Vst2Answers *answers, const Vst2BeforeNames &beforeNames)
{
    PluginInfo info;

    if (!bannedEntryIn(path).isEmpty()) {
        qDebug().noquote() << quoted(path) << banLineText();
        return info;
    }

    // Only a regular file is opened for loading.
    if (checkPath(path, PathKind::File) != OutcomeOk)
        return info;

    LoadedLibrary library(path);
    if (library.isLoaded()) {
        if (const Vst2::EntryPoint entry = resolveEntryPoint(library)) {
            if (Vst2::AEffect *effect = entry(hostCallback)) {
                const Vst2Answers told
                    = askEffect(effect, answers ? Vst2Questions::Describing : Vst2Questions::Helper, beforeNames);
                info = recordOf(told, path);
                if (answers)
                    *answers = told;
            }
        }
    }
    library.unload();
    return info;
}
