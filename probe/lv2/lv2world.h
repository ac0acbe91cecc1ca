/* SPDX-License-Identifier: ISC */
#pragma once

#include <lilv/lilv.h>

#include <QString>
#include <QStringList>

// The LV2 folders of this machine: LV2_PATH, else the usual ones.
QStringList lv2Folders();

// For a process that reads many bundles: writes the plug-in classes of the
// core specification (each class's URI, parent and label, which is all a
// description takes from it) as a bundle of its own in `folder`, which
// every later world loads in place of the core: a tenth of its Turtle,
// parsed in a third of the time. False, and the core used as before, when
// it cannot be written.
bool seedCoreSpecification(const QString &folder);

// A plug-in class as lilv holds it: URI, label, parent's URI (empty: none).
struct Lv2Class
{
    QByteArray uri;
    QByteArray label;
    QByteArray parent;
};

// A lilv world that holds one bundle and the core specification, freed with
// the object. No dynamic manifest is run: that would load the bundle's code.
//
// Where the core's classes were seeded (seedCoreSpecification()), the
// world loads them only by reference: the seed's classes are looked up in
// the pass's own table, as lilv would find them in a world that loaded the
// seed, unless the bundle says anything of one of them; then the caller
// reads the bundle again in a world made with `loadSeed`.
class Lv2World
{
public:
    explicit Lv2World(bool loadSeed = false);
    ~Lv2World();
    Lv2World(const Lv2World &) = delete;
    Lv2World &operator=(const Lv2World &) = delete;

    // Loads the bundle at `folder` (absolute) and the core specification;
    // returns the bundle's URI node, owned by the world.
    const LilvNode *loadBundle(const QString &folder);

    LilvWorld *world() const { return m_world; }
    // A URI node kept for the world's lifetime.
    const LilvNode *uri(const char *uri);

    // Whether the seed's classes are looked up by classOf() and findClass()
    // rather than held by lilv (then lilv_plugin_get_class() is asked).
    bool classesByReference() const { return m_byReference; }

    // The class lilv_plugin_get_class() gives the plug-in in a world that
    // loaded the seed: the first of its URI types (in lilv's order, that of
    // their text) other than lv2:Plugin that is a class, else lv2:Plugin.
    // False when the bundle speaks of a seeded class it asks about.
    bool classOf(const LilvPlugin *plugin, Lv2Class *found);
    // The class of that URI, as lilv_plugin_classes_get_by_uri() finds it
    // there; *known false for none. False as classOf().
    bool findClass(const QByteArray &uri, Lv2Class *found, bool *known);

private:
    LilvWorld *m_world;
    QList<LilvNode *> m_nodes;
    bool m_loadSeed;
    bool m_byReference = false;
};

// A node a lilv call returned, freed at the end of the scope.
class OwnedNode
{
public:
    explicit OwnedNode(LilvNode *node)
        : m_node(node)
    {
    }
    ~OwnedNode() { lilv_node_free(m_node); }
    OwnedNode(const OwnedNode &) = delete;
    OwnedNode &operator=(const OwnedNode &) = delete;
    const LilvNode *get() const { return m_node; }

private:
    LilvNode *m_node;
};

// A node's text within bounds, empty for none (the data is untrusted).
QString nodeText(const LilvNode *node);
