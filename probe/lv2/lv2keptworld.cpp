#include "lv2keptworld.h"

#include "turtlecheck.h"

namespace {

int specificationCount(Lv2World &world)
{
    LilvNodes *found = lilv_world_find_nodes(world.world(), nullptr,
                                             world.uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                                             world.uri("http://lv2plug.in/ns/lv2core#Specification"));
    const int count = found ? int(lilv_nodes_size(found)) : 0;
    lilv_nodes_free(found);
    return count;
}

unsigned classCount(Lv2World &world)
{
    return lilv_plugin_classes_size(lilv_world_get_plugin_classes(world.world()));
}

// Whether the bundle's manifest says something of one of the world's
// plug-in classes: a world made with the bundle may take a class's label or
// parent from it, where the kept world made its classes before. (lilv's own
// queries cannot tell: they answer one label of several.)
bool restatesClass(Lv2World &world, const QString &folder)
{
    const QSet<QString> subjects = turtleSubjects(folder + QStringLiteral("/manifest.ttl"));
    const LilvPluginClasses *classes = lilv_world_get_plugin_classes(world.world());
    for (LilvIter *i = lilv_plugin_classes_begin(classes); !lilv_plugin_classes_is_end(classes, i);
         i = lilv_plugin_classes_next(classes, i)) {
        const LilvNode *uri = lilv_plugin_class_get_uri(lilv_plugin_classes_get(classes, i));
        if (subjects.contains(QString::fromUtf8(lilv_node_as_uri(uri))))
            return true;
    }
    return false;
}

} // namespace

Lv2KeptWorld &Lv2KeptWorld::instance()
{
    static Lv2KeptWorld kept;
    return kept;
}

Lv2World &Lv2KeptWorld::open(const QString &folder, const LilvNode **bundle)
{
    close();
    if (!m_kept) {
        m_kept = std::make_unique<Lv2World>();
        m_core = m_kept->loadCore();
        m_specifications = specificationCount(*m_kept);
        m_classes = classCount(*m_kept);
        m_seen.clear();
    }
    // The core bundle itself is read on a world without a second copy of it.
    if (!m_core.isEmpty() && folder != m_core) {
        m_bundle = m_kept->addBundle(folder);
        if (plain(folder, m_bundle)) {
            *bundle = m_bundle;
            return *m_kept;
        }
        m_bundle = nullptr;
        m_kept.reset();
    }
    m_own = std::make_unique<Lv2World>();
    *bundle = m_own->loadBundle(folder);
    return *m_own;
}

void Lv2KeptWorld::close()
{
    m_own.reset();
    if (m_kept && m_bundle)
        m_kept->unloadBundle(m_bundle);
    m_bundle = nullptr;
}

bool Lv2KeptWorld::plain(const QString &folder, const LilvNode *bundle)
{
    if (specificationCount(*m_kept) != m_specifications || classCount(*m_kept) != m_classes
        || restatesClass(*m_kept, folder))
        return false;
    const LilvPlugins *plugins = lilv_world_get_all_plugins(m_kept->world());
    QStringList uris;
    for (LilvIter *i = lilv_plugins_begin(plugins); !lilv_plugins_is_end(plugins, i);
         i = lilv_plugins_next(plugins, i)) {
        const LilvPlugin *plugin = lilv_plugins_get(plugins, i);
        const QString uri = QString::fromUtf8(lilv_node_as_string(lilv_plugin_get_uri(plugin)));
        if (m_seen.contains(uri) || !lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), bundle))
            return false;
        uris << uri;
    }
    for (const QString &uri : std::as_const(uris))
        m_seen.insert(uri);
    return true;
}
