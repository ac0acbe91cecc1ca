/* SPDX-License-Identifier: ISC */
#include "vst2checkopener.h"

#include "vst2check.h"

#include "probe/loadedlibrary.h"

std::unique_ptr<CheckedPlugin> openVst2Check(const CheckTarget &target, std::string *why)
{
    auto library = std::make_shared<LoadedLibrary>(QString::fromStdString(target.path));
    if (!library->isLoaded()) {
        *why = "the library did not load: " + library->error().toStdString();
        return nullptr;
    }
    auto entry = library->function<Vst2::EntryPoint>("VSTPluginMain");
    if (!entry)
        entry = library->function<Vst2::EntryPoint>("main");
    if (!entry) {
        *why = "the library has no VST 2 entry point";
        return nullptr;
    }
    return vst2CheckedPlugin(entry, std::move(library), why);
}
