/* SPDX-License-Identifier: ISC */
#include "launcher/report/tablefit.h"

#include <algorithm>
#include <utility>

#include <QHash>
#include <QSet>

namespace ombrel {

namespace {

constexpr int kGap = 2;
const QChar kCutMark(0x2026);

} // namespace

QString cutToWidth(const QString &cell, int width, ColumnFit::Keep keep)
{
    if (cell.size() <= width)
        return cell;
    if (width <= 1)
        return QString(width, kCutMark);
    switch (keep) {
    case ColumnFit::Start:
        return cell.left(width - 1) + kCutMark;
    case ColumnFit::Middle: {
        // The end tells a family's members apart ("x16 LeftRight"), the
        // start says what it is: the end gets two thirds.
        const int start = (width - 1) / 3;
        return cell.left(start) + kCutMark + cell.right(width - 1 - start);
    }
    case ColumnFit::End:
        break;
    }
    // Whole folders go first: "…/name.so" while it fits, then the file name's end.
    const int slash = int(cell.indexOf(QLatin1Char('/'), cell.size() - (width - 1)));
    return slash >= 0 ? kCutMark + cell.mid(slash) : kCutMark + cell.right(width - 1);
}

namespace {

// Rows alike but for one column, by what the others hold: the row
// numbers of each such group (the header not included).
QList<QVector<int>> alikeBut(const QList<QStringList> &rows, int column)
{
    QHash<QString, int> groupOf;
    QList<QVector<int>> groups;
    for (int r = 1; r < rows.size(); ++r) {
        QStringList others = rows.at(r);
        if (column < others.size())
            others.removeAt(column);
        const QString key = others.join(QChar(0));
        if (!groupOf.contains(key)) {
            groupOf.insert(key, int(groups.size()));
            groups.append(QVector<int>());
        }
        groups[groupOf.value(key)].append(r);
    }
    return groups;
}

bool staysDistinct(const QList<QStringList> &rows, const QVector<int> &group, int column, int width,
                   ColumnFit::Keep keep)
{
    QSet<QString> whole;
    QSet<QString> shown;
    for (int r : group) {
        const QString cell = rows.at(r).value(column);
        whole.insert(cell);
        shown.insert(cutToWidth(cell, width, keep));
    }
    return shown.size() == whole.size();
}

// The ways a column's cells may be cut: a name that differs from its
// neighbours in the middle ("Rubber Band R3 Stereo ...") rather keeps its
// start than grows the column.
QVector<ColumnFit::Keep> keepsFor(const ColumnFit &fit)
{
    if (fit.keep == ColumnFit::Middle)
        return {ColumnFit::Middle, ColumnFit::Start, ColumnFit::End};
    return {fit.keep};
}

// The narrowest width, from `least` up to the column's own, at which rows
// that differ only in this column still differ once it is cut, each group
// of them cut the best way it can be.
int distinctWidth(const QList<QStringList> &rows, const QList<QVector<int>> &groups, int column, int least, int widest,
                  const ColumnFit &fit)
{
    int width = least;
    for (const QVector<int> &group : groups) {
        const QVector<ColumnFit::Keep> keeps = keepsFor(fit);
        const auto fits = [&](int w) {
            return std::any_of(keeps.begin(), keeps.end(),
                               [&](ColumnFit::Keep keep) { return staysDistinct(rows, group, column, w, keep); });
        };
        while (width < widest && !fits(width))
            ++width;
    }
    return width;
}

// The column that gives way next: the lowest rank that can still give, and
// within it the widest; -1 when none can.
int nextToNarrow(const QVector<int> &widths, const QVector<int> &floors, const QVector<ColumnFit> &fits)
{
    int chosen = -1;
    for (int i = 0; i < widths.size(); ++i) {
        if (fits.value(i).rank == 0 || widths.at(i) <= floors.at(i))
            continue;
        if (chosen < 0 || fits.at(i).rank < fits.at(chosen).rank
            || (fits.at(i).rank == fits.at(chosen).rank && widths.at(i) > widths.at(chosen)))
            chosen = i;
    }
    return chosen;
}

} // namespace

FittedTable fitTable(const QList<QStringList> &rows, const QVector<ColumnFit> &fits, int maxWidth)
{
    int columns = 0;
    for (const QStringList &row : rows)
        columns = qMax(columns, int(row.size()));
    QVector<int> widths(columns, 0);
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i)
            widths[i] = qMax(widths.at(i), int(row.at(i).size()));
    }
    int total = columns > 0 ? (columns - 1) * kGap : 0;
    for (int width : widths)
        total += width;

    QVector<int> floors(columns);
    QVector<int> softFloors(columns);
    // Worked out only when needed: it cuts every cell at each width tried.
    const bool narrowed = maxWidth > 0 && total > maxWidth;
    QVector<QList<QVector<int>>> groups(columns);
    for (int i = 0; i < columns; ++i) {
        floors[i] = qMin(widths.at(i), fits.value(i).minWidth);
        if (narrowed && fits.value(i).distinct) {
            groups[i] = alikeBut(rows, i);
            floors[i] = distinctWidth(rows, groups.at(i), i, floors.at(i), widths.at(i), fits.at(i));
        }
        softFloors[i] = qBound(floors.at(i), fits.value(i).softMinWidth, widths.at(i));
    }
    // One character at a time, so that columns of one rank end up even.
    for (const QVector<int> &stage : {softFloors, floors}) {
        while (maxWidth > 0 && total > maxWidth) {
            const int i = nextToNarrow(widths, stage, fits);
            if (i < 0)
                break;
            --widths[i];
            --total;
        }
    }

    // How each cell is cut: the column's way, unless its group needs another.
    QVector<QVector<ColumnFit::Keep>> keeps(int(rows.size()), QVector<ColumnFit::Keep>(columns));
    for (int i = 0; i < columns; ++i) {
        for (QVector<ColumnFit::Keep> &row : keeps)
            row[i] = fits.value(i).keep;
        for (const QVector<int> &group : groups.at(i)) {
            for (ColumnFit::Keep keep : keepsFor(fits.at(i))) {
                if (staysDistinct(rows, group, i, widths.at(i), keep)) {
                    for (int r : group)
                        keeps[r][i] = keep;
                    break;
                }
            }
        }
    }

    FittedTable table;
    table.reads = maxWidth <= 0 || total <= maxWidth;
    for (int i = 0; i < columns; ++i)
        table.reads = table.reads && widths.at(i) >= softFloors.at(i);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            const QString cell = cutToWidth(row.at(i), widths.at(i), keeps.at(r).at(i));
            line += i + 1 < row.size() ? cell.leftJustified(widths.at(i) + kGap) : cell;
        }
        table.lines << line;
    }
    return table;
}

QStringList wrapped(const QString &text, int maxWidth, const QString &indent)
{
    if (maxWidth <= 0 || indent.size() + text.size() <= maxWidth)
        return {indent + text};
    QStringList lines;
    QString line = indent;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word too long for any line stays where it is rather than leave a short line behind.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > maxWidth
            && indent.size() + word.size() <= maxWidth) {
            lines << line;
            line = indent;
        }
        line += (line.size() == indent.size() ? QString() : QStringLiteral(" ")) + word;
    }
    lines << line;
    return lines;
}

} // namespace ombrel
