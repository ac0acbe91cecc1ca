/* SPDX-License-Identifier: ISC */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ombrel {

// How a column of a table for people gives way when the rows are wider than
// the terminal.
struct ColumnFit
{
    // What a cut cell keeps: a vendor its start; a path its end, whole
    // folders going before the file name; a name its start and its end,
    // where plug-ins of one family differ ("… Mono", "… Stereo").
    enum Keep { Start, End, Middle };
    // Columns of a lower rank give way first, the widest of a rank first;
    // 0: never cut.
    int rank = 0;
    // Never cut below this (nor below the column's widest cell).
    int minWidth = 0;
    Keep keep = Start;
    // Rows that differ only in this column still differ once it is cut:
    // the column stays wide enough for that, whatever minWidth says.
    bool distinct = false;
    // Columns first give way, by rank, only down to this, and only then,
    // by rank again, down to minWidth: a path keeps a file name's width
    // until the vendors are short too. 0: minWidth.
    int softMinWidth = 0;
};

// A table laid out for a width.
struct FittedTable
{
    QStringList lines;
    // Every line within the width, and no column cut below its
    // softMinWidth: the table reads as it is.
    bool reads = true;
};

// The rows (the header first) as lines, columns two spaces apart. Each
// column is as wide as its widest cell, unless the lines would then be
// wider than maxWidth (0: no limit): then the columns give way as `fits`
// says, and a cell wider than its column is cut, the cut marked with "…".
// The last column is not padded. Lines still wider than maxWidth are those
// whose columns are all down to their minimum.
FittedTable fitTable(const QList<QStringList> &rows, const QVector<ColumnFit> &fits, int maxWidth);

// `text` cut to `width` the way `keep` says, the cut marked with "…".
QString cutToWidth(const QString &text, int width, ColumnFit::Keep keep);

// `text` as lines of at most maxWidth (0: no limit), broken between words,
// each starting with `indent`: text that must not be cut, such as why a
// scan failed. A word longer than a line makes its line longer.
QStringList wrapped(const QString &text, int maxWidth, const QString &indent);

} // namespace ombrel
