/* SPDX-License-Identifier: ISC */
#pragma once

// The plug-in formats by the names both sides use (PluginDescription::format,
// a scan's format field, the launcher's rows, the JSON schemas' enums and
// the shell completion's words), in the order results and --help list them.
// tests/formats checks that each has a describer, a launcher row, a schema
// entry and a completion word.
namespace ombrel::formats {

constexpr const char *kNames[] = {"vst2", "vst3", "clap", "ladspa", "dssi", "lv2"};

// What a file is read as when no format is named: hosts start the scanner
// without one, and results stored before there were formats are all of it,
// so its results are stored under the bare path.
constexpr const char *kUnnamed = kNames[0];

} // namespace ombrel::formats
