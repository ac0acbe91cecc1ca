#include "qtractorformats.h"

#include <iterator>

namespace ombrel {

namespace {

// Qtractor's own helper names VST 3 requests' files by the module (.so)
// inside the bundle; our list keeps them by the bundle.
const QtractorFormat kFormats[] = {
    {"LADSPA", "LADSPA", "qtractor_ladspa_scan", "ladspa"}, {"DSSI", "DSSI", "qtractor_dssi_scan", "dssi"},
    {"VST2", "VST", "qtractor_vst2_scan", "vst2"},          {"VST3", "VST3", "qtractor_vst3_scan", "vst3"},
    {"CLAP", "CLAP", "qtractor_clap_scan", "clap"},
};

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
