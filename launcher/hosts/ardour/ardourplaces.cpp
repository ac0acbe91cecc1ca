/* SPDX-License-Identifier: ISC */
#include "launcher/hosts/ardour/ardourplaces.h"

#include "launcher/cache/atomicfile.h"
#include "launcher/files/binaryformat.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>
#include <sys/utsname.h>

namespace ombrel {

namespace {

constexpr int kFirstMajor = 7;

QString bitsName(ArdourBits bits)
{
    return bits == ArdourBits::X64 ? QStringLiteral("x64") : QStringLiteral("x86");
}

// Its search paths are ':'-separated; a "~/" is the home.
QStringList pathList(const QString &value, const QString &home)
{
    QStringList folders;
    for (QString folder : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
            folder = home + folder.mid(1);
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

// The word size of the Ardour installed for that major: its library's.
ArdourBits installedBits(int major)
{
    for (const QString &folder : {QStringLiteral("/usr/lib/ardour%1"), QStringLiteral("/usr/local/lib/ardour%1")}) {
        const BinaryFormat format = readBinaryFormat(folder.arg(major) + QStringLiteral("/libardour.so"));
        if (format.container == Container::Elf && !format.architectures.isEmpty())
            return format.architectures.constFirst().bits == 32 ? ArdourBits::X86 : ArdourBits::X64;
    }
    return sizeof(void *) == 4 ? ArdourBits::X86 : ArdourBits::X64;
}

} // namespace

QString ArdourPlaces::vst2CacheSuffix() const
{
    return QStringLiteral("-%1.v2i").arg(bitsName(bits));
}

QString ArdourPlaces::archName() const
{
    struct utsname system = {};
    return ::uname(&system) == 0 ? QString::fromLatin1(system.machine) : QString();
}

QString ArdourPlaces::vst3Binaries() const
{
    return bits == ArdourBits::X64 ? QStringLiteral("x86_64-linux") : QStringLiteral("i386-linux");
}

QString ArdourPlaces::blacklist(const QString &format) const
{
    return QStringLiteral("%1_%2_blacklist.txt").arg(format, bitsName(bits));
}

QStringList ardourBuiltInVst2Folders()
{
    return {QStringLiteral("/usr/local/lib64/lxvst"),
            QStringLiteral("/usr/local/lib/lxvst"),
            QStringLiteral("/usr/lib64/lxvst"),
            QStringLiteral("/usr/lib/lxvst"),
            QStringLiteral("/usr/local/lib64/linux_vst"),
            QStringLiteral("/usr/local/lib/linux_vst"),
            QStringLiteral("/usr/lib64/linux_vst"),
            QStringLiteral("/usr/lib/linux_vst"),
            QStringLiteral("/usr/lib/vst"),
            QStringLiteral("/usr/local/lib/vst")};
}

bool ardourOption(const QByteArray &config, const QString &name, QString *value)
{
    QXmlStreamReader xml(config);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Ardour"))
        return false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Config")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Option") && xml.attributes().value(QLatin1String("name")) == name) {
                *value = xml.attributes().value(QLatin1String("value")).toString();
                return true;
            }
            xml.skipCurrentElement();
        }
    }
    return false;
}

void ardourFolders(const QByteArray &config, const QString &lxvstPath, const QString &home, ArdourPlaces *places)
{
    QString value;
    if (ardourOption(config, QStringLiteral("plugin-path-lxvst"), &value))
        places->vst2Folders = pathList(value, home);
    else if (!lxvstPath.isNull())
        places->vst2Folders = pathList(lxvstPath, home);
    else
        places->vst2Folders = ardourBuiltInVst2Folders();
    places->vst3Folders = QStringList{home + QStringLiteral("/.vst3"), QStringLiteral("/usr/local/lib/vst3"),
                                      QStringLiteral("/usr/lib/vst3")};
    if (ardourOption(config, QStringLiteral("plugin-path-vst3"), &value)) {
        for (const QString &folder : pathList(value, home)) {
            if (!places->vst3Folders.contains(folder))
                places->vst3Folders << folder;
        }
    }
}

QStringList ardourCacheFolders()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QList<int> majors{kFirstMajor};
    static const QRegularExpression name(QStringLiteral("^ardour([0-9]{1,3})$"));
    for (const QString &entry : QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(entry);
        if (match.hasMatch() && match.captured(1).toInt() > kFirstMajor)
            majors << match.captured(1).toInt();
    }
    std::sort(majors.begin(), majors.end());
    QStringList folders;
    for (int major : majors)
        folders << cache + QStringLiteral("/ardour%1").arg(major);
    return folders;
}

QList<ArdourPlaces> ardourPlaces(QStringList *problems)
{
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString home = QDir::homePath();
    const QString lxvstPath = qEnvironmentVariableIsSet("LXVST_PATH") ? qEnvironmentVariable("LXVST_PATH") : QString();
    QList<ArdourPlaces> all;
    for (const QString &folder : ardourCacheFolders()) {
        ArdourPlaces places;
        places.folder = folder;
        places.major = folder.mid(folder.lastIndexOf(QLatin1String("ardour")) + 6).toInt();
        places.bits = installedBits(places.major);
        const QString file = configHome + QStringLiteral("/ardour%1/config").arg(places.major);
        QByteArray config;
        QString error;
        // A configuration that cannot be read is as none: Ardour's defaults.
        if (readRegularFile(file, &config, &error) == FileRead::Failed)
            *problems << QStringLiteral("cannot read Ardour's configuration %1 (%2): its folders are taken "
                                        "as Ardour's defaults")
                             .arg(file, error);
        ardourFolders(config, lxvstPath, home, &places);
        all << places;
    }
    return all;
}

} // namespace ombrel
