/* SPDX-License-Identifier: ISC */
// Where we take MusE to look for plug-ins, and which files its walk finds:
// the folders it walks decide which files it scans again when our caches
// leave one out, so each rule is a row here.

#include "launcher/hosts/muse/museplaces.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace ombrel;

class TestMusePlaces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folders_data()
    {
        QTest::addColumn<QStringList>("variables"); // NAME=value
        QTest::addColumn<QByteArray>("config");     // MusE-seq.cfg, empty: none
        QTest::addColumn<QStringList>("ladspa");
        QTest::addColumn<QStringList>("vst");
        const QStringList vstDefaults{"/h/vst",
                                      "/h/lxvst",
                                      "/h/.vst",
                                      "/h/.lxvst",
                                      "/usr/local/lib64/vst",
                                      "/usr/local/lib64/lxvst",
                                      "/usr/local/lib/vst",
                                      "/usr/local/lib/lxvst",
                                      "/usr/lib64/vst",
                                      "/usr/lib64/lxvst",
                                      "/usr/lib/vst",
                                      "/usr/lib/lxvst"};
        QTest::newRow("defaults")
            << QStringList() << QByteArray()
            << QStringList{"/usr/lib/muse/plugins", "/h/ladspa",         "/h/.ladspa",     "/usr/local/lib64/ladspa",
                           "/usr/local/lib/ladspa", "/usr/lib64/ladspa", "/usr/lib/ladspa"}
            << vstDefaults;
        QTest::newRow("variables, LXVST_PATH before VST_PATH")
            << QStringList{"LADSPA_PATH=/a:/b", "LXVST_PATH=/l", "VST_PATH=/v"} << QByteArray()
            << QStringList{"/usr/lib/muse/plugins", "/a", "/b"} << QStringList{"/l"};
        QTest::newRow("VST_PATH alone")
            << QStringList{"VST_PATH=/v:/w"} << QByteArray()
            << QStringList{"/usr/lib/muse/plugins", "/h/ladspa",         "/h/.ladspa",     "/usr/local/lib64/ladspa",
                           "/usr/local/lib/ladspa", "/usr/lib64/ladspa", "/usr/lib/ladspa"}
            << QStringList{"/v", "/w"};
        QTest::newRow("its configuration before the variables")
            << QStringList{"LADSPA_PATH=/a", "LXVST_PATH=/l"}
            << QByteArray("<?xml version=\"1.0\"?>\n<muse version=\"3.3\">\n  <configuration>\n"
                          "    <pluginLadspaPathList>/c:/d</pluginLadspaPathList>\n"
                          "    <pluginLinuxVstPathList>/x</pluginLinuxVstPathList>\n"
                          "  </configuration>\n</muse>\n")
            << QStringList{"/usr/lib/muse/plugins", "/c", "/d"} << QStringList{"/x"};
        QTest::newRow("a configuration that is not XML is passed over")
            << QStringList{"LXVST_PATH=/l"} << QByteArray("<muse><pluginLinuxVstPathList>/x")
            << QStringList{"/usr/lib/muse/plugins", "/h/ladspa",         "/h/.ladspa",     "/usr/local/lib64/ladspa",
                           "/usr/local/lib/ladspa", "/usr/lib64/ladspa", "/usr/lib/ladspa"}
            << QStringList{"/l"};
    }

    void folders()
    {
        QFETCH(QStringList, variables);
        QFETCH(QByteArray, config);
        QFETCH(QStringList, ladspa);
        QFETCH(QStringList, vst);
        QTemporaryDir configHome;
        QVERIFY(configHome.isValid());
        if (!config.isEmpty()) {
            QVERIFY(QDir().mkpath(configHome.filePath("MusE/MusE")));
            QFile file(configHome.filePath("MusE/MusE/MusE-seq.cfg"));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(config) == config.size());
        }
        QProcessEnvironment environment;
        environment.insert("HOME", "/h");
        environment.insert("XDG_CONFIG_HOME", configHome.path());
        for (const QString &variable : variables)
            environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        const MusePlaces places = musePlaces(environment);
        QCOMPARE(places.folder, QStringLiteral("/h/.cache/MusE/MusE/scanner"));
        QCOMPARE(places.ladspaFolders, ladspa);
        QCOMPARE(places.vstFolders, vst);
        QCOMPARE(places.messFolders.constLast(), QStringLiteral("/usr/lib/muse/synthi"));
    }

    // Every *.so ten levels deep, each once, links to folders followed.
    void walk()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString deep = dir.filePath("a");
        for (int level = 1; level <= 12; ++level) {
            QVERIFY(QDir().mkpath(deep));
            QFile file(deep + QStringLiteral("/level%1.so").arg(level));
            QVERIFY(file.open(QIODevice::WriteOnly));
            deep += QStringLiteral("/d");
        }
        QFile other(dir.filePath("a/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("b")));
        MusePlaces places;
        places.ladspaFolders = QStringList{dir.filePath("a"), dir.filePath("a")};
        places.vstFolders = QStringList{dir.filePath("b"), dir.filePath("missing")};
        const QStringList files = museWalk(places);
        // a/level1.so is level 0 of the walk, a/d/.../level11.so level 10, the
        // last it looks at; level12.so is past it.
        QCOMPARE(files.size(), 22);
        QCOMPARE(files.constFirst(), dir.filePath("a/level1.so"));
        QVERIFY(files.contains(dir.filePath("b/level1.so")));
        QCOMPARE(int(files.count(dir.filePath("a/level1.so"))), 1);
    }
};

QTEST_GUILESS_MAIN(TestMusePlaces)
#include "tst_museplaces.moc"
