#include "launcher/report/tablefit.h"

#include <QSet>

namespace ombrel {

namespace {

constexpr int kGap = 2;
const QChar kCutMark(0x2026);

QString cut(const QString &cell, int width, ColumnFit::Keep keep)
{
    if (cell.size() <= width)
        return cell;
    if (width <= 1)
        return QString(width, kCutMark);
    switch (keep) {
    case ColumnFit::Start:
        return cell.left(width - 1) + kCutMark;
    case ColumnFit::Middle: {
        // The end tells a family's members apart; the start says what it is.
        const int start = (width - 1) / 2;
        return cell.left(start) + kCutMark + cell.right(width - 1 - start);
    }
    case ColumnFit::End:
        break;
    }
    // Whole folders go first: "…/name.so" while it fits, then the file name's end.
    const int slash = int(cell.indexOf(QLatin1Char('/'), cell.size() - (width - 1)));
    return slash >= 0 ? kCutMark + cell.mid(slash) : kCutMark + cell.right(width - 1);
}

// The narrowest width, from `least` up to the column's own, at which the
// column's cells that differ still differ once cut.
int distinctWidth(const QList<QStringList> &rows, int column, int least, int widest, ColumnFit::Keep keep)
{
    QSet<QString> whole;
    for (int r = 1; r < rows.size(); ++r)
        whole.insert(rows.at(r).value(column));
    for (int width = least; width < widest; ++width) {
        QSet<QString> shown;
        for (const QString &cell : whole)
            shown.insert(cut(cell, width, keep));
        if (shown.size() == whole.size())
            return width;
    }
    return widest;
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

QStringList fitTable(const QList<QStringList> &rows, const QVector<ColumnFit> &fits, int maxWidth)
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
    for (int i = 0; i < columns; ++i) {
        floors[i] = qMin(widths.at(i), fits.value(i).minWidth);
        // Worked out only when needed: it cuts every cell at each width tried.
        if (maxWidth > 0 && total > maxWidth && fits.value(i).distinct)
            floors[i] = distinctWidth(rows, i, floors.at(i), widths.at(i), fits.at(i).keep);
    }
    // One character at a time, so that columns of one rank end up even.
    while (maxWidth > 0 && total > maxWidth) {
        const int i = nextToNarrow(widths, floors, fits);
        if (i < 0)
            break;
        --widths[i];
        --total;
    }

    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            const QString cell = cut(row.at(i), widths.at(i), fits.value(i).keep);
            line += i + 1 < row.size() ? cell.leftJustified(widths.at(i) + kGap) : cell;
        }
        lines << line;
    }
    return lines;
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
