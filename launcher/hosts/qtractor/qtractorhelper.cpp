#include "qtractorhelper.h"

#include "launcher/cache/scancache.h"
#include "launcher/files/scannerset.h"
#include "launcher/hosts/qtractor/qtractorformats.h"
#include "launcher/hosts/qtractor/qtractorlines.h"
#include "launcher/report/outcometext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>
#include <unistd.h>

namespace ombrel {

namespace {

constexpr int kReserveMs = 1000; // of the time limit, for starting a scan and recording it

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

// Problems of a scan, said on stderr; results are taken from the summary.
class Events : public LibraryScanEvents
{
public:
    explicit Events(QStringList *problems)
        : m_problems(problems)
    {
    }
    void problem(LibraryProblem problem, const QString &message) override
    {
        // Said once at the start instead, or of no concern to Qtractor.
        if (problem != LibraryProblem::NoSandbox && problem != LibraryProblem::NoPluginFiles)
            *m_problems << message;
    }
    void scansPlanned(int) override { }
    void scanStarted(const QString &) override { }
    void result(const ScanResult &, bool) override { }

private:
    QStringList *m_problems;
};

class Helper
{
public:
    Helper(int output, int errors, const QtractorHelperOptions &options)
        : m_output(output)
        , m_errors(errors)
        , m_options(options)
    {
    }

    bool start()
    {
        m_scanners = findScanners(QString(), m_options.layoutBase);
        if (m_scanners.native.path.isEmpty()) {
            say(QStringLiteral("no scanner installed beside %1: every request is answered with the error line")
                    .arg(m_options.layoutBase));
            return false;
        }
        m_list = std::make_unique<ScanCache>(listFile(), scannerSetIdentity(m_scanners));
        QString warning;
        m_list->load(&warning);
        if (!warning.isEmpty())
            say(warning);
        return true;
    }

    // False when the reader is gone.
    bool answer(const QtractorFormat &format, const QString &path)
    {
        ScanResult result;
        result.path = path;
        result.format = QLatin1String(format.format);
        const QString why = m_list ? find(format, path, &result) : QStringLiteral("no scanner installed");
        if (!why.isEmpty())
            say(QStringLiteral("%1: %2").arg(path, why));
        return writeAll(m_output, qtractorReply(format, path, result));
    }

    void say(const QString &text) const
    {
        writeAll(m_errors, QStringLiteral("qtractor_plugin_scan: %1\n").arg(text).toUtf8());
    }

private:
    QString listFile() const { return m_options.listFile.isEmpty() ? defaultCacheFile() : m_options.listFile; }

    // The result for the request, and why it lists nothing when it does not.
    QString find(const QtractorFormat &format, const QString &path, ScanResult *result)
    {
        const QString listed = listedPath(format, path);
        const QFileInfo file(listed);
        if (!QDir::isAbsolutePath(path))
            return QStringLiteral("not an absolute path");
        if (!qtractorCanName(path))
            return QStringLiteral("its path holds '|' or a line break, which a reply line cannot name");
        if (!file.exists())
            return QStringLiteral("no such file");
        if (!file.isFile() && !(file.isDir() && listed != path))
            return QStringLiteral("not a file");
        if (!m_list->lookupCurrent(listed, QLatin1String(format.format), result)
            && !(format.alsoFrom && m_list->lookupCurrent(listed, QLatin1String(format.alsoFrom), result))
            && !scan(format, listed, result))
            return QStringLiteral("no answer within the time limit of %1 s").arg(m_options.timeLimitMs / 1000.0);
        if (result->outcome != ScanOutcome::Ok)
            return outcomeLine(*result);
        if (cannotLoadHere(*result))
            return QStringLiteral("cannot load here: ") + result->unloadable;
        return QString();
    }

    // Scans the file into our list; where the list cannot be written, into
    // one of its own for this answer alone. False when no answer came in time.
    bool scan(const QtractorFormat &format, const QString &path, ScanResult *result)
    {
        QDeadlineTimer deadline(m_options.timeLimitMs);
        LibraryScanSummary summary;
        if (!scanInto(format, path, listFile(), deadline, &summary))
            return false;
        std::unique_ptr<QTemporaryDir> own;
        if (summary.status == LibraryScanStatus::CacheNotWritten) {
            say(QStringLiteral("%1; scanned without recording it").arg(summary.error));
            own = std::make_unique<QTemporaryDir>();
            if (!scanInto(format, path, own->filePath(QStringLiteral("list.json")), deadline, &summary))
                return false;
        }
        for (const ScanResult &scanned : summary.results) {
            if (scanned.path == path) {
                *result = scanned;
                return true;
            }
        }
        if (!summary.error.isEmpty())
            say(summary.error);
        return false;
    }

    // One library scan of one file, on a thread of its own so that the
    // answer never waits past its deadline for it.
    struct Run
    {
        QStringList problems;
        Events events{&problems};
        std::unique_ptr<LibraryScan> scan;
        LibraryScanSummary summary;
        std::unique_ptr<QThread> thread;
    };

    bool scanInto(const QtractorFormat &format, const QString &path, const QString &list,
                  const QDeadlineTimer &deadline, LibraryScanSummary *summary)
    {
        if (!roomForScan(deadline)) {
            say(QStringLiteral("%1 scans stopped for running over their time have not ended: %2 is not scanned")
                    .arg(m_overrun.size())
                    .arg(path));
            return false;
        }
        LibraryScanOptions options;
        options.inputs = QStringList{path};
        options.formats = QStringList{QString::fromLatin1(format.format)};
        options.timeLimitMs = int(qMax<qint64>(100, deadline.remainingTime() - kReserveMs));
        options.cacheFile = list;
        options.layoutBase = m_options.layoutBase;
        options.sandbox = m_options.sandbox;
        auto run = std::make_unique<Run>();
        run->scan = std::make_unique<LibraryScan>(options, &run->events);
        Run *running = run.get();
        run->thread.reset(QThread::create([running] { running->summary = running->scan->run(); }));
        run->thread->start();
        if (!run->thread->wait(deadline)) {
            // What ran over is stopped, and left to end while the answer goes out.
            run->scan->cancel();
            m_overrun.push_back(std::move(run));
            return false;
        }
        for (const QString &problem : run->problems)
            say(problem);
        *summary = run->summary;
        return true;
    }

    // Scans stopped for running over their time end beside the next ones,
    // but never more than kMostOverruns at once: a scan waits for the
    // oldest to end, within its own time. False when none ended in time.
    bool roomForScan(const QDeadlineTimer &deadline)
    {
        for (;;) {
            m_overrun.erase(std::remove_if(m_overrun.begin(), m_overrun.end(),
                                           [](const std::unique_ptr<Run> &run) { return run->thread->isFinished(); }),
                            m_overrun.end());
            if (m_overrun.size() < kMostOverruns)
                return true;
            if (!m_overrun.front()->thread->wait(deadline))
                return false;
        }
    }

public:
    // Scans stopped for running over their time: waited for a while; true
    // when every one has ended.
    bool endOverruns()
    {
        bool ended = true;
        for (const std::unique_ptr<Run> &run : m_overrun)
            ended = run->thread->wait(QDeadlineTimer(kOverrunWaitMs)) && ended;
        if (ended)
            m_overrun.clear();
        return ended;
    }

private:
    static constexpr int kOverrunWaitMs = 5000;
    static constexpr size_t kMostOverruns = 2;

    int m_output;
    int m_errors;
    QtractorHelperOptions m_options;
    ScannerSet m_scanners;
    std::unique_ptr<ScanCache> m_list;
    std::vector<std::unique_ptr<Run>> m_overrun;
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
