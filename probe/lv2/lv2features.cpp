/* SPDX-License-Identifier: ISC */
#include "lv2features.h"

#include "probe/check/checkresult.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kSequenceSize = 8192;

int logPrintf(LV2_Log_Handle, LV2_URID, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return written;
}

int logVprintf(LV2_Log_Handle, LV2_URID, const char *format, va_list arguments)
{
    return std::vfprintf(stderr, format, arguments);
}

const char *const kGivenFlags[]
    = {LV2_BUF_SIZE__boundedBlockLength, LV2_BUF_SIZE__fixedBlockLength, LV2_BUF_SIZE__powerOf2BlockLength};

} // namespace

Lv2Features::Lv2Features()
{
    m_uris.reserve(256);
    m_map = {this, mapUri};
    m_unmap = {this, unmapUrid};
    m_log = {this, logPrintf, logVprintf};
    m_blockLength = kCheckBlockFrames;
    m_sequenceSize = kSequenceSize;
    m_rate = float(kCheckSampleRate);
    const LV2_URID intType = map(LV2_ATOM__Int);
    const auto option = [this](const char *key, LV2_URID type, uint32_t size, const void *value) {
        m_options.push_back({LV2_OPTIONS_INSTANCE, 0, map(key), size, type, value});
    };
    option(LV2_BUF_SIZE__minBlockLength, intType, sizeof(int32_t), &m_blockLength);
    option(LV2_BUF_SIZE__maxBlockLength, intType, sizeof(int32_t), &m_blockLength);
    option(LV2_BUF_SIZE__nominalBlockLength, intType, sizeof(int32_t), &m_blockLength);
    option(LV2_BUF_SIZE__sequenceSize, intType, sizeof(int32_t), &m_sequenceSize);
    option(LV2_PARAMETERS__sampleRate, map(LV2_ATOM__Float), sizeof(float), &m_rate);
    m_options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    m_features = {{LV2_URID__map, &m_map},
                  {LV2_URID__unmap, &m_unmap},
                  {LV2_OPTIONS__options, m_options.data()},
                  {LV2_LOG__log, &m_log}};
    for (const char *flag : kGivenFlags)
        m_features.push_back({flag, nullptr});
}

std::vector<const LV2_Feature *> Lv2Features::forInstance(const LV2_Feature *worker) const
{
    std::vector<const LV2_Feature *> list;
    for (const LV2_Feature &feature : m_features)
        list.push_back(&feature);
    list.push_back(worker);
    list.push_back(nullptr);
    return list;
}

std::string Lv2Features::missingOf(const LilvPlugin *plugin) const
{
    std::string missing;
    LilvNodes *required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH(nodes, i, required)
    {
        const char *uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        bool given = !uri || std::strcmp(uri, LV2_WORKER__schedule) == 0 || std::strcmp(uri, LV2_CORE__isLive) == 0
            || std::strcmp(uri, LV2_CORE__inPlaceBroken) == 0;
        for (const LV2_Feature &feature : m_features)
            given = given || std::strcmp(uri, feature.URI) == 0;
        if (!given && missing.empty())
            missing = uri;
    }
    lilv_nodes_free(required);
    return missing;
}

LV2_URID Lv2Features::map(const char *uri)
{
    return mapUri(this, uri);
}

LV2_URID Lv2Features::mapUri(LV2_URID_Map_Handle handle, const char *uri)
{
    auto *self = static_cast<Lv2Features *>(handle);
    if (!uri)
        return 0;
    for (size_t i = 0; i < self->m_uris.size(); ++i)
        if (*self->m_uris[i] == uri)
            return LV2_URID(i + 1);
    self->m_uris.push_back(std::make_unique<std::string>(uri));
    return LV2_URID(self->m_uris.size());
}

const char *Lv2Features::unmapUrid(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto *self = static_cast<Lv2Features *>(handle);
    return urid >= 1 && urid <= self->m_uris.size() ? self->m_uris[urid - 1]->c_str() : nullptr;
}

Lv2Worker::Lv2Worker()
{
    m_schedule = {this, schedule};
    m_feature = {LV2_WORKER__schedule, &m_schedule};
    m_responses.resize(16);
}

void Lv2Worker::attach(LilvInstance *instance)
{
    m_instance = instance;
    m_interface
        = static_cast<const LV2_Worker_Interface *>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
}

LV2_Worker_Status Lv2Worker::schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void *data)
{
    auto *self = static_cast<Lv2Worker *>(handle);
    if (!self->m_interface || !self->m_interface->work)
        return LV2_WORKER_ERR_UNKNOWN;
    return self->m_interface->work(lilv_instance_get_handle(self->m_instance), respond, self, size, data);
}

LV2_Worker_Status Lv2Worker::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void *data)
{
    auto *self = static_cast<Lv2Worker *>(handle);
    if (self->m_pending == self->m_responses.size())
        return LV2_WORKER_ERR_NO_SPACE;
    std::vector<char> &response = self->m_responses[self->m_pending++];
    response.assign(static_cast<const char *>(data), static_cast<const char *>(data) + size);
    return LV2_WORKER_SUCCESS;
}

void Lv2Worker::afterRun()
{
    if (!m_interface)
        return;
    const LV2_Handle handle = lilv_instance_get_handle(m_instance);
    for (size_t i = 0; i < m_pending; ++i)
        if (m_interface->work_response)
            m_interface->work_response(handle, uint32_t(m_responses[i].size()), m_responses[i].data());
    m_pending = 0;
    if (m_interface->end_run)
        m_interface->end_run(handle);
}
