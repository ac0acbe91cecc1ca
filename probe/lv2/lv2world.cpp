#include "lv2world.h"

#include "contract/installedlayout.h"
#include "probe/untrustedtext.h"

#include <QDir>
#include <QFileInfo>

QStringList lv2Folders()
{
    const QByteArray path = qgetenv("LV2_PATH");
    if (!path.isEmpty())
        return QString::fromLocal8Bit(path).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // lilv's own order on Debian, its multiarch folder included.
    QStringList folders{QDir::homePath() + QStringLiteral("/.lv2")};
    if (*ombrel::layout::kLibraryArchitecture)
        folders << QStringLiteral("/usr/lib/%1/lv2").arg(QLatin1String(ombrel::layout::kLibraryArchitecture));
    return folders + QStringList{QStringLiteral("/usr/lib/lv2"), QStringLiteral("/usr/local/lib/lv2")};
}

Lv2World::Lv2World()
    : m_world(lilv_world_new())
{
    OwnedNode no(lilv_new_bool(m_world, false));
    lilv_world_set_option(m_world, LILV_OPTION_DYN_MANIFEST, no.get());
}

Lv2World::~Lv2World()
{
    for (LilvNode *node : std::as_const(m_uris))
        lilv_node_free(node);
    for (LilvNode *node : std::as_const(m_bundles))
        lilv_node_free(node);
    lilv_world_free(m_world);
}

const LilvNode *Lv2World::uri(const char *uri)
{
    LilvNode *&node = m_uris[QByteArray(uri)];
    if (!node)
        node = lilv_new_uri(m_world, uri);
    return node;
}

namespace {

QString coreFolder()
{
    for (const QString &lv2 : lv2Folders()) {
        const QFileInfo core(lv2 + QStringLiteral("/core.lv2"));
        if (core.isDir())
            return core.absoluteFilePath();
    }
    return QString();
}

} // namespace

const LilvNode *Lv2World::bundleNode(const QString &folder)
{
    const QByteArray local = QFile::encodeName(folder + QLatin1Char('/'));
    m_bundles.append(lilv_new_file_uri(m_world, nullptr, local.constData()));
    return m_bundles.last();
}

const LilvNode *Lv2World::loadBundle(const QString &folder)
{
    const LilvNode *bundle = bundleNode(folder);
    // The class names and their tree are in the core specification; without
    // it a plug-in's class is told by its URI alone. The classes are made
    // once both are in: a label the bundle gives a core class may be chosen.
    const QString core = coreFolder();
    if (!core.isEmpty() && core != folder)
        lilv_world_load_bundle(m_world, bundleNode(core));
    lilv_world_load_bundle(m_world, bundle);
    lilv_world_load_specifications(m_world);
    lilv_world_load_plugin_classes(m_world);
    return bundle;
}

QString Lv2World::loadCore()
{
    const QString core = coreFolder();
    if (!core.isEmpty())
        addBundle(core);
    return core;
}

const LilvNode *Lv2World::addBundle(const QString &folder)
{
    const LilvNode *bundle = bundleNode(folder);
    lilv_world_load_bundle(m_world, bundle);
    lilv_world_load_specifications(m_world);
    lilv_world_load_plugin_classes(m_world);
    return bundle;
}

void Lv2World::unloadBundle(const LilvNode *bundle)
{
    lilv_world_unload_bundle(m_world, bundle);
    for (int i = 0; i < m_bundles.size(); ++i) {
        if (m_bundles.at(i) == bundle)
            lilv_node_free(m_bundles.takeAt(i));
    }
}

QString nodeText(const LilvNode *node)
{
    return node ? untrustedText(lilv_node_as_string(node)) : QString();
}
