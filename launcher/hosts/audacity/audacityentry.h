/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/audacity/audacityformats.h"
#include "launcher/hosts/audacity/audacityregistry.h"

#include "contract/plugindescription.h"

namespace ombrel {

// Audacity's registry entry for one plug-in it lists, spelled as its own
// validation writes it: the group "pluginregistry/Effect/base64:<base64 of
// Effect_<family>_<vendor>_<name>_<path>>" (each part's '_' and '\'
// escaped), and its keys in Audacity's order. `file`: the plug-in's file as
// Audacity found it in its folders.
AudacityGroup audacityEffect(const AudacityFormat &format, const PluginDescription &plugin, const QString &file);

// The entry Audacity writes for a file that failed its validation (it
// crashed, or holds no plug-in of Audacity's): a disabled, invalid stub
// it never validates again.
AudacityGroup audacityStub(const AudacityFormat &format, const QString &file);

// Whether Audacity lists the plug-in (an LV2 instrument it never looks at
// is not; a VST 2 instrument fails its validation).
bool audacityLists(const AudacityFormat &format, const PluginDescription &plugin);

// The key of the user's choice, which an entry rewritten keeps.
inline QString audacityEnabledKey()
{
    return QStringLiteral("Enabled");
}

} // namespace ombrel
