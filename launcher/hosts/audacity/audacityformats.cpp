/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/audacity/audacityformats.h"

#include <iterator>

namespace ombrel {

namespace {

// As Audacity 3.2 writes them (its first start over Debian's plug-ins).
const AudacityFormat kFormats[] = {
    {"ladspa",
     "LADSPA",
     "Module__The Audacity Team_LADSPA Effects_",
     "LADSPA_PATH",
     {"~/.ladspa", "/usr/local/lib/ladspa", "/usr/lib/ladspa", "/usr/lib64/ladspa"},
     false,
     AudacityFormat::Instruments::Unlisted,
     true,
     "n/a",
     "00",
     false,
     false},
    {"lv2",
     "LV2",
     "Module__The Audacity Team_LV2 Effects_",
     "LV2_PATH",
     {"~/.lv2", "/usr/local/lib/lv2", "/usr/lib/lv2", "/usr/lib64/lv2"},
     true,
     AudacityFormat::Instruments::Unlisted,
     false,
     "1.0",
     "1",
     true,
     false},
    {"vst2",
     "VST",
     "Module__The Audacity Team_VST Effects_",
     "VST_PATH",
     {"~/.vst", "/usr/local/lib/vst", "/usr/lib/vst", nullptr},
     false,
     AudacityFormat::Instruments::FailValidation,
     true,
     nullptr,
     "1",
     false,
     true},
};

} // namespace

const AudacityFormat *audacityFormat(const QString &format)
{
    for (const AudacityFormat &row : kFormats) {
        if (format == QLatin1String(row.format))
            return &row;
    }
    return nullptr;
}

const AudacityFormat *audacityFormats(int *count)
{
    *count = int(std::size(kFormats));
    return kFormats;
}

} // namespace ombrel
