/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/plugindescription.h"

#include <QString>

namespace ombrel {

// The formats Audacity lists (Debian's build: LADSPA, LV2, VST 2), one row
// each: how its registry spells that format's entries, so that a format is
// a row and no code tests a format's name.
struct AudacityFormat
{
    const char *format;   // our list's name for it (contract/formatnames.h)
    const char *family;   // EffectFamily, and the family in an entry's group name: "LADSPA"
    const char *provider; // ProviderID: the module that loads it
    // Where Audacity looks for its files: the variable it reads, and the
    // folders it adds (a leading ~/ is the home).
    const char *variable;
    const char *folders[4];
    // The entry's Path names the plug-in by its id (an LV2 URI), instead
    // of by "<file>;<index in the file>".
    bool pathIsId;
    // Instruments are not Audacity's: it refuses a file of them at its
    // validation (VST 2), or never looks at them (LV2, with MIDI filters).
    enum class Instruments { FailValidation, Unlisted } instruments;
    bool listsNoteEffects;
    // The Version it writes for every plug-in of the format; null: the
    // version number's bytes from the first that is not 0, "1.0.0" (VST 2).
    const char *version;
    const char *processRealtime; // EffectRealtime of an effect that processes audio
    bool alwaysAutomatable;      // EffectAutomatable whatever its controls
    bool editorIsInteractive;    // an editor of its own makes it interactive without controls
};

// The row of the list's format name; null for a format Audacity does not list.
const AudacityFormat *audacityFormat(const QString &format);

// The rows, in the order Audacity's modules load.
const AudacityFormat *audacityFormats(int *count);

} // namespace ombrel
