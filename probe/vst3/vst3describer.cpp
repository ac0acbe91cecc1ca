/* SPDX-License-Identifier: ISC */
#include "vst3describer.h"

#include "bundle.h"
#include "moduleinfo.h"
#include "modulescan.h"
#include "vst3abi.h"

#include "contract/outcome.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"
#include "probe/plainrecord.h"

#include <QFileInfo>

namespace {

using namespace Vst3;

// The classes moduleinfo.json lists, for a binary that could not be asked.
// They cannot load here, and the description says why.
int describeFromModuleInfo(const ModuleInfo &info, const QString &binary, const QString &bundle, const QString &why,
                           FileDescription *description)
{
    for (PluginDescription plugin : info.plugins) {
        plugin.file = binary;
        plugin.bundle = bundle;
        description->plugins << plugin;
    }
    if (description->plugins.isEmpty()) {
        description->cause
            = QStringLiteral("the binary did not load (%1), and %2 lists no audio module class").arg(why, info.file);
        return OutcomeNoName;
    }
    description->unloadable = why;
    description->note = QStringLiteral("named from %1, without loading the binary").arg(info.file);
    return OutcomeOk;
}

} // namespace

int describeVst3(const QString &path, FileDescription *description, const DescriptionRead &read)
{
    const int found
        = checkPath(path, PathKind::Folder, QStringLiteral("not a bundle: a VST 3 plug-in is a folder"), description);
    if (found != OutcomeOk)
        return found;
    const QString bundle = QFileInfo(path).absoluteFilePath();
    ModuleInfo moduleInfo;
    QString moduleInfoError;
    const bool haveModuleInfo = readModuleInfo(bundle, &moduleInfo, &moduleInfoError);

    const QString binary = vst3BinaryIn(bundle);
    if (binary.isEmpty()) {
        const QString why = QStringLiteral("no binary for %1 in the bundle")
                                .arg(vst3ArchitectureFolders().value(0, QStringLiteral("this processor")));
        if (haveModuleInfo)
            return describeFromModuleInfo(moduleInfo, QString(), bundle, why, description);
        description->cause = why;
        return OutcomeNoName;
    }

    LoadedLibrary library(binary);
    if (!library.isLoaded()) {
        const QString why = library.error();
        if (haveModuleInfo)
            return describeFromModuleInfo(moduleInfo, binary, bundle, why, description);
        description->cause = QStringLiteral("not loadable: %1").arg(why);
        if (!moduleInfoError.isEmpty())
            description->cause += QStringLiteral("; moduleinfo.json unusable: %1").arg(moduleInfoError);
        return OutcomeNoName;
    }

    const auto entry = library.function<ModuleEntryProc>("ModuleEntry");
    const auto moduleExit = library.function<ModuleExitProc>("ModuleExit");
    const auto getFactory = library.function<GetPluginFactoryProc>("GetPluginFactory");
    int outcome = OutcomeOk;
    if (!entry || !moduleExit || !getFactory) {
        description->cause = QStringLiteral("no VST 3 entry point (%1 missing)")
                                 .arg(QLatin1String(!getFactory  ? "GetPluginFactory"
                                                        : !entry ? "ModuleEntry"
                                                                 : "ModuleExit"));
        outcome = OutcomeNoName;
    } else {
        if (!entry(library.handle())) {
            description->cause = QStringLiteral("ModuleEntry refused to start the module");
            outcome = OutcomeNoName;
        } else {
            PlainHandOver handOver(description, read);
            outcome = describeModule(getFactory, binary.toStdString(), bundle.toStdString(), handOver.plain(),
                                     handOver.read());
            handOver.finish();
        }
        // Paired with ModuleEntry even when it refused, as hosts do.
        moduleExit();
    }
    library.unload();
    return outcome;
}
