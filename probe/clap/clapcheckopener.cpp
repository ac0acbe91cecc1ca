/* SPDX-License-Identifier: ISC */
#include "clapcheckopener.h"

#include "clapcheck.h"

#include "probe/loadedlibrary.h"

std::unique_ptr<CheckedPlugin> openClapCheck(const CheckTarget &target, std::string *why)
{
    auto library = std::make_shared<LoadedLibrary>(QString::fromStdString(target.path));
    if (!library->isLoaded()) {
        *why = "the library did not load: " + library->error().toStdString();
        return nullptr;
    }
    const auto *entry = static_cast<const Clap::PluginEntry *>(library->symbol(Clap::kEntrySymbol));
    if (!entry) {
        *why = "the library has no clap_entry";
        return nullptr;
    }
    return clapCheckedPlugin(entry, target.path, target.id, std::move(library), why);
}
