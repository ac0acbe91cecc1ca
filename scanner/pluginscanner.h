/* SPDX-License-Identifier: ISC */
#pragma once

#include "contract/plugininfo.h"

#include <QString>

class ResultStore;

// Examines one plug-in per process. Stateless: every call stands alone.
class PluginScanner
{
public:
    // Checks the path, probes the plug-in and stores what it found.
    // Returns the outcome code (see contract/outcome.h): 0 when a record was stored,
    // 3 when nothing exists at the path, 5 when the probe found no name,
    // 6 when the record could not be written to the store. A plug-in that
    // calls exit() or quick_exit() ends the process with 4 (pluginexitguard.h).
    int scanPlugin(const QString &path, ResultStore &store) const;

    // The probe (probe/vst2/probeplugin.h): loads the library, talks to the effect
    // and unloads it again before returning. Fails only by leaving the
    // record's name empty: banned path, not a regular file, not loadable, no
    // entry point, entry point refused, or no name at all.
    PluginInfo probePlugin(QString path) const;
};
