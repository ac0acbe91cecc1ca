/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/hosts/qtractor/qtractorformats.h"

#include <QByteArray>
#include <QString>

namespace ombrel {

// Qtractor's reply to one request, as its own helper writes it: one line
// per plug-in,
//   TYPE|Name|audioIn:audioOut|midiIn:midiOut|controlIn:controlOut|FLAGS|path|index|0x<id>
// (FLAGS a comma list of GUI, EXT and RT), or, when the file yields none,
//   qtractor_<fmt>_scan: <path>: plugin file error.
// Qtractor keeps only lines of nine fields, so the error line is for the
// person who reads its log. `path` is the request's, as Qtractor sent it.
// A name's '|' and line breaks, which would split or forge lines, become
// spaces.

// One plug-in's line. `position` is its place among the result's
// descriptions (VST 3 counts only audio module classes, as our list does).
QString qtractorPluginLine(const QtractorFormat &format, const QString &path, const PluginDescription &plugin,
                           qsizetype position);
QString qtractorErrorLine(const QtractorFormat &format, const QString &path);

// Whether a plug-in line can name the path as Qtractor sent it: one that
// holds '|' or a line break cannot be a field, and a line naming it
// otherwise would name a file that does not exist. Such a file is answered
// with the error line.
bool qtractorCanName(const QString &path);

// Every line for the result, each ending in a newline: its plug-ins' lines
// for an ok result that holds any and a path a line can name, else the
// error line. A DSSI result
// answers a LADSPA request with LADSPA's lines for the same plug-ins (a
// library of both is listed as DSSI).
QByteArray qtractorReply(const QtractorFormat &format, const QString &path, const ScanResult &result);

} // namespace ombrel
