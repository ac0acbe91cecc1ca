#pragma once

#include <lilv/lilv.h>

#include <QHash>
#include <QString>
#include <QStringList>

// The LV2 folders of this machine: LV2_PATH, else the usual ones.
QStringList lv2Folders();

// A lilv world that holds the core specification and bundles, freed with
// the object. No dynamic manifest is run: that would load the bundle's code.
class Lv2World
{
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World &) = delete;
    Lv2World &operator=(const Lv2World &) = delete;

    // Loads the bundle at `folder` (absolute) and the core specification
    // from the first of lv2Folders() that has it, then the specifications
    // and plug-in classes they declare; returns the bundle's URI node.
    const LilvNode *loadBundle(const QString &folder);
    // Loads the core specification alone, as loadBundle() does; returns its
    // folder, empty for none.
    QString loadCore();
    // Loads one more bundle (absolute), as loadBundle() does; returns its
    // URI node, owned by the world until unloadBundle().
    const LilvNode *addBundle(const QString &folder);
    // Forgets what addBundle() loaded, as far as lilv does (lv2keptworld.h).
    void unloadBundle(const LilvNode *bundle);

    LilvWorld *world() const { return m_world; }
    // A URI node kept for the world's lifetime.
    const LilvNode *uri(const char *uri);

private:
    const LilvNode *bundleNode(const QString &folder);

    LilvWorld *m_world;
    QHash<QByteArray, LilvNode *> m_uris;
    QList<LilvNode *> m_bundles;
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
