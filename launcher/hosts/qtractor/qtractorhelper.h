/* SPDX-License-Identifier: ISC */
#pragma once

#include "launcher/hosts/hostanswer.h"

namespace ombrel {

// What the Qtractor helper is told at its start: a request still
// unanswered at the time limit is answered with the error line.
using QtractorHelperOptions = HostAnswerOptions;

// How a run of the helper ended; the exit code is its number.
enum class QtractorHelperEnd {
    InputClosed = 0,  // standard input ended: every request was answered
    OutputClosed = 1, // the reader closed standard output: the rest was not answered
    NoScanner = 2,    // no scanner installed: every request was answered with the error line
};

// Serves Qtractor's plug-in helper protocol (qtractorlines.h) on the
// descriptors `input` and `output` until `input` ends: each request is
// answered from our plug-in list where the file's entry still stands for
// it, else by scanning it as `ombrel-scan` does (sandboxed, time- and
// memory-limited), which records the result in the list for the next
// run. Never longer than the time limit per request; a plug-in that
// crashes or hangs is answered with the error line. Each answer is
// written whole before the next request is read. Why a file yields
// nothing, and any request it cannot read (a line longer than any request
// is read to its end and dropped), is said on `errors` (one line each,
// "qtractor_plugin_scan: ..."). Scans stopped at their time limit end
// beside the next requests, two at most: a third waits for one to end.
QtractorHelperEnd serveQtractor(int input, int output, int errors, const QtractorHelperOptions &options);

} // namespace ombrel
