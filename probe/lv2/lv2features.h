/* SPDX-License-Identifier: ISC */
#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <memory>
#include <string>
#include <vector>

// What the processing check gives an LV2 plug-in: URID map and unmap, the
// options (rate, block lengths of 256, sequence size), the three
// block-length flags, a log to standard error. The worker is an
// instance's own (Lv2Worker). Made once per plug-in; owns every feature.
class Lv2Features
{
public:
    Lv2Features();
    Lv2Features(const Lv2Features &) = delete;
    Lv2Features &operator=(const Lv2Features &) = delete;

    // The features for one instance, null-terminated, with its worker's.
    std::vector<const LV2_Feature *> forInstance(const LV2_Feature *worker) const;
    // The URI of the first feature the plug-in requires that is none of
    // these; empty when it requires none else.
    std::string missingOf(const LilvPlugin *plugin) const;

    LV2_URID map(const char *uri);
    LV2_URID_Map *urids() { return &m_map; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char *uri);
    static const char *unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    std::vector<std::unique_ptr<std::string>> m_uris; // URID n is m_uris[n - 1]; stable pointers
    LV2_URID_Map m_map;
    LV2_URID_Unmap m_unmap;
    LV2_Log_Log m_log;
    int32_t m_blockLength = 0, m_sequenceSize = 0;
    float m_rate = 0;
    std::vector<LV2_Options_Option> m_options;
    std::vector<LV2_Feature> m_features;
};

// An instance's worker: work is done at once, on the thread that asks for
// it (inside its block), and the responses are handed back after run(),
// as the worker interface asks, before end_run().
class Lv2Worker
{
public:
    Lv2Worker();
    const LV2_Feature *feature() const { return &m_feature; }
    // Once instantiated: the instance and its worker interface (may be null).
    void attach(LilvInstance *instance);
    // After each run(): the responses, then end_run.
    void afterRun();

private:
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void *data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void *data);

    LV2_Worker_Schedule m_schedule;
    LV2_Feature m_feature;
    LilvInstance *m_instance = nullptr;
    const LV2_Worker_Interface *m_interface = nullptr;
    std::vector<std::vector<char>> m_responses;
    size_t m_pending = 0;
};
