/* SPDX-License-Identifier: ISC */
#include "vst3checkopener.h"

#include "bundle.h"
#include "vst3check.h"

#include "probe/loadedlibrary.h"

#include <QFileInfo>

namespace {

// The started module: ModuleExit when let go (the reference host calls it
// even after a refused ModuleEntry), then the library unloads.
struct StartedModule
{
    explicit StartedModule(const QString &binary)
        : library(binary)
    {
    }
    ~StartedModule()
    {
        if (exit)
            exit();
    }
    LoadedLibrary library;
    Vst3::ModuleExitProc exit = nullptr;
};

} // namespace

std::unique_ptr<CheckedPlugin> openVst3Check(const CheckTarget &target, std::string *why)
{
    const QString path = QString::fromStdString(target.path);
    const QString binary = QFileInfo(path).isDir() ? vst3BinaryIn(path) : path;
    if (binary.isEmpty()) {
        *why = "the bundle holds no binary for this system";
        return nullptr;
    }
    auto module = std::make_shared<StartedModule>(binary);
    if (!module->library.isLoaded()) {
        *why = "the library did not load: " + module->library.error().toStdString();
        return nullptr;
    }
    const auto entry = module->library.function<Vst3::ModuleEntryProc>("ModuleEntry");
    const auto exit = module->library.function<Vst3::ModuleExitProc>("ModuleExit");
    const auto factory = module->library.function<Vst3::GetPluginFactoryProc>("GetPluginFactory");
    if (!entry || !exit || !factory) {
        *why = "the library lacks ModuleEntry, ModuleExit or GetPluginFactory";
        return nullptr;
    }
    module->exit = exit;
    if (!entry(module->library.handle())) {
        *why = "ModuleEntry returned false";
        return nullptr;
    }
    return vst3CheckedPlugin(factory, target.id, std::move(module), why);
}
