/* SPDX-License-Identifier: ISC */
// The processing check end to end: ombrel-scan --check over the check
// variants of the test plug-ins (tests/plugins: check_<format>_<behaviour>),
// every format in one run, each variant's fault found, named in its call
// and costed, the well-behaved ones passed; a second run takes every check
// from the cache. Beside it, the verdict a check's process end gives.

#include "contract/checkrules.h"
#include "launcher/run/scanverdict.h"
#include "probe/check/checkwatch.h"
#include "probe/check/sampleclass.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrel;

namespace {

// What each behaviour must give: the verdict, and the call it came in
// (empty: any, as for a plug-in that passed).
struct Expected
{
    const char *behaviour;
    const char *check;
    const char *call;
    bool costed; // the check ran to its end: its cost is known
};

const Expected kExpected[] = {
    {"good", "passed", "", true},
    {"instrument", "passed", "", true},
    {"crash_in_process", "crashed", "process", false},
    {"hang_in_process", "hung", "process", false},
    {"nan_output", "non-finite", "process", true},
    {"infinite_output", "non-finite", "process", true},
    {"denormal_on_silence", "denormal", "process", true},
    {"gain_blowup", "gain", "process", true},
    {"crash_on_state_load", "crashed", "load-state", false},
    {"leak_per_block", "leak", "process", true},
    {"busy_process", "overload", "process", true},
};

const Expected *expectedFor(const QString &behaviour)
{
    for (const Expected &row : kExpected)
        if (behaviour == QLatin1String(row.behaviour))
            return &row;
    return nullptr;
}

// check_<format>_<behaviour> from a plug-in's file or bundle.
QString behaviourOf(const QString &path)
{
    const QString base = QFileInfo(path).completeBaseName();
    const int second = base.indexOf(QLatin1Char('_'), int(qstrlen("check_")));
    return base.startsWith(QLatin1String("check_")) && second > 0 ? base.mid(second + 1) : QString();
}

} // namespace

class CheckTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QJsonObject runChecks(qint64 *milliseconds = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.path());
        env.insert("WINEPREFIX", m_dir.path() + "/no-wine-prefix");
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        // A hang costs its time limit: a short one keeps the run short.
        process.start(QStringLiteral(LAUNCHER_PATH),
                      {"--check", "--json", "--timeout", "20", "--cache", m_dir.path() + "/cache.json",
                       QStringLiteral(CHECK_PLUGIN_DIR)});
        if (!process.waitForFinished(600000))
            return {};
        if (milliseconds)
            *milliseconds = clock.elapsed();
        if (process.exitStatus() != QProcess::NormalExit)
            qWarning() << process.readAllStandardError();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }

    // Every checked plug-in by its file's behaviour and format.
    static QMap<QString, QJsonObject> checked(const QJsonObject &report)
    {
        QMap<QString, QJsonObject> found;
        for (const QJsonValue &result : report.value("plugins").toArray()) {
            const QJsonObject r = result.toObject();
            for (const QJsonValue &d : r.value("descriptions").toArray()) {
                const QJsonObject description = d.toObject();
                found.insert(description.value("format").toString() + QLatin1Char(' ')
                                 + QFileInfo(r.value("path").toString()).fileName() + QLatin1Char(' ')
                                 + description.value("id").toString(),
                             description);
            }
        }
        return found;
    }

