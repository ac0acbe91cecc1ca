/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// Whether the launching side asks this scan to describe the file, and as
// which format (contract/filedescription.h), instead of a host's scan into
// the store. Empty `file`: a host's scan, exactly as the helper has always run.
struct DescribeRequest
{
    QString file;
    QString format; // PluginDescription::format
    // Set: check this plug-in's processing instead ("<index> <id>",
    // contract/filedescription.h's checkPluginVariable()).
    QString check = QString();

    // As a launching side asks an exec'd scanner: through its environment.
    static DescribeRequest fromEnvironment();
};
