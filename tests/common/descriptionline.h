/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/plugindescription.h"

#include <QString>
#include <QStringList>

// One plug-in on one line, for a table's row: the fields named, in the
// field table's order, joined by " | ". A text as it is, a number in
// decimal, a flag 1 or 0; a number or flag the plug-in does not tell is
// "-", a text it does not tell is empty. A key the table lacks is written
// as "?key", so that a row naming it cannot pass.
QString descriptionLine(const PluginDescription &plugin, const QStringList &keys);