private Q_SLOTS:
    void findsEveryFault()
    {
        QVERIFY(m_dir.isValid());
        const QJsonObject report = runChecks();
        const QMap<QString, QJsonObject> plugins = checked(report);
        QVERIFY2(!plugins.isEmpty(), "no plug-in listed");
        QStringList formats;
        for (auto it = plugins.begin(); it != plugins.end(); ++it) {
            const QString file = it.key().section(QLatin1Char(' '), 1, 1);
            const Expected *expected = expectedFor(behaviourOf(file));
            QVERIFY2(expected, qPrintable("no expectation for " + it.key()));
            const QJsonObject &d = it.value();
            // Only an effect is held to its input's level: an instrument
            // (or a LADSPA generator) has no input to keep to. A generator
            // that hears neither audio nor notes has no silence to follow.
            const QString behaviour = QLatin1String(expected->behaviour);
            const bool noInput = d.value("audioInputs").toInt() == 0;
            const bool hearsNothing = noInput && d.value("midiInputs").toInt() == 0;
            if ((behaviour == QLatin1String("gain_blowup")
                 && (noInput || d.value("kind").toString() == QLatin1String("instrument")))
                || (behaviour == QLatin1String("denormal_on_silence") && hearsNothing))
                expected = expectedFor(QStringLiteral("good"));
#if defined(OMBREL_SANITIZED)
            // The sanitizer's allocator keeps the memory count the check
            // reads, and its leak report ends the process at exit.
            if (behaviour == QLatin1String("leak_per_block"))
                continue;
#endif
            const QString what = it.key() + ": " + d.value("check").toString() + " in "
                + d.value("checkCall").toString() + ": " + d.value("checkDetail").toString();
            QVERIFY2(d.value("check").toString() == QLatin1String(expected->check), qPrintable(what));
            if (*expected->call)
                QVERIFY2(d.value("checkCall").toString() == QLatin1String(expected->call), qPrintable(what));
            QVERIFY2(d.value("checkRules").toInt() == kCheckRulesVersion, qPrintable(what));
            // Named: every finding says what it found.
            if (QLatin1String(expected->check) != QLatin1String("passed"))
                QVERIFY2(!d.value("checkDetail").toString().isEmpty(), qPrintable(what));
            if (expected->costed)
                QVERIFY2(d.contains("checkMicrosecondsPerSecond") && d.contains("checkWorstBlockMicroseconds"),
                         qPrintable(what));
            formats << d.value("format").toString();
        }
        // The run ended whole: every format's variants are there.
        for (const char *format : {"ladspa", "dssi", "vst2", "vst3", "clap"})
            QVERIFY2(formats.contains(QLatin1String(format)), format);

        // Cached like the scans: the same checks, none made again (a check
        // made again measures another cost).
        const QJsonObject again = runChecks();
        QCOMPARE(checked(again), plugins);
    }

    void verdictOfTheProcess_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("written"); // the verdict the process wrote; empty: only the call
        QTest::addColumn<QString>("check");
        QTest::addColumn<bool>("rules");
        QTest::newRow("ended with its verdict") << int(ProcessEnd::Ending::Exited) << 0 << "gain"
                                                << "gain" << true;
        QTest::newRow("died in a call") << int(ProcessEnd::Ending::Crashed) << 11 << ""
                                        << "crashed" << true;
        QTest::newRow("killed at the limit") << int(ProcessEnd::Ending::TimedOut) << 0 << ""
                                             << "hung" << true;
        QTest::newRow("exit() in the plug-in") << int(ProcessEnd::Ending::Exited) << 4 << ""
                                               << "crashed" << true;
        QTest::newRow("exited 0 without a verdict") << int(ProcessEnd::Ending::Exited) << 0 << ""
                                                    << "crashed" << true;
        QTest::newRow("a scanner that does not check") << int(ProcessEnd::Ending::Exited) << 0 << "-"
                                                       << "unchecked" << true;
        QTest::newRow("not started: tried again") << int(ProcessEnd::Ending::NotStarted) << 0 << ""
                                                  << "unchecked" << false;
    }

    void verdictOfTheProcess()
    {
        QFETCH(int, ending);
        QFETCH(int, code);
        QFETCH(QString, written);
        QFETCH(QString, check);
        QFETCH(bool, rules);
        ScanRequest request;
        request.path = "/p/x.so";
        request.format = "ladspa";
        request.check = "0 1048";
        ProcessEnd end;
        end.ending = ProcessEnd::Ending(ending);
        end.exitCode = ending == int(ProcessEnd::Ending::Exited) ? code : 0;
        end.signal = ending == int(ProcessEnd::Ending::Crashed) ? code : 0;
        end.failure = "no such scanner";
        // "-": a description written instead, no call in it.
        const bool described = written == QLatin1String("-");
        PluginDescription progress;
        progress.checkCall = described ? QString() : QStringLiteral("process");
        progress.check = described ? QString() : written;
        if (!progress.check.isEmpty())
            progress.checkRules = kCheckRulesVersion; // as the process writes its verdict
        end.description.plugins = {progress};
        end.described = true;
        const ScanResult result = scanVerdict(request, end);
        QCOMPARE(result.descriptions.size(), 1);
        const PluginDescription &d = result.descriptions.first();
        QCOMPARE(d.check, check);
        QCOMPARE(d.checkRules.has_value(), rules);
        // The call it died or hung in is said, where it was reached.
        if (check == QLatin1String("crashed") || check == QLatin1String("hung"))
            QVERIFY2(d.checkDetail.contains("process"), qPrintable(d.checkDetail));
    }

    void sampleClassByBits_data()
    {
        QTest::addColumn<uint>("bits");
        QTest::addColumn<int>("sampleClass");
        QTest::newRow("zero") << 0x00000000u << int(SampleClass::Zero);
        QTest::newRow("minus zero") << 0x80000000u << int(SampleClass::Zero);
        QTest::newRow("smallest subnormal") << 0x00000001u << int(SampleClass::Subnormal);
        QTest::newRow("largest subnormal") << 0x007FFFFFu << int(SampleClass::Subnormal);
        QTest::newRow("negative subnormal") << 0x80000200u << int(SampleClass::Subnormal);
        QTest::newRow("smallest normal") << 0x00800000u << int(SampleClass::Normal);
        QTest::newRow("1e-30 is normal") << 0x0DA24260u << int(SampleClass::Normal);
        QTest::newRow("infinity") << 0x7F800000u << int(SampleClass::Infinite);
        QTest::newRow("minus infinity") << 0xFF800000u << int(SampleClass::Infinite);
        QTest::newRow("signalling NaN") << 0x7F800001u << int(SampleClass::NaN);
        QTest::newRow("quiet NaN, negative") << 0xFFC00000u << int(SampleClass::NaN);
    }

    void sampleClassByBits()
    {
        QFETCH(uint, bits);
        QFETCH(int, sampleClass);
        float sample;
        const quint32 value = bits;
        std::memcpy(&sample, &value, sizeof sample);
        QCOMPARE(int(classifySample(sample)), sampleClass);
    }

    void memoryGrowth_data()
    {
        QTest::addColumn<QList<qint64>>("samples");
        QTest::addColumn<bool>("grew");
        QTest::newRow("flat") << QList<qint64>{100, 100, 100, 100, 100, 100} << false;
        QTest::newRow("grows every step") << QList<qint64>{0, 20000, 40000, 60000, 80000, 100000} << true;
        QTest::newRow("one large allocation") << QList<qint64>{0, 0, 500000, 500000, 500000, 500000} << false;
        QTest::newRow("grows, but little") << QList<qint64>{0, 10, 20, 30, 40, 50} << false;
        QTest::newRow("too few samples") << QList<qint64>{0, 100000, 200000} << false;
    }

    void memoryGrowth()
    {
        QFETCH(QList<qint64>, samples);
        QFETCH(bool, grew);
        QCOMPARE(memoryGrewWithBlocks(std::vector<int64_t>(samples.begin(), samples.end())), grew);
    }
};

QTEST_GUILESS_MAIN(CheckTest)
#include "tst_check.moc"
