#include "vst3host.h"

#include "probe/vst3/vst3abi.h"

#include <cstring>

namespace {

using namespace Vst3;

bool is(const char *iid, const Iid &wanted)
{
    return std::memcmp(iid, wanted.bytes, sizeof wanted.bytes) == 0;
}

uint32_t VST3_CALL keepAlive(void *)
{
    return 1;
}

tresult VST3_CALL hostQuery(void *self, const char *iid, void **object)
{
    if (!object)
        return kInvalidArgument;
    *object = iid && (is(iid, kFUnknownIid) || is(iid, kHostApplicationIid)) ? self : nullptr;
    return *object ? kResultOk : kNoInterface;
}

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

} // namespace

void *vst3WindowsHost()
{
    return &host;
}
