#pragma once

#include "lv2world.h"

#include <QSet>
#include <QString>

#include <memory>

// The world each bundle of a process is described in, holding the core
// specification and that bundle alone. The core is parsed once per process:
// a bundle is loaded into a kept world, described and unloaded again. lilv
// (0.24) forgets a bundle's triples and plug-ins then, but not all of it:
// the data of a specification it declared stays, and so do plug-in classes
// it added; a plug-in URI loaded again is revived with its first bundle's
// manifest missing from its data files. And a kept world made its classes
// from the core alone, where a world made with the bundle may take a label
// the bundle gives a core class. So a bundle that declares a specification,
// adds or restates a class or names a plug-in URI the kept world has seen
// is described in a world of its own, as every bundle was before, and the
// kept world is made anew for the next bundle.
class Lv2KeptWorld
{
public:
    // A world holding the core specification and the bundle at `folder`
    // (absolute), and in *bundle the bundle's node; valid until close().
    Lv2World &open(const QString &folder, const LilvNode **bundle);
    // Done with the bundle open() loaded.
    void close();

    // The one kept world of this process.
    static Lv2KeptWorld &instance();

private:
    // Whether the kept world, with `bundle` loaded, holds nothing but the
    // core and that bundle's own data, and will hold only the core again
    // once it is unloaded; records the bundle's plug-ins as seen.
    bool plain(const QString &folder, const LilvNode *bundle);

    std::unique_ptr<Lv2World> m_kept;
    std::unique_ptr<Lv2World> m_own; // the world of a bundle that is not plain
    const LilvNode *m_bundle = nullptr;
    QString m_core; // the core's folder, empty when there is none
    int m_specifications = 0; // as the core alone left them
    unsigned m_classes = 0;
    QSet<QString> m_seen; // URIs of the plug-ins the kept world has loaded
};
