/* SPDX-License-Identifier: ISC */
#include "launcher/report/tablelayout.h"

#include "launcher/report/tablefit.h"

#include <QVector>

namespace ombrel {

namespace {

// No path is cut shorter, in a column or on a line of its own.
constexpr int kPathMinWidth = 12;

// Names come before paths. First each of path, vendor and name gives way,
// in that order, to a width that still reads (24, 12, 24; a path drops
// whole folders before its file name's start, and needs no more than
// shows every file name whole); then, in the same order, further. A name
// keeps its start and its end, and stays wide enough to tell a file's
// plug-ins apart, as a path to tell files apart. The outcome is never cut:
// why a file did not end ok has a line of its own, broken between words.
// --log and the JSON keep all.
QVector<ColumnFit> rowFits(const QList<QStringList> &rows)
{
    int names = 0;
    for (int r = 1; r < rows.size(); ++r) {
        const QString &path = rows.at(r).at(PathCell);
        const int slash = int(path.lastIndexOf(QLatin1Char('/')));
        names = qMax(names, slash < 0 ? int(path.size()) : int(path.size()) - slash + 1); // "…/name"
    }
    return {{3, 12, ColumnFit::Middle, true, 24},
            {2, 6, ColumnFit::Start, false, 12},
            {},
            {},
            {},
            {},
            {1, kPathMinWidth, ColumnFit::End, true, qMin(names, 24)}};
}

QString heading(const QStringList &row, int maxWidth)
{
    const QString format = QStringLiteral(" (%1)").arg(row.value(FormatCell));
    const int width = qMax(maxWidth - int(format.size()), kPathMinWidth);
    return cutToWidth(row.value(PathCell), width, ColumnFit::End) + format;
}

// Each file's rows under a line of its own with their path and format: the
// header's "path (format)" first. Consecutive rows of one file and format
// share it. Names stay told apart across files too: that costs the real
// libraries nothing, and keeps the fit simple.
QList<QStringList> byFile(const QList<QStringList> &rows, int maxWidth)
{
    const QString indent(2, QLatin1Char(' '));
    QVector<ColumnFit> fits = rowFits(rows);
    fits.remove(PathCell);
    fits.remove(FormatCell);
    QList<QStringList> cells;
    QVector<bool> opens;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList row = rows.at(r);
        opens << (r <= 1 || row.value(PathCell) != rows.at(r - 1).value(PathCell)
                  || row.value(FormatCell) != rows.at(r - 1).value(FormatCell));
        row.removeAt(PathCell);
        row.removeAt(FormatCell);
        cells << row;
    }
    const QStringList fitted = fitTable(cells, fits, maxWidth - int(indent.size())).lines;
    QList<QStringList> lines;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList own;
        if (opens.at(r))
            own << heading(rows.at(r), maxWidth);
        own << indent + fitted.at(r);
        lines << own;
    }
    return lines;
}

} // namespace

QList<QStringList> tableLines(const QList<QStringList> &rows, int maxWidth)
{
    const FittedTable flat = fitTable(rows, rowFits(rows), maxWidth);
    if (!flat.reads)
        return byFile(rows, maxWidth);
    QList<QStringList> lines;
    for (const QString &line : flat.lines)
        lines << QStringList{line};
    return lines;
}

} // namespace ombrel
