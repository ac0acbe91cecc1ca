/* SPDX-License-Identifier: ISC */
#pragma once

#include "plugindescription.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a scan that describes a file leaves beside the scanner's exit code.
// The launching side asks for it by naming a file in the environment
// variable below (the scan server's built-in scans are handed it
// directly); a scanner started by a host is never asked, and its
// conversation, lines, exit codes and store stay as they are.
struct FileDescription
{
    QList<PluginDescription> plugins;
    QString cause;      // why the file holds nothing this format loads, where the scan can tell
    QString note;       // what a host should know of plug-ins named all the same
                        // (named from data beside a binary that did not load, say)
    QString unloadable; // why the plug-ins, named without loading their binary,
                        // cannot load here (a loader's error); empty when they were loaded
    // An LV2 bundle that holds specifications alone (atom.lv2, ...): it
    // is no plug-in, and none is missing from it.
    bool specificationsOnly = false;
};

// The file to write the description to.
inline const char *descriptionFileVariable()
{
    return "OMBREL_DESCRIPTION_FILE";
}

// The format to read the file as: one of PluginDescription::format's names.
inline const char *scanFormatVariable()
{
    return "OMBREL_SCAN_FORMAT";
}

// Set for a processing check instead of a description: which plug-in of
// the file, as "<index> <id>" (the index -1 where the format numbers none).
// The scan writes the plug-in's check fields (PluginDescription::check...)
// as the one plug-in of its description, first with only the call it is
// in (so that a crash or hang tells where), then with the verdict.
inline const char *checkPluginVariable()
{
    return "OMBREL_CHECK_PLUGIN";
}

QByteArray fileDescriptionToBytes(const FileDescription &description);
// False when the bytes are not a description.
bool fileDescriptionFromBytes(const QByteArray &bytes, FileDescription *description);

// False when it could not be written whole; a file cut short (the scan
// died while writing) does not read as a description.
bool writeFileDescription(const QString &file, const FileDescription &description);
// The same for a description already turned to bytes.
bool writeFileDescriptionBytes(const QString &file, const QByteArray &bytes);
// False when there is no such file or it holds no description.
bool readFileDescription(const QString &file, FileDescription *description);
