/* SPDX-License-Identifier: ISC */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ombrel {

// Where an Ardour reads its plug-in caches and searches for plug-ins, as
// Ardour 7 to 9 do it (checked against Debian 12's Ardour 7.3): one per
// major version, each with folders of its own.

// An Ardour's word size: a 64-bit Ardour loads only 64-bit plug-ins and
// names its files "x64", a 32-bit one "x86".
enum class ArdourBits { X64, X86 };

struct ArdourPlaces
{
    int major = 7;
    ArdourBits bits = ArdourBits::X64;
    QString folder;                                 // its cache folder, ${XDG_CACHE_HOME:-~/.cache}/ardour<major>
    QStringList vst2Folders;                        // searched for VST 2 plug-ins, in its order
    QStringList vst3Folders;                        // searched for VST 3 bundles
    QString vst2CacheSuffix() const;                // "-x64.v2i"
    QString archName() const;                       // the VST 2 cache's arch: the machine's, as uname -m says it
    QString vst3Binaries() const;                   // the bundle folder its modules are in: "x86_64-linux"
    QString blacklist(const QString &format) const; // the file in `folder`: "vst2_x64_blacklist.txt"
};

// Ardour's built-in VST 2 folders, used where its configuration names none
// and LXVST_PATH is unset (it has no ~/.vst: musicians add it).
QStringList ardourBuiltInVst2Folders();

// The value of an option of Ardour's configuration file
// (<Ardour><Config><Option name=".." value=".."/>); false where the file
// does not set it or cannot be read as Ardour's.
bool ardourOption(const QByteArray &config, const QString &name, QString *value);

// The folders an Ardour whose configuration is `config` (empty: it has
// none yet) searches, with `lxvstPath` the value of LXVST_PATH (null when
// unset) and `home` the user's home: for VST 2, the configuration's
// plugin-path-lxvst, else LXVST_PATH, else the built-in list (what Ardour
// itself sets at its first start); for VST 3, ~/.vst3, /usr/local/lib/vst3
// and /usr/lib/vst3, then the configuration's plugin-path-vst3.
void ardourFolders(const QByteArray &config, const QString &lxvstPath, const QString &home, ArdourPlaces *places);

// Every Ardour to serve: Ardour 7, whose cache folder is made where it is
// missing, and each later major whose cache folder exists; each with the
// folders of its own configuration (${XDG_CONFIG_HOME:-~/.config}/ardour<major>/config)
// and the word size of its installed library (64-bit where none is found
// on a 64-bit build of ours). A configuration that is there and cannot be
// read (not a file: a FIFO would block every run) is taken as none, and
// *problems says so.
QList<ArdourPlaces> ardourPlaces(QStringList *problems);

// The cache folder of every Ardour major that has one (ardour<N> in the
// user's cache folder), existing or not for 7.
QStringList ardourCacheFolders();

} // namespace ombrel
