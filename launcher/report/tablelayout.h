/* SPDX-License-Identifier: ISC */
#pragma once

#include <QList>
#include <QStringList>

namespace ombrel {

// The cells of a row of the table for people, in this order.
enum TableCell { NameCell, VendorCell, FormatCell, KindCell, InOutCell, OutcomeCell, PathCell };

// The table for people (the header first), as the lines of each row. While
// it fits maxWidth (0: no limit) with every column as wide as it reads at
// (a path: 24 characters, or every file name whole), one line per row.
// Else it goes by file: a file's path and format take a line of their own,
// which the file's rows follow, indented, without those two cells, so that
// names and vendors keep the width a path took. A path wider than its line
// loses folders first. Rows of one file stay told apart; the outcome is
// never cut.
QList<QStringList> tableLines(const QList<QStringList> &rows, int maxWidth);

} // namespace ombrel
