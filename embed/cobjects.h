/* SPDX-License-Identifier: ISC */
#pragma once

// What the C interface hands to a host: plain copies of a result and of the
// summary, made on the scan's thread, read on the callback thread and by
// the host. Nothing in them refers back to Qt objects.

#include "ombrel/ombrelscan.h"

#include "embed/cdescription.h"
#include "launcher/core/scanresult.h"
#include "launcher/library/libraryscan.h"

#include <QJsonObject>

#include <string>
#include <vector>

struct ombrel_scan_result
{
    std::string path;
    int outcome = OMBREL_OUTCOME_FAILED;
    std::string name, vendor, type, pluginfn;
    int instrument = 0, inputs = 0, outputs = 0;
    std::string format, note, unloadable;
    std::vector<ombrel_scan_description_values> descriptions;
    int exitCode = -1; // -1: the scanner did not exit
    int signal = 0;
    std::string reason;
    std::vector<std::string> lines;
    std::string scanner, binary;
    int cached = 0;
    long long milliseconds = 0;
    std::string scannedAt, protection;
};

struct ombrel_scan_summary
{
    int status = OMBREL_STATUS_COMPLETED;
    std::string error;
    long total = 0;
    long counts[OMBREL_OUTCOME_COUNT] = {};
    long scanned = 0;
    long unloadable = 0; // ok results whose plug-ins cannot load here
    int inputNotFound = 0;
    std::string scanner, protection, protectionNote;
    struct Duplicate
    {
        std::string format, id;
        std::vector<std::string> files;
    };
    std::vector<Duplicate> duplicates;
    long added = 0, changed = 0, removed = 0; // since the list's last scan
};

namespace ombrel {

// The outcome's code in the C interface, and back to its name.
int outcomeCode(ScanOutcome outcome);
const char *outcomeCodeName(int code);

// The members a result has in ombrel-scan's JSON, read from the result
// under the same rules as toJson() (cannotLoadHere(), toldExitCode()),
// its descriptions through the field table, without a trip through JSON.
ombrel_scan_result toC(const ScanResult &result);
// The same from a result as toJson() wrote it (the plug-in list holds
// them so).
ombrel_scan_result resultToC(const QJsonObject &json);

// `status` is the C status code for the summary's status.
ombrel_scan_summary toC(const LibraryScanSummary &summary);

} // namespace ombrel
