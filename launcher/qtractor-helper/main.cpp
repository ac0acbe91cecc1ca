/* SPDX-License-Identifier: ISC */
// qtractor_plugin_scan: the plug-in helper Qtractor starts, one per format,
// answered from our plug-in list (launcher/hosts/qtractor/qtractorhelper.h).
// Installed beside Qtractor's executable by its own small package, where
// Qtractor looks for its helper first. For a user who has not chosen to
// serve Qtractor (ombrel-scan --serve qtractor), and with no --list, it
// becomes Qtractor's own helper (qtractorserve.h): the package alone
// changes nothing.
//
// Usage: qtractor_plugin_scan [--time-limit SECONDS] [--list FILE]
// Requests on standard input, replies on standard output, reasons on
// standard error. Arguments it does not know are left alone, as
// Qtractor's own helper leaves them.
// Exit codes: 0 standard input ended; 1 standard output was closed before
// every request was answered; 2 no scanner is installed (each request was
// answered with the error line); 64 a bad --time-limit.

#include "launcher/hosts/qtractor/qtractorformats.h"
#include "launcher/hosts/qtractor/qtractorhelper.h"
#include "launcher/hosts/qtractor/qtractorserve.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// The formats named from the table of those Qtractor asks about.
const char kUsage[] = "Usage: qtractor_plugin_scan [--time-limit SECONDS] [--list FILE]\n"
                      "Answers Qtractor's plug-in requests (%1, a colon and a path,\n"
                      "one a line on standard input) from ombrel-scan's plug-in list, scanning in its sandbox\n"
                      "what the list lacks. --time-limit: the longest a request waits for its answer (30).\n"
                      "--list: the plug-in list to answer from and record in (the user's).\n"
                      "Without --list, for a user who has not chosen ombrel-scan --serve qtractor, Qtractor's own\n"
                      "helper answers instead.\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ombrel::QtractorHelperOptions options;
    options.layoutBase = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--help") || argument == QLatin1String("--version")) {
            std::fputs(argument == QLatin1String("--help")
                           ? qUtf8Printable(QString::fromLatin1(kUsage).arg(ombrel::qtractorHints()))
                           : "qtractor_plugin_scan (ombrel-plugin-scanner " OMBREL_VERSION ")\n",
                       stdout);
            return 0;
        } else if (argument == QLatin1String("--time-limit") && hasValue) {
            bool ok = false;
            const double seconds = arguments.at(++i).toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds < 1 || seconds > 86400) {
                std::fprintf(stderr,
                             "qtractor_plugin_scan: --time-limit: expected seconds from 1 to 86400, not \"%s\"\n",
                             qUtf8Printable(arguments.at(i)));
                return 64;
            }
            options.timeLimitMs = int(std::lround(seconds * 1000));
        } else if (argument == QLatin1String("--list") && hasValue) {
            options.listFile = arguments.at(++i);
        }
    }
    if (options.listFile.isEmpty())
        ombrel::handOverUnlessServed(options.layoutBase, argv);
    return int(ombrel::serveQtractor(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, options));
}
