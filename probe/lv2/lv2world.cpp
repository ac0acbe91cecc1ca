/* SPDX-License-Identifier: ISC */
#include "lv2world.h"

#include "contract/installedlayout.h"
#include "probe/untrustedtext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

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

Lv2World::Lv2World(bool loadSeed)
    : m_world(lilv_world_new())
    , m_loadSeed(loadSeed)
{
    OwnedNode no(lilv_new_bool(m_world, false));
    lilv_world_set_option(m_world, LILV_OPTION_DYN_MANIFEST, no.get());
}

Lv2World::~Lv2World()
{
    for (LilvNode *node : m_nodes)
        lilv_node_free(node);
    lilv_world_free(m_world);
}

const LilvNode *Lv2World::uri(const char *uri)
{
    m_nodes.append(lilv_new_uri(m_world, uri));
    return m_nodes.last();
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

// A core specification, and the bundle of its classes loaded in its place.
QString seededCore;
QString coreSeed;
// The seed's classes as lilv reads them, by URI.
QHash<QByteArray, Lv2Class> seedClasses;

const char kPluginClass[] = "http://lv2plug.in/ns/lv2core#Plugin";

QByteArray nodeBytes(const LilvNode *node)
{
    return node ? QByteArray(lilv_node_as_string(node)) : QByteArray();
}

Lv2Class classEntry(const LilvPluginClass *pluginClass)
{
    return Lv2Class{nodeBytes(lilv_plugin_class_get_uri(pluginClass)),
                    nodeBytes(lilv_plugin_class_get_label(pluginClass)),
                    nodeBytes(lilv_plugin_class_get_parent_uri(pluginClass))};
}

QByteArray turtleString(const QString &text)
{
    QByteArray escaped;
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c == '\n' ? QByteArray("\\n") : QByteArray(1, c);
    }
    return '"' + escaped + '"';
}

} // namespace

bool seedCoreSpecification(const QString &folder)
{
    const QString core = coreFolder();
    if (core.isEmpty())
        return false;
    QByteArray classes = "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    {
        Lv2World world;
        world.loadBundle(core);
        const LilvPluginClasses *all = lilv_world_get_plugin_classes(world.world());
        for (LilvIter *i = lilv_plugin_classes_begin(all); !lilv_plugin_classes_is_end(all, i);
             i = lilv_plugin_classes_next(all, i)) {
            const LilvPluginClass *pluginClass = lilv_plugin_classes_get(all, i);
            classes += '<' + QByteArray(lilv_node_as_uri(lilv_plugin_class_get_uri(pluginClass))) + "> a rdfs:Class";
            if (const LilvNode *parent = lilv_plugin_class_get_parent_uri(pluginClass))
                classes += " ; rdfs:subClassOf <" + QByteArray(lilv_node_as_uri(parent)) + '>';
            if (const LilvNode *label = lilv_plugin_class_get_label(pluginClass))
                classes += " ; rdfs:label " + turtleString(QString::fromUtf8(lilv_node_as_string(label)));
            classes += " .\n";
        }
    }
    const QString seed = folder + QStringLiteral("/core.lv2");
    QFile manifest(seed + QStringLiteral("/manifest.ttl"));
    if (!QDir().mkpath(seed) || !manifest.open(QIODevice::WriteOnly) || manifest.write(classes) != classes.size()
        || !manifest.flush())
        return false;
    manifest.close();
    // Its classes as a world that loads it holds them.
    {
        Lv2World world;
        OwnedNode node(
            lilv_new_file_uri(world.world(), nullptr, QFile::encodeName(seed + QLatin1Char('/')).constData()));
        lilv_world_load_bundle(world.world(), node.get());
        lilv_world_load_specifications(world.world());
        lilv_world_load_plugin_classes(world.world());
        const LilvPluginClasses *all = lilv_world_get_plugin_classes(world.world());
        seedClasses.clear();
        for (LilvIter *i = lilv_plugin_classes_begin(all); !lilv_plugin_classes_is_end(all, i);
             i = lilv_plugin_classes_next(all, i)) {
            const Lv2Class entry = classEntry(lilv_plugin_classes_get(all, i));
            seedClasses.insert(entry.uri, entry);
        }
    }
    seededCore = core;
    coreSeed = seed;
    return true;
}

const LilvNode *Lv2World::loadBundle(const QString &folder)
{
    const auto bundleNode = [this](const QString &path) {
        const QByteArray local = QFile::encodeName(path + QLatin1Char('/'));
        m_nodes.append(lilv_new_file_uri(m_world, nullptr, local.constData()));
        return m_nodes.last();
    };
    const LilvNode *bundle = bundleNode(folder);
    lilv_world_load_bundle(m_world, bundle);
    // The class names and their tree are in the core specification; without
    // it a plug-in's class is told by its URI alone. Its seed only names
    // classes, which only a bundle's plug-ins ask for: a bundle without
    // them (a specification's, presets) is read without it. Which of the
    // two is loaded first changes nothing of what the world holds.
    const QString core = coreFolder();
    const bool seeded = !core.isEmpty() && core == seededCore;
    m_byReference = seeded && !m_loadSeed && core != folder;
    if (!core.isEmpty() && core != folder && !m_byReference
        && (!seeded || lilv_plugins_size(lilv_world_get_all_plugins(m_world)) > 0))
        lilv_world_load_bundle(m_world, bundleNode(seeded ? coreSeed : core));
    lilv_world_load_specifications(m_world);
    lilv_world_load_plugin_classes(m_world);
    return bundle;
}

bool Lv2World::findClass(const QByteArray &uri, Lv2Class *found, bool *known)
{
    *known = false;
    const auto seeded = m_byReference ? seedClasses.constFind(uri) : seedClasses.constEnd();
    if (seeded != seedClasses.constEnd()) {
        // The seed's answer stands only where nothing of the bundle could
        // have joined it (a label, a parent of its own for the class).
        OwnedNode node(lilv_new_uri(m_world, uri.constData()));
        if (lilv_world_ask(m_world, node.get(), nullptr, nullptr))
            return false;
        *found = *seeded;
        *known = true;
        return true;
    }
    OwnedNode node(lilv_new_uri(m_world, uri.constData()));
    if (const LilvPluginClass *pluginClass
        = lilv_plugin_classes_get_by_uri(lilv_world_get_plugin_classes(m_world), node.get())) {
        *found = classEntry(pluginClass);
        *known = true;
    }
    return true;
}

bool Lv2World::classOf(const LilvPlugin *plugin, Lv2Class *found)
{
    QList<QByteArray> types;
    LilvNodes *values = lilv_plugin_get_value(plugin, uri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
    for (LilvIter *i = lilv_nodes_begin(values); !lilv_nodes_is_end(values, i); i = lilv_nodes_next(values, i)) {
        const LilvNode *type = lilv_nodes_get(values, i);
        if (lilv_node_is_uri(type))
            types << QByteArray(lilv_node_as_uri(type));
    }
    lilv_nodes_free(values);
    // lilv's store orders a subject's objects by their text (strcmp).
    std::sort(types.begin(), types.end());
    for (const QByteArray &type : types) {
        if (type == kPluginClass)
            continue;
        bool known = false;
        if (!findClass(type, found, &known))
            return false;
        if (known)
            return true;
    }
    // lilv's own class for a plug-in of no other.
    *found = Lv2Class{kPluginClass, "Plugin", {}};
    return true;
}

QString nodeText(const LilvNode *node)
{
    return node ? untrustedText(lilv_node_as_string(node)) : QString();
}
