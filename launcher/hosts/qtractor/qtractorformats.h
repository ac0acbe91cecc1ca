/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

namespace ombrel {

// The formats Qtractor asks its plug-in helper about, one row each: the
// hint a request starts with, the type its reply lines start with, the
// name its per-file error line starts with, the format our list keeps the
// file's results under (contract/formatnames.h), and how Qtractor's own
// helper reads that format's plug-ins where formats differ, so that a
// format is a row.
struct QtractorFormat
{
    const char *hint;     // "LADSPA"
    const char *type;     // "LADSPA"; "VST" for VST 2
    const char *scanName; // "qtractor_ladspa_scan"
    const char *format;   // "ladspa"
    // A result of this format answers its requests too ("dssi" for LADSPA:
    // a DSSI library is one); null: none.
    const char *alsoFrom;
    // Requests name a bundle's module (Contents/<arch>/<file>), our list
    // the bundle.
    bool namesModule;
    enum class Id {
        Unique,     // the unique ID
        Unique32,   // the unique ID as 32 bits
        HashOfHex,  // a hash of the class ID's bytes (qtractorid.h)
        HashOfText, // a hash of the id's text
    } id;
    enum class Midi {
        None,      // no MIDI port
        InputOnly, // one MIDI input, whether or not it synthesises
        Described, // as described
    } midi;
    enum class Index {
        Described, // the plug-in's index in its file
        Zero,      // always 0
        Position,  // its position among the file's plug-ins
    } index;
    bool editors;                // says whether it has an editor (GUI)
    bool alwaysState;            // every plug-in keeps a state of its own (EXT)
    bool states;                 // else says whether it does
    bool saysRealtime;           // says whether it is hard realtime (RT); else taken to be
    bool outputsAmongParameters; // counts its read-only parameters among all of them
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
