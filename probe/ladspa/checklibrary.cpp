/* SPDX-License-Identifier: ISC */
#include "checklibrary.h"

#include "ladspainstance.h"

#include <QString>

bool IndexedCheckLibrary::open(const CheckTarget &target, const char *symbol, std::string *why)
{
    m_library = std::make_unique<LoadedLibrary>(QString::fromStdString(target.path));
    if (!m_library->isLoaded()) {
        *why = "not loadable: " + m_library->error().toStdString();
        return false;
    }
    m_entry = m_library->symbol(symbol);
    if (!m_entry) {
        *why = std::string("no ") + symbol;
        return false;
    }
    if (target.index < 0) {
        *why = "no index of the plug-in in its file";
        return false;
    }
    return true;
}

namespace {

class LadspaPlugin : public CheckedPlugin
{
public:
    bool open(const CheckTarget &target, std::string *why)
    {
        if (!m_library.open(target, "ladspa_descriptor", why))
            return false;
        m_descriptor = m_library.entry<LADSPA_Descriptor_Function>()(static_cast<unsigned long>(target.index));
        if (!m_descriptor || std::to_string(m_descriptor->UniqueID) != target.id) {
            *why = "the file holds no plug-in " + target.id + " at index " + std::to_string(target.index) + " any more";
            return false;
        }
        return true;
    }
    bool isInstrument() const override { return false; }
    std::unique_ptr<CheckedInstance> instantiate(std::string *why, bool *) override
    {
        return LadspaInstance::make(*m_descriptor, why);
    }

private:
    IndexedCheckLibrary m_library;
    const LADSPA_Descriptor *m_descriptor = nullptr;
};

} // namespace

std::unique_ptr<CheckedPlugin> openLadspaCheck(const CheckTarget &target, std::string *why)
{
    auto plugin = std::make_unique<LadspaPlugin>();
    if (!plugin->open(target, why))
        return nullptr;
    return plugin;
}
