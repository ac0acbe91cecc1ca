/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

#include <cstddef>

// A plug-in's strings are untrusted: at most this many bytes are taken,
// and no terminating zero is assumed beyond them.
constexpr int kMaxUntrustedTextBytes = 4096;

// The text at `bytes` up to its zero byte or `bound` bytes, whichever
// comes first, as UTF-8 (bad sequences become replacement characters);
// empty for a null pointer. The reader of the strings of the formats only
// the Linux scanner reads (LADSPA, DSSI, LV2); those of VST 2, VST 3 and
// CLAP are read by both probes' reader (plaintext.h), which reads as this one.
QString untrustedText(const char *bytes, size_t bound = kMaxUntrustedTextBytes);
