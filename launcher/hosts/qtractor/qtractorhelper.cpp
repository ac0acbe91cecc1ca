/* SPDX-License-Identifier: ISC */
#include "qtractorhelper.h"

#include "launcher/hosts/hostanswer.h"
#include "launcher/hosts/qtractor/qtractorformats.h"
#include "launcher/hosts/qtractor/qtractorlines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace ombrel {

namespace {

// Whole buffers, through interruptions and short writes. False when the
// reader is gone (or the descriptor fails otherwise).
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// A hint, a colon and a path of the longest a file system names (4096
// bytes), with room to spare: anything longer is no request.
constexpr qsizetype kLongestRequest = 16 * 1024;

enum class Line { Read, TooLong, End };

// One line from the descriptor, without its line break; End at its end
// with nothing read. Read a byte at a time: nothing past the line is taken
// from a descriptor that may be shared. A line longer than kLongestRequest
// is read to its end and dropped: memory is not the writer's to fill.
Line readLine(int fd, QByteArray *line)
{
    line->clear();
    bool tooLong = false;
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return tooLong ? Line::TooLong : line->isEmpty() ? Line::End : Line::Read;
        if (byte == '\n')
            return tooLong ? Line::TooLong : Line::Read;
        if (line->size() < kLongestRequest)
            line->append(byte);
        else
            tooLong = true;
    }
}

// Qtractor names a bundle's plug-in by its module (a VST 3's); our list by its bundle.
QString listedPath(const QtractorFormat &format, const QString &path)
{
    if (!format.namesModule)
        return path;
    static const QRegularExpression module(QStringLiteral("^(.+\\.vst3)/Contents/[^/]+/[^/]+$"));
    const QRegularExpressionMatch match = module.match(path);
    return match.hasMatch() ? match.captured(1) : path;
}

class Helper
{
public:
    Helper(int output, int errors, const QtractorHelperOptions &options)
        : m_output(output)
        , m_errors(errors)
        , m_answers(options, [this](const QString &text) { say(text); })
    {
    }

    bool start() { return m_answers.start(); }
    bool endOverruns() { return m_answers.endOverruns(); }

    // False when the reader is gone.
    bool answer(const QtractorFormat &format, const QString &path)
    {
        ScanResult result;
        result.path = path;
        result.format = QLatin1String(format.format);
        const QString why = find(format, path, &result);
        if (!why.isEmpty())
            say(QStringLiteral("%1: %2").arg(path, why));
        return writeAll(m_output, qtractorReply(format, path, result));
    }

    void say(const QString &text) const
    {
        writeAll(m_errors, QStringLiteral("qtractor_plugin_scan: %1\n").arg(text).toUtf8());
    }

private:
    // The result for the request, and why it lists nothing when it does not.
    QString find(const QtractorFormat &format, const QString &path, ScanResult *result)
    {
        const QString listed = listedPath(format, path);
        const QFileInfo file(listed);
        if (!QDir::isAbsolutePath(path))
            return QStringLiteral("not an absolute path");
        if (!qtractorCanName(path))
            return QStringLiteral("its path holds '|' or a line break, which a reply line cannot name");
        if (file.exists() && !file.isFile() && !(file.isDir() && listed != path))
            return QStringLiteral("not a file");
        QStringList formats{QLatin1String(format.format)};
        if (format.alsoFrom)
            formats << QLatin1String(format.alsoFrom);
        return m_answers.find(listed, formats, result);
    }

    int m_output;
    int m_errors;
    HostAnswers m_answers;
};

} // namespace

QtractorHelperEnd serveQtractor(int input, int output, int errors, const QtractorHelperOptions &options)
{
    // A reader that goes away is an answer that fails, not a signal that kills.
    std::signal(SIGPIPE, SIG_IGN);
    Helper helper(output, errors, options);
    const bool scanner = helper.start();
    QByteArray line;
    for (Line read; (read = readLine(input, &line)) != Line::End;) {
        if (read == Line::TooLong) {
            helper.say(QStringLiteral("a line longer than %1 bytes, which no request is, starting \"%2\": not answered")
                           .arg(kLongestRequest)
                           .arg(QString::fromUtf8(line.left(64))));
            continue;
        }
        const QString request = QString::fromUtf8(line);
        if (request.trimmed().isEmpty())
            continue;
        const QtractorFormat *format = nullptr;
        QString path;
        if (!parseQtractorRequest(request, &format, &path)) {
            helper.say(QStringLiteral("\"%1\": not a request (expected %2, a colon and a path)")
                           .arg(request, qtractorHints()));
            continue;
        }
        if (!helper.answer(*format, path)) {
            helper.say(QStringLiteral("standard output was closed: the requests left are not answered"));
            if (!helper.endOverruns())
                ::_exit(int(QtractorHelperEnd::OutputClosed));
            return QtractorHelperEnd::OutputClosed;
        }
    }
    const QtractorHelperEnd end = scanner ? QtractorHelperEnd::InputClosed : QtractorHelperEnd::NoScanner;
    if (!helper.endOverruns()) {
        // A thread still running cannot be destroyed: the process ends
        // around it, and its scanner processes end with the process.
        helper.say(QStringLiteral("a stopped scan did not end in time; ending without it"));
        ::_exit(int(end));
    }
    return end;
}

} // namespace ombrel
