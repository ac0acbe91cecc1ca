/* SPDX-License-Identifier: ISC */
#include "embed/cobjects.h"

#include "embed/cdescription.h"
#include "launcher/core/duplicateids.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

namespace ombrel {

namespace {

// Indexed by the C outcome codes; the names are outcomeName()'s.
const char *const kOutcomeNames[OMBREL_OUTCOME_COUNT]
    = {"ok",     "banned",  "not-a-plugin", "missing",   "crashed", "timed-out", "non-utf8-name",
       "failed", "foreign", "memory-limit", "unloadable"};

int statusCode(LibraryScanStatus status)
{
    switch (status) {
    case LibraryScanStatus::Completed:
        return OMBREL_STATUS_COMPLETED;
    case LibraryScanStatus::Interrupted:
        return OMBREL_STATUS_INTERRUPTED;
    case LibraryScanStatus::NoScanner:
        return OMBREL_STATUS_NO_SCANNER;
    case LibraryScanStatus::UnreadableInput:
        return OMBREL_STATUS_UNREADABLE_INPUT;
    case LibraryScanStatus::CacheNotWritten:
        return OMBREL_STATUS_CACHE_NOT_WRITTEN;
    case LibraryScanStatus::NoSandbox:
        return OMBREL_STATUS_NO_SANDBOX;
    }
    return OMBREL_STATUS_COMPLETED;
}

// As an int, or 0 when it does not fit (what JSON's toInt() gave 1.0's hosts).
int cInt(const std::optional<qint64> &value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return int(*value);
}

// What toString(Qt::ISODate) gives, written directly for the UTC times
// scans record: Qt's formatting goes through a printf per call.
std::string isoText(const QDateTime &time)
{
    const QDate date = time.date();
    if (time.timeSpec() != Qt::UTC || date.year() < 1 || date.year() > 9999)
        return cString(time.toString(Qt::ISODate));
    const QTime clock = time.time();
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
                  clock.hour(), clock.minute(), clock.second());
    return text;
}

} // namespace

int outcomeCode(ScanOutcome outcome)
{
    const QString name = outcomeName(outcome);
    for (int code = 0; code < OMBREL_OUTCOME_COUNT; ++code) {
        if (name == QLatin1String(kOutcomeNames[code]))
            return code;
    }
    return OMBREL_OUTCOME_FAILED;
}

const char *outcomeCodeName(int code)
{
    return code >= 0 && code < OMBREL_OUTCOME_COUNT ? kOutcomeNames[code] : "";
}

ombrel_scan_result toC(const ScanResult &result)
{
    ombrel_scan_result c;
    c.path = cString(result.path);
    c.outcome = outcomeCode(result.outcome);
    c.format = cString(result.format);
    c.note = cString(result.note);
    if (cannotLoadHere(result))
        c.unloadable = cString(result.unloadable);
    if (result.outcome == ScanOutcome::Ok) {
        c.descriptions.reserve(size_t(result.descriptions.size()));
        for (const PluginDescription &description : result.descriptions)
            c.descriptions.push_back(cDescription(description));
    }
    // What 1.0's accessors gave: the helper's record, now the first
    // description, when it tells anything at all.
    const bool told = !c.descriptions.empty()
        && std::any_of(std::begin(c.descriptions[0].present), std::end(c.descriptions[0].present),
                       [](bool present) { return present; });
    if (told) {
        const PluginDescription &first = result.descriptions.first();
        c.name = cString(first.name);
        c.vendor = cString(first.vendor);
        c.pluginfn = cString(first.file);
        c.type = c.format == "vst2" ? "VST" : c.format;
        c.instrument = first.kind == PluginKind::instrument() ? 1 : 0;
        c.inputs = cInt(first.audioInputs);
        c.outputs = cInt(first.audioOutputs);
    }
    c.exitCode = toldExitCode(result) ? result.exitCode : -1;
    c.signal = result.signal;
    c.reason = cString(result.failure);
    for (const QString &line : result.lines)
        c.lines.push_back(cString(line));
    c.scanner = cString(result.scanner);
    if (result.outcome == ScanOutcome::Foreign)
        c.binary = cString(result.binary);
    c.cached = result.cached ? 1 : 0;
    c.milliseconds = result.milliseconds;
    if (result.scannedAt.isValid())
        c.scannedAt = isoText(result.scannedAt);
    c.protection = cString(result.protection);
    return c;
}

ombrel_scan_result resultToC(const QJsonObject &json)
{
    // Through the result itself, so that a listed result answers under the
    // same rules as one a scan delivers.
    ScanResult result;
    fromJson(json, &result);
    return toC(result);
}

ombrel_scan_summary toC(const LibraryScanSummary &summary)
{
    ombrel_scan_summary c;
    c.status = statusCode(summary.status);
    c.error = summary.error.toStdString();
    c.total = long(summary.candidates);
    for (const ScanResult &result : summary.results) {
        ++c.counts[outcomeCode(result.outcome)];
        if (cannotLoadHere(result))
            ++c.unloadable;
        if (!result.cached)
            ++c.scanned;
    }
    c.added = long(summary.changes.added.size());
    c.changed = long(summary.changes.changed.size());
    c.removed = long(summary.changes.removed.size());
    c.inputNotFound = summary.inputNotFound ? 1 : 0;
    c.scanner = summary.scanner.toStdString();
    c.protection = summary.protection.toStdString();
    c.protectionNote = summary.protectionNote.toStdString();
    for (const DuplicateId &duplicate : duplicateIds(summary.results)) {
        ombrel_scan_summary::Duplicate d{duplicate.format.toStdString(), duplicate.id.toStdString(), {}};
        for (const QString &file : duplicate.files)
            d.files.push_back(file.toStdString());
        c.duplicates.push_back(std::move(d));
    }
    return c;
}

} // namespace ombrel
