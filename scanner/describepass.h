/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// A describing pass: one scanner process that describes file after file,
// for the scans that run no code of the file they read, so that what every
// process pays once (Qt, the describers' parsed data) is paid once per pass.

// Whether scans of `format` may share a pass: its describer runs none of
// the file's code (probe/describers.h).
bool describesWithoutCode(const QString &format);

// The pass, in the process forked for it, already limited and filtered:
// reads scan frames (contract/serverprotocol.h) from `requests`, describes
// each path as the scanner's describing scan does, writing the same lines
// on standard error and the description to `descriptionFile`, and answers
// each with an Ended frame on `replies` (the exit code that scan would have
// had, and what the file then holds). `program` is the scanner's path, as
// the scanner would be started. Returns 0 when `requests` ends.
int runDescribePass(const QString &program, int requests, int replies, const QString &storeFolder);
