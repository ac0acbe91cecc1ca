/* SPDX-License-Identifier: ISC */
// The processing conversations of each format against the test plug-ins
// that misbehave one way each (tests/plugins, check_<format>_<behaviour>):
// every fault found and named, in the call it happened in; the
// well-behaved ones passed. Each check runs in a process of its own
// (checkrun), as the scan runs it, so that a crash or a hang ends only it.

#include "tests/common/skips.h"

#include <QProcess>
#include <QtTest>

namespace {

const QString kPlugins = QStringLiteral(CHECK_PLUGIN_DIR);
// Far above what two seconds of audio take on a loaded machine; what is
// still running then hangs.
constexpr int kTimeLimitMs = 20000;

struct Outcome
{
    QString finding;
    QString call;
    QString detail;
    double share = -1;
};

// What checkrun said, or what its end says: the last call it began is
// where it crashed or hung.
Outcome check(const QString &format, const QString &file, const QString &id)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(CHECKRUN_PATH), {format, file, id});
    const bool finished = run.waitForFinished(kTimeLimitMs);
    if (!finished) {
        run.kill();
        run.waitForFinished();
    }
    Outcome outcome;
    QString lastCall;
    for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("call ")))
            lastCall = text.mid(5);
        else if (text.startsWith(QLatin1String("finding "))) {
            const QStringList words = text.mid(8).split(QLatin1Char(' '));
            outcome.finding = words.value(0);
            outcome.call = words.value(1);
        } else if (text.startsWith(QLatin1String("detail ")))
            outcome.detail = text.mid(7);
        else if (text.startsWith(QLatin1String("share ")))
            outcome.share = text.mid(6).toDouble();
    }
    if (!finished)
        outcome = {QStringLiteral("hung"), lastCall, QString(), -1};
    else if (run.exitStatus() == QProcess::CrashExit)
        outcome = {QStringLiteral("crashed"), lastCall, QString(), -1};
    return outcome;
}

// Where each format's test plug-ins lie, and the plug-in of the file checked.
struct Format
{
    const char *name;
    QString (*file)(const QString &variant);
    const char *id;
};

const Format kFormats[] = {
    {"vst2",
     [](const QString &variant) { return kPlugins + QStringLiteral("/vst2/") + variant + QStringLiteral(".so"); }, ""},
    {"clap",
     [](const QString &variant) { return kPlugins + QStringLiteral("/clap/") + variant + QStringLiteral(".clap"); },
     "com.kestrune.tests.delay"},
    {"vst3",
     [](const QString &variant) { return kPlugins + QStringLiteral("/vst3/") + variant + QStringLiteral(".vst3"); },
     ""},
};

// Each behaviour, what a check makes of it and in which call.
struct Behaviour
{
    const char *variant;
    const char *finding;
    const char *call;
};

const Behaviour kBehaviours[] = {
    {"good", "passed", ""},
    {"crash_in_process", "crashed", "process"},
    {"hang_in_process", "hung", "process"},
    {"nan_output", "non-finite", "process"},
    {"infinite_output", "non-finite", "process"},
    {"denormal_on_silence", "denormal", "process"},
    {"gain_blowup", "gain", "process"},
    {"crash_on_state_load", "crashed", "load-state"},
    {"leak_per_block", "leak", "process"},
    {"busy_process", "overload", "process"},
};

} // namespace

class TestCheckFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findings_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("finding");
        QTest::addColumn<QString>("call");
        for (const Format &format : kFormats) {
            for (const Behaviour &behaviour : kBehaviours) {
                const QString variant
                    = QStringLiteral("check_%1_%2").arg(QLatin1String(format.name), QLatin1String(behaviour.variant));
                QTest::newRow(qPrintable(variant))
                    << QString::fromLatin1(format.name) << format.file(variant) << QString::fromLatin1(format.id)
                    << QString::fromLatin1(behaviour.finding) << QString::fromLatin1(behaviour.call);
            }
        }
        // The instruments, played by the check's notes: VST 2's of its own,
        // the other formats' beside the effect in the same file.
        const struct
        {
            int format;
            const char *variant;
            const char *id;
        } instruments[] = {{0, "check_vst2_instrument", ""},
                           {1, "check_clap_good", "com.kestrune.tests.synth"},
                           {2, "check_vst3_good", "4B545354020000000200000000000000"}};
        for (const auto &instrument : instruments) {
            const Format &format = kFormats[instrument.format];
            QTest::newRow(qPrintable(QStringLiteral("%1 instrument").arg(QLatin1String(format.name))))
                << QString::fromLatin1(format.name) << format.file(QLatin1String(instrument.variant))
                << QString::fromLatin1(instrument.id) << QStringLiteral("passed") << QString();
        }
    }

    void findings()
    {
        QFETCH(QString, format);
        QFETCH(QString, file);
        QFETCH(QString, id);
        QFETCH(QString, finding);
        QFETCH(QString, call);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
#if defined(OMBREL_SANITIZED)
        if (finding == QLatin1String("leak"))
            OMBREL_SKIP_NOT_APPLICABLE("the sanitizer's allocator keeps the memory count the check reads");
#endif
        const Outcome outcome = check(format, file, id);
        QVERIFY2(outcome.finding == finding && outcome.call == call,
                 qPrintable(QStringLiteral("%1 in \"%2\" (%3)").arg(outcome.finding, outcome.call, outcome.detail)));
        // A cost is measured for every check that ran to its end.
        if (finding != QLatin1String("crashed") && finding != QLatin1String("hung"))
            QVERIFY2(outcome.share >= 0, qPrintable(outcome.detail));
    }
};

QTEST_GUILESS_MAIN(TestCheckFormats)
#include "tst_checkformats.moc"
