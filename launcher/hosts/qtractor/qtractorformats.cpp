/* SPDX-License-Identifier: ISC */
#include "qtractorformats.h"

#include <iterator>

namespace ombrel {

namespace {

using Id = QtractorFormat::Id;
using Midi = QtractorFormat::Midi;
using Index = QtractorFormat::Index;

// Qtractor's own helper names VST 3 requests' files by the module (.so)
// inside the bundle; our list keeps them by the bundle. DSSI takes MIDI
// whether or not it synthesises; LADSPA takes none, has no editor and keeps
// no state; LADSPA and DSSI say whether they are hard realtime, the others
// are taken to be; CLAP counts its read-only parameters among all of them.
// clang-format off
const QtractorFormat kFormats[] = {
    // hint    type      scan name               format    also from  module  id               midi             index             editors  state: always, said  RT said  outputs among parameters
    {"LADSPA", "LADSPA", "qtractor_ladspa_scan", "ladspa", "dssi",    false,  Id::Unique,     Midi::None,      Index::Described, false, false, false, true,  false},
    {"DSSI",   "DSSI",   "qtractor_dssi_scan",   "dssi",   nullptr,   false,  Id::Unique,     Midi::InputOnly, Index::Described, true,  false, true,  true,  false},
    {"VST2",   "VST",    "qtractor_vst2_scan",   "vst2",   nullptr,   false,  Id::Unique32,   Midi::Described, Index::Zero,      true,  false, true,  false, false},
    {"VST3",   "VST3",   "qtractor_vst3_scan",   "vst3",   nullptr,   true,   Id::HashOfHex,  Midi::Described, Index::Position,  true,  true,  true,  false, false},
    {"CLAP",   "CLAP",   "qtractor_clap_scan",   "clap",   nullptr,   false,  Id::HashOfText, Midi::Described, Index::Described, true,  false, true,  false, true},
};
// clang-format on

} // namespace

const QtractorFormat *qtractorFormat(const QString &hint)
{
    for (const QtractorFormat &format : kFormats) {
        if (hint.compare(QLatin1String(format.hint), Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

QString qtractorHints()
{
    QString hints;
    for (const QtractorFormat &format : kFormats) {
        if (!hints.isEmpty())
            hints += &format == std::end(kFormats) - 1 ? QStringLiteral(" or ") : QStringLiteral(", ");
        hints += QLatin1String(format.hint);
    }
    return hints;
}

bool parseQtractorRequest(const QString &line, const QtractorFormat **format, QString *path)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    *format = colon < 0 ? nullptr : qtractorFormat(line.left(colon));
    *path = colon < 0 ? QString() : line.mid(colon + 1);
    return *format != nullptr;
}

} // namespace ombrel
