/* SPDX-License-Identifier: ISC */
#pragma once

#include "plaindescription.h"

#include "contract/filedescription.h"
#include "probe/formatdescriber.h"

#include <QString>

#include <string>

// The plain record of the shared conversations (plaindescription.h) as the
// Linux describers hand it on, field by field through kDescriptionFields.

// The text of UTF-8 the plain readers made, every character kept (a byte
// order mark at its start too, which QString::fromUtf8 alone would drop).
QString textOf(const std::string &utf8);

PluginDescription descriptionOf(const PlainPlugin &plugin);

// The plug-ins, cause, note and why-unloadable of `plain` into *description.
void takePlainDescription(const PlainFileDescription &plain, FileDescription *description);

// A conversation's description handed on as the describer's own, mapped
// once: when the conversation calls its `read` (the mapping then goes on to
// the describer's `read`), else at finish(). A conversation changes nothing
// once it has called `read`.
class PlainHandOver
{
public:
    PlainHandOver(FileDescription *description, const DescriptionRead &read);
    PlainHandOver(const PlainHandOver &) = delete;
    PlainHandOver &operator=(const PlainHandOver &) = delete;

    // What to hand the conversation.
    PlainFileDescription *plain() { return &m_plain; }
    const PlainDescriptionRead &read() const { return m_read; }
    // Once the conversation is over.
    void finish();

private:
    FileDescription *m_description;
    PlainFileDescription m_plain;
    PlainDescriptionRead m_read;
    bool m_mapped = false;
};
