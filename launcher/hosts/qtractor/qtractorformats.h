#pragma once

#include <QString>

namespace ombrel {

// The formats Qtractor asks its plug-in helper about, one row each: the
// hint a request starts with, the type its reply lines start with, the
// name its per-file error line starts with, and the format our list keeps
// the file's results under (contract/formatnames.h).
struct QtractorFormat
{
    const char *hint;     // "LADSPA"
    const char *type;     // "LADSPA"; "VST" for VST 2
    const char *scanName; // "qtractor_ladspa_scan"
    const char *format;   // "ladspa"
};

// The row for a request's hint, which Qtractor's own helper takes in any
// case; null for a hint it does not know.
const QtractorFormat *qtractorFormat(const QString &hint);

// The hints, as a request line's text names them: "LADSPA, DSSI, ... or CLAP".
QString qtractorHints();

// One request line: "<HINT>:<absolute path>", split on the first colon,
// so that a path may hold colons. False when the line has no colon or an
// unknown hint; *format is then null.
bool parseQtractorRequest(const QString &line, const QtractorFormat **format, QString *path);

} // namespace ombrel
