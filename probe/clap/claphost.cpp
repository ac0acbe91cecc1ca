#include "claphost.h"

#include <cstdio>
#include <cstring>

// The one thing the two systems' hosts do differently: name a thread.
#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

#if defined(_WIN32)
DWORD mainThread = 0;

bool isMainThread(const Clap::Host *)
{
    return GetCurrentThreadId() == mainThread;
}

void takeMainThread()
{
    mainThread = GetCurrentThreadId();
}
#else
pthread_t mainThread;

bool isMainThread(const Clap::Host *)
{
    return pthread_equal(pthread_self(), mainThread) != 0;
}

void takeMainThread()
{
    mainThread = pthread_self();
}
#endif

bool isAudioThread(const Clap::Host *)
{
    return false;
}

void log(const Clap::Host *, int32_t severity, const char *message)
{
    // The plug-in's own text: bounded, never trusted to end.
    constexpr int kMaxMessage = 1024;
    if (message)
        std::fprintf(stderr, "plug-in log %d: %.*s\n", int(severity), kMaxMessage, message);
}

const Clap::HostThreadCheck threadCheck = {isMainThread, isAudioThread};
const Clap::HostLog hostLog = {log};

const void *extension(const Clap::Host *, const char *id)
{
    if (!id)
        return nullptr;
    if (std::strcmp(id, Clap::kThreadCheckId) == 0)
        return &threadCheck;
    if (std::strcmp(id, Clap::kLogId) == 0)
        return &hostLog;
    return nullptr;
}

void ignoreRequest(const Clap::Host *) { }

} // namespace

ClapHost::ClapHost()
{
    takeMainThread();
    m_host = {{1, 2, 10}, nullptr,   "Ombrel Plugin Scanner", "Kestrune",    "",
              "1.0.0",    extension, ignoreRequest,           ignoreRequest, ignoreRequest};
}
