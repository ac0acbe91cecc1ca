/* SPDX-License-Identifier: ISC */
#include "lv2describer.h"

#include "lv2plugin.h"
#include "lv2world.h"
#include "turtlecheck.h"

#include "contract/outcome.h"
#include "probe/pathcheck.h"

#include <QFileInfo>

// No code of the bundle runs, so nothing can end the process after the
// read: `read` is not needed.
int describeLv2(const QString &path, FileDescription *description, const DescriptionRead &)
{
    const int found
        = checkPath(path, PathKind::Folder,
                    QStringLiteral("not a folder: an LV2 bundle is a folder with a manifest.ttl"), description);
    if (found != OutcomeOk)
        return found;
    const QFileInfo bundle(path);
    if (!QFileInfo(path + QStringLiteral("/manifest.ttl")).isFile()) {
        description->cause = QStringLiteral("no manifest.ttl in the bundle");
        return OutcomeNoName;
    }

    QStringList defects;
    // Read with the core's classes by reference where a pass seeded them;
    // a bundle that speaks of one of them is read again with them loaded.
    bool needsSeed = false;
    for (const bool loadSeed : {false, true}) {
        Lv2World world(loadSeed);
        const LilvNode *bundleUri = world.loadBundle(bundle.absoluteFilePath());
        const LilvPlugins *plugins = lilv_world_get_all_plugins(world.world());
        defects.clear();
        description->plugins.clear();
        qint64 index = 0;
        for (LilvIter *i = lilv_plugins_begin(plugins); !lilv_plugins_is_end(plugins, i) && !needsSeed;
             i = lilv_plugins_next(plugins, i)) {
            const LilvPlugin *plugin = lilv_plugins_get(plugins, i);
            // The core specification holds no plug-ins, but a world may hold
            // what lilv was told of elsewhere; only this bundle's count.
            if (!lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), bundleUri))
                continue;
            const QString uri = nodeText(lilv_plugin_get_uri(plugin));
            const QString defect = lv2Defect(plugin);
            if (!defect.isEmpty()) {
                defects << uri + QStringLiteral(": ") + defect;
                continue;
            }
            PluginDescription found = lv2Description(world, plugin, &needsSeed);
            found.bundle = path;
            found.index = index++;
            description->plugins.append(found);
        }
        if (!needsSeed)
            break;
        needsSeed = false;
    }
    if (description->plugins.isEmpty()) {
        if (!defects.isEmpty()) {
            description->cause = defects.join(QStringLiteral("; "));
        } else {
            const QString manifest = path + QStringLiteral("/manifest.ttl");
            bool read = false;
            const QStringList types = turtleTypes(manifest, &read);
            const QString error = read ? QString() : turtleError(manifest);
            const auto holds = [&types](const char *uri) { return types.contains(QLatin1String(uri)); };
            if (!error.isEmpty()) {
                description->cause = QStringLiteral("not valid Turtle: ") + error;
            } else if (holds("http://lv2plug.in/ns/ext/dynmanifest#DynManifest")) {
                // Its plug-ins are listed by code, which a scan never runs.
                description->cause = QStringLiteral("a dynamic manifest, whose code is not run");
            } else if (holds("http://lv2plug.in/ns/lv2core#Specification")
                       // Vocabulary data specifications use (Debian's schemas.lv2: OWL, RDF, DOAP).
                       || holds("http://www.w3.org/2002/07/owl#Ontology")) {
                description->cause = QStringLiteral("no LV2 plug-in: the bundle holds specifications");
                description->specificationsOnly = true;
            } else if (holds("http://lv2plug.in/ns/ext/presets#Preset")) {
                description->cause = QStringLiteral("no LV2 plug-in: the bundle holds presets");
            } else {
                description->cause = QStringLiteral("no LV2 plug-in in the bundle");
            }
        }
        return OutcomeNoName;
    }
    if (!defects.isEmpty())
        description->note = QStringLiteral("left out: ") + defects.join(QStringLiteral("; "));
    return OutcomeOk;
}
