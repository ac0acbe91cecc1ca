/* SPDX-License-Identifier: ISC */
#include "hostapplication.h"

#include "vst3abi.h"

#include <cstring>

namespace {

using namespace Vst3;

// A plug-in may ask with a null ID: it is no interface of ours.
bool is(const char *iid, const Iid &wanted)
{
    return iid && std::memcmp(iid, wanted.bytes, sizeof wanted.bytes) == 0;
}

uint32_t VST3_CALL keepAlive(void *)
{
    return 1;
}

#if !defined(_WIN32)
tresult VST3_CALL runLoopQuery(void *self, const char *iid, void **object);
tresult VST3_CALL registerEventHandler(void *, void *, int)
{
    return kNotImplemented;
}
tresult VST3_CALL unregisterHandler(void *, void *)
{
    return kNotImplemented;
}
tresult VST3_CALL registerTimer(void *, void *, uint64_t)
{
    return kNotImplemented;
}

const RunLoopVtbl runLoopVtbl
    = {{runLoopQuery, keepAlive, keepAlive}, registerEventHandler, unregisterHandler, registerTimer, unregisterHandler};
Object<RunLoopVtbl> runLoop = {&runLoopVtbl};

tresult VST3_CALL runLoopQuery(void *self, const char *iid, void **object)
{
    if (!object)
        return kInvalidArgument;
    *object = is(iid, kFUnknownIid) || is(iid, kRunLoopIid) ? self : nullptr;
    return *object ? kResultOk : kNoInterface;
}
#endif

tresult VST3_CALL hostQuery(void *self, const char *iid, void **object);
tresult VST3_CALL getName(void *, char16 *name)
{
    const char16 text[] = u"Ombrel Plugin Scanner";
    std::memcpy(name, text, sizeof text);
    return kResultOk;
}
tresult VST3_CALL createNothing(void *, char *, char *, void **object)
{
    if (object)
        *object = nullptr;
    return kResultFalse;
}

const HostApplicationVtbl hostVtbl = {{hostQuery, keepAlive, keepAlive}, getName, createNothing};
Object<HostApplicationVtbl> host = {&hostVtbl};

tresult VST3_CALL hostQuery(void *self, const char *iid, void **object)
{
    if (!object)
        return kInvalidArgument;
    if (is(iid, kFUnknownIid) || is(iid, kHostApplicationIid))
        *object = self;
#if !defined(_WIN32)
    else if (is(iid, kRunLoopIid))
        *object = &runLoop;
#endif
    else
        *object = nullptr;
    return *object ? kResultOk : kNoInterface;
}

} // namespace

void *vst3HostApplication()
{
    return &host;
}
