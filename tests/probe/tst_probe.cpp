/* SPDX-License-Identifier: ISC */
// The probe, the host callback, the readers of a plug-in's strings, the
// plain record's JSON, the group key and the status texts, tested in this
// process so that what happens between calls is visible.

#include "common/scannerrun.h"

#include "contract/filedescription.h"
#include "probe/loadedlibrary.h"
#include "probe/pathcheck.h"
#include "probe/plainjson.h"
#include "probe/plainrecord.h"
#include "probe/plaintext.h"
#include "probe/untrustedtext.h"
#include "probe/vst2/banlist.h"
#include "probe/vst2/hostcallback.h"
#include "contract/outcome.h"
#include "scanner/pluginscanner.h"
#include "contract/settingskey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace {

QStringList capturedLines;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLines << message;
}

} // namespace

class ProbeTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_traceFile;

    QString takeTrace()
    {
        QFile trace(m_traceFile);
        if (!trace.open(QIODevice::ReadOnly))
            return QString();
        const QString events = QString::fromUtf8(trace.readAll()).simplified();
        trace.remove();
        return events;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_traceFile = m_dir.path() + QStringLiteral("/trace");
        qputenv("OMBREL_TEST_TRACE", QFile::encodeName(m_traceFile));
    }

    void init()
    {
        capturedLines.clear();
        qInstallMessageHandler(captureMessage);
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    // The library is unloaded before the probe returns on every path past
    // the ban check: its destructors have already run by then.
    void unloadsBeforeReturning_data()
    {
        // clang-format off
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("trace");

        QTest::newRow("effect") << "good_effect" << "Test Effect"
                                << "entry open name vendor product close unload";
        QTest::newRow("instrument") << "instrument" << "instrument.so" << "entry open close unload";
        QTest::newRow("entry returns null") << "entry_returns_null" << QString() << "entry unload";
        QTest::newRow("no entry point") << "no_entry_point" << QString() << "unload";
        // clang-format on
    }

    void unloadsBeforeReturning()
    {
        QFETCH(QString, variant);
        QFETCH(QString, name);
        QFETCH(QString, trace);

        const PluginInfo info = PluginScanner().probePlugin(testPluginPath(variant));
        QCOMPARE(info.name, name);
        QCOMPARE(takeTrace(), trace);
        QVERIFY(capturedLines.isEmpty());
    }

    void repeatedProbesStartFresh()
    {
        // A library left loaded would keep its state from the first probe.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(PluginScanner().probePlugin(testPluginPath(QStringLiteral("good_effect"))).inchans, 3);
            QCOMPARE(takeTrace(), QStringLiteral("entry open name vendor product close unload"));
        }
    }

    void banCheck_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("entry");

        QTest::newRow("file name") << "/p/Kontakt.so" << "kontakt";
        QTest::newRow("upper case") << "/p/KONTAKT.so" << "kontakt";
        QTest::newRow("folder only") << "/plugins/kontakt/gain.so" << "kontakt";
        QTest::newRow("inside a word") << "/p/MyWaveShellX.so" << "waveshell";
        QTest::newRow("first entry wins") << "/absynth/kontakt.so" << "kontakt";
        QTest::newRow("spaces") << "/p/FL Studio VSTi (Multi).so" << "FL Studio VSTi";
        QTest::newRow("automap") << "C:\\VST\\AutoMap.dll" << "automap";
        QTest::newRow("vstboard") << "/p/vstboard.so" << "vstboard";
        QTest::newRow("near miss") << "/p/kontak.so" << QString();
        QTest::newRow("split by a folder") << "/p/wave/shell.so" << QString();
        // clang-format on
    }

    void banCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, entry);

        QCOMPARE(bannedEntryIn(path), entry);
        // Banned paths are refused before the file is touched: none of
        // these exists, and only the banned ones log.
        const PluginInfo info = PluginScanner().probePlugin(path);
        QVERIFY(info.name.isEmpty());
        const QStringList expected = entry.isEmpty()
            ? QStringList()
            : QStringList{QLatin1Char('"') + path + QStringLiteral("\"  : plugin dll is in ban list!")};
        QCOMPARE(capturedLines, expected);
    }

    void banListOrder()
    {
        QCOMPARE(banList(),
                 (QStringList{QStringLiteral("waveshell"), QStringLiteral("kontakt"), QStringLiteral("absynth"),
                              QStringLiteral("automap"), QStringLiteral("FL Studio VSTi"),
                              QStringLiteral("FL Studio VSTi(multi)"), QStringLiteral("vstboard")}));
    }

    void hostCallbackAnswers_data()
    {
        // clang-format off
        QTest::addColumn<int>("opcode");
        QTest::addColumn<qlonglong>("answer");

        QTest::newRow("version") << 1 << 2400LL;
        QTest::newRow("process level") << 23 << 1LL;
        QTest::newRow("automate") << 0 << 0LL;
        QTest::newRow("idle") << 3 << 0LL;
        QTest::newRow("begin edit") << 43 << 0LL;
        QTest::newRow("end edit") << 44 << 0LL;
        QTest::newRow("unknown") << 12345 << 0LL;
        QTest::newRow("negative") << -7 << 0LL;
        // clang-format on
    }

    void hostCallbackAnswers()
    {
        QFETCH(int, opcode);
        QFETCH(qlonglong, answer);
        float ignored = 1.0f;
        QCOMPARE(qlonglong(hostCallback(nullptr, opcode, 5, 6, &ignored, 2.0f)), answer);
    }

    void timeBlockIsOneZeroBlock()
    {
        const intptr_t first = hostCallback(nullptr, Vst2::audioMasterGetTime, 0, 0, nullptr, 0.0f);
        QVERIFY(first != 0);
        QCOMPARE(hostCallback(nullptr, Vst2::audioMasterGetTime, 0, 0, nullptr, 0.0f), first);
        QCOMPARE(reinterpret_cast<Vst2::VstTimeInfo *>(first), hostTimeInfo());
        const Vst2::VstTimeInfo zero{};
        QCOMPARE(std::memcmp(hostTimeInfo(), &zero, sizeof zero), 0);
    }

    // A plug-in's strings are read by two readers: Qt's for the formats only
    // Linux reads, the plain one both probes share for the others. Neither
    // reads past the bound or the field, whatever the plug-in left there,
    // and the plain one reads as Qt reads the same bytes (but for what UTF-8
    // cannot hold), or the two systems would describe one plug-in apart.
    void pluginText_data()
    {
        QTest::addColumn<QString>("encoding"); // latin1, utf8, or utf16 (units in this machine's order)
        QTest::addColumn<QByteArray>("bytes"); // a field, no zero added
        QTest::addColumn<int>("bound");        // in units
        QTest::addColumn<QString>("text");     // expected; null: as Qt reads the field

        const auto utf16 = [](std::u16string units) {
            return QByteArray(reinterpret_cast<const char *>(units.data()), int(units.size() * 2));
        };
        // clang-format off
        QTest::newRow("ends at its zero") << "utf8" << QByteArray("Gain\0junk", 9) << 64 << "Gain";
        QTest::newRow("cut at the bound") << "utf8" << QByteArray("Gain") << 2 << "Ga";
        QTest::newRow("UTF-8") << "utf8" << QByteArray("R\xc3\xa9verb \xf0\x9f\x8e\xb9") << 64 << QString();
        QTest::newRow("bad UTF-8 replaced") << "utf8" << QByteArray("a\xffz\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80") << 64
                                            << QString();
        QTest::newRow("a sequence cut by the bound") << "utf8" << QByteArray("a\xe2\x82\xac") << 3 << QString();
        QTest::newRow("an opening mark dropped") << "utf8" << QByteArray("\xef\xbb\xbfGain") << 64 << "Gain";
        QTest::newRow("a second mark kept") << "utf8" << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") << 64 << QString();
        QTest::newRow("a mark inside kept") << "utf8" << QByteArray("A\xef\xbb\xbf") << 64 << QString();
        QTest::newRow("Latin-1, byte for byte") << "latin1" << QByteArray("R\xe9verb\xff") << 64 << "R\u00e9verb\u00ff";
        QTest::newRow("UTF-16 with a pair") << "utf16" << utf16(u"Gr\u00fc\u00df \U0001F3B9") << 64 << QString();
        QTest::newRow("UTF-16 cut at the bound") << "utf16" << utf16(u"Gain") << 3 << "Gai";
        QTest::newRow("UTF-16 opening mark dropped") << "utf16" << utf16(u"\xfeffGain") << 64 << "Gain";
        QTest::newRow("UTF-16 turned by a swapped mark") << "utf16" << utf16(u"\xfffe\x4700\x6100") << 64 << "Ga";
        QTest::newRow("UTF-16 lone surrogates replaced") << "utf16" << utf16(u"A\xdc00" u"B\xd800") << 64
                                                         << "A\ufffdB\ufffd";
        // clang-format on
    }

    void pluginText()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(int, bound);
        QFETCH(QString, text);
        // Copied into a buffer that ends where the field ends: a reader
        // looking past it is caught by the sanitizers and valgrind.
        const std::unique_ptr<char16_t[]> buffer(new char16_t[size_t(bytes.size() + 1) / 2]);
        std::memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
        const char *field = reinterpret_cast<const char *>(buffer.get());
        QString qt;
        std::string plain;
        if (encoding == QLatin1String("utf16")) {
            const size_t limit = qMin(size_t(bound), size_t(bytes.size() / 2));
            size_t length = 0;
            while (length < limit && buffer[length])
                ++length;
            qt = QString::fromUtf16(buffer.get(), int(length));
            plain = utf16Text(buffer.get(), limit);
        } else {
            const size_t limit = qMin(size_t(bound), size_t(bytes.size()));
            const int length = int(strnlen(field, limit));
            const bool latin1 = encoding == QLatin1String("latin1");
            qt = latin1 ? QString::fromLatin1(field, length) : QString::fromUtf8(field, length);
            plain = latin1 ? latin1Text(field, limit) : utf8Text(field, limit);
            if (!latin1)
                QCOMPARE(untrustedText(field, limit), qt);
        }
        QCOMPARE(textOf(plain), text.isNull() ? qt : text);
        if (!text.isNull() && !text.contains(QChar(0xfffd)))
            QCOMPARE(qt, text);
        QVERIFY(::untrustedText(nullptr).isNull());
        QVERIFY(latin1Text(nullptr, 8).empty() && utf8Text(nullptr, 8).empty() && utf16Text(nullptr, 8).empty());
    }

    // A fixed field filled to its last unit ends there.
    void pluginTextFields()
    {
        const struct
        {
            char name[4];
            char next[4];
            char16_t wide[4];
            char16_t wideNext[4];
        } filled = {{'G', 'a', 'i', 'n'}, {'X', 'Y', 'Z', '\0'}, {'G', 'a', 'i', 'n'}, {'X', 'Y', 'Z', '\0'}};
        QCOMPARE(textOf(utf8Field(filled.name)), QStringLiteral("Gain"));
        QCOMPARE(textOf(utf16Field(filled.wide)), QStringLiteral("Gain"));
    }

    // The Windows probe writes its description itself: byte for byte as
    // the scanner's Qt writes the same description, whatever its texts and
    // numbers, every field walked.
    void plainJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("number");
        // clang-format off
        QTest::newRow("plain") << QByteArray("Gain") << qint64(2);
        QTest::newRow("quote and backslash, negative") << QByteArray("say \"hi\" \\ there") << qint64(-1);
        QTest::newRow("control characters, 32-bit least")
            << QByteArray("\b\f\n\r\t\x01\x1f\x7f end") << qint64(INT32_MIN);
        QTest::newRow("beyond ASCII, past 32 bits")
            << QByteArray("R\xc3\xa9verb \xe2\x80\xa8 \xf0\x9f\x8e\xb9") << (qint64(1) << 40);
        QTest::newRow("a mark first, 2^53") << QByteArray("\xef\xbb\xbfx") << (qint64(1) << 53);
        QTest::newRow("past 2^53") << QByteArray("x") << (qint64(1) << 53) + 2;
        QTest::newRow("the largest") << QByteArray("x") << std::numeric_limits<qint64>::max();
        QTest::newRow("the least") << QByteArray("x") << std::numeric_limits<qint64>::min();
        QTest::newRow("an odd one far out") << QByteArray("x") << qint64(-123456789012345678);
        // clang-format on
    }

    void plainJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, number);
        PlainPlugin every;
        bool flag = false;
        for (const PlainField &field : kPlainFields) {
            if (field.type == PlainField::Type::Text)
                every.*field.text = text.toStdString() + field.key;
            else if (field.type == PlainField::Type::Number)
                every.*field.number = number;
            else
                every.*field.flag = (flag = !flag);
        }
        PlainPlugin bare;
        bare.format = "vst2";
        PlainFileDescription plain;
        plain.plugins = {every, bare, PlainPlugin()};
        plain.cause = text.toStdString();
        plain.note = "note";
        plain.unloadable = text.toStdString();
        FileDescription mapped;
        takePlainDescription(plain, &mapped);
        QCOMPARE(QByteArray::fromStdString(descriptionToJson(plain)), fileDescriptionToBytes(mapped));
        QCOMPARE(QByteArray::fromStdString(descriptionToJson(PlainFileDescription())),
                 fileDescriptionToBytes(FileDescription()));
    }

    // What every describer does before loading: nothing there, the kind
    // wanted, or something else with the format's own cause.
    void checkPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("outcome");

        const QString fifo = m_dir.filePath(QStringLiteral("fifo.so"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString plugin = testPluginPath(QStringLiteral("good_effect"));
        // clang-format off
        QTest::newRow("a library") << plugin << false << int(OutcomeOk);
        QTest::newRow("a library, a bundle wanted") << plugin << true << int(OutcomeNoName);
        QTest::newRow("a folder, a library wanted") << m_dir.path() << false << int(OutcomeNoName);
        QTest::newRow("a bundle") << m_dir.path() << true << int(OutcomeOk);
        QTest::newRow("a FIFO, never opened") << fifo << false << int(OutcomeNoName);
        QTest::newRow("nothing there") << m_dir.filePath(QStringLiteral("none.so")) << false << int(OutcomeNotFound);
        // clang-format on
    }

    void checkPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, folder);
        QFETCH(int, outcome);
        FileDescription description;
        const QString otherwise = QStringLiteral("not what the format loads");
        QCOMPARE(::checkPath(path, folder ? PathKind::Folder : PathKind::File, otherwise, &description), outcome);
        QCOMPARE(description.cause, outcome == OutcomeNoName ? otherwise : QString());
    }

    // One loader for every describer: by absolute path, the loader's own
    // words when it fails, unloaded with the object.
    void loadedLibrary_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("error"); // its start

        const QString plugin = testPluginPath(QStringLiteral("good_effect"));
        const QString text = m_dir.filePath(QStringLiteral("text.so"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0);
        file.close();
        // clang-format off
        QTest::newRow("a plug-in") << plugin << true << QString();
        // A bare name is the file here, never a namesake on the loader's search path.
        QTest::newRow("a plug-in by its bare name") << QFileInfo(plugin).fileName() << true << QString();
        QTest::newRow("text") << text << false << text + QStringLiteral(": ");
        QTest::newRow("nothing there") << m_dir.filePath(QStringLiteral("none.so")) << false << m_dir.filePath(QStringLiteral("none.so"));
        // clang-format on
    }

    void loadedLibrary()
    {
        QFETCH(QString, path);
        QFETCH(bool, loads);
        QFETCH(QString, error);
        QFile::remove(m_traceFile);
        const QString here = QDir::currentPath();
        if (!path.contains(QLatin1Char('/')))
            QDir::setCurrent(QFileInfo(testPluginPath(QStringLiteral("good_effect"))).path());
        {
            const LoadedLibrary library(path);
            QDir::setCurrent(here);
            QCOMPARE(library.isLoaded(), loads);
            QVERIFY2(library.error().startsWith(error), qPrintable(library.error()));
            QCOMPARE(library.symbol("VSTPluginMain") != nullptr, loads);
            QVERIFY(!library.symbol("no_such_symbol"));
        }
        // The test plug-in traces its destructors: they ran at the end of the scope.
        QCOMPARE(takeTrace(), loads ? QStringLiteral("unload") : QString());
    }

    void settingsKey_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");

        // Expected digests computed independently over the serialised bytes.
        QTest::newRow("abc") << "abc" << "17fff0e3ac8783c4c9256d2071b90f8d10093a25";
        QTest::newRow("empty") << "" << "9069ca78e7450a285173431b3e52c5c25299e473";
        QTest::newRow("backslashes") << "C:\\VST\\Gain.dll" << "0214fcbe82c70ff2905df1e9b022f921b6b4dc22";
        QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9D\x84\x9E")
                                        << "100ff4d7a061ed3bac19c7229ebb230a189dbb01";
        QTest::newRow("mixed") << QString::fromUtf8("Ünïcode \xF0\x9D\x84\x9E gain.so")
                               << "90c51a77172c389db286f88dc71bbc88955b6401";
        // clang-format on
    }

    void settingsKey()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QCOMPARE(settingsKeyForPath(path), key);
    }

    void statusTexts_data()
    {
        // clang-format off
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");

        QTest::newRow("0") << 0 << "OK";
        QTest::newRow("1") << 1 << "Plugin is instrument, not supported in Ombrel";
        QTest::newRow("2") << 2 << "Plugin is banned from being used";
        QTest::newRow("3") << 3 << "Plugin binary file not found";
        QTest::newRow("4") << 4 << "Unspecified failure";
        QTest::newRow("5") << 5 << "Unknown failure state";
        QTest::newRow("6") << 6 << "Error";
        QTest::newRow("7") << 7 << "Unknown failure state";
        QTest::newRow("-1") << -1 << "Unknown failure state";
        // clang-format on
    }

    void statusTexts()
    {
        QFETCH(int, outcome);
        QFETCH(QString, text);
        QCOMPARE(statusText(outcome), text);
    }
};

QTEST_GUILESS_MAIN(ProbeTest)
#include "tst_probe.moc"
