/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/core/scanresult.h"
#include "launcher/watch/changes.h"

#include <QByteArray>
#include <QString>

namespace ombrel {

// A change for people, in the table's words, one line:
// "added: <path> (vst2): ok: Test Effect, Test Synth",
// "changed: <path> (vst2): crashed (segmentation fault, signal 11)",
// "removed: <path> (lv2)".
QString changeLine(ChangeKind kind, const ScanResult &result);

// A change for programs: one --json-lines object, "record": "change", its
// "change" word and the result's members
// (doc/schema/ombrel-scan-lines.schema.json).
QByteArray jsonLineChange(ChangeKind kind, const ScanResult &result);

} // namespace ombrel
