/* SPDX-License-Identifier: ISC */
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

thread_local bool audioThread = false;

bool isAudioThread(const Clap::Host *host)
{
    return host->hostData && audioThread;
}

void log(const Clap::Host *, int32_t severity, const char *message)
{
    // The plug-in's own text: bounded, never trusted to end.
    constexpr int kMaxMessage = 1024;
    if (message)
        std::fprintf(stderr, "plug-in log %d: %.*s\n", int(severity), kMaxMessage, message);
}

void ignoreRequest(const Clap::Host *) { }
void ignoreParameters(const Clap::Host *, uint32_t) { }
void ignoreClear(const Clap::Host *, uint32_t, uint32_t) { }
bool noRescanFlags(const Clap::Host *, uint32_t)
{
    return false;
}
uint32_t clapAndMidi(const Clap::Host *)
{
    return Clap::kNoteDialectClap | Clap::kNoteDialectMidi;
}

const Clap::HostThreadCheck threadCheck = {isMainThread, isAudioThread};
const Clap::HostLog hostLog = {log};

// What a processing host adds, each a record of no-ops in the format's
// layout: parameters (rescan, clear, request flush), state, latency and
// tail (one "changed" each), audio ports (rescan flags, rescan) and note
// ports (dialects, rescan).
struct HostParams
{
    void (*rescan)(const Clap::Host *, uint32_t);
    void (*clear)(const Clap::Host *, uint32_t, uint32_t);
    void (*requestFlush)(const Clap::Host *);
};
struct HostChanged
{
    void (*changed)(const Clap::Host *);
};
struct HostAudioPorts
{
    bool (*isRescanFlagSupported)(const Clap::Host *, uint32_t);
    void (*rescan)(const Clap::Host *, uint32_t);
};
struct HostNotePorts
{
    uint32_t (*supportedDialects)(const Clap::Host *);
    void (*rescan)(const Clap::Host *, uint32_t);
};
const HostParams hostParams = {ignoreParameters, ignoreClear, ignoreRequest};
const HostChanged hostChanged = {ignoreRequest};
const HostAudioPorts hostAudioPorts = {noRescanFlags, ignoreParameters};
const HostNotePorts hostNotePorts = {clapAndMidi, ignoreParameters};

const void *extension(const Clap::Host *host, const char *id)
{
    if (!id)
        return nullptr;
    if (std::strcmp(id, Clap::kThreadCheckId) == 0)
        return &threadCheck;
    if (std::strcmp(id, Clap::kLogId) == 0)
        return &hostLog;
    if (!host->hostData) // a scan's host: nothing more
        return nullptr;
    if (std::strcmp(id, Clap::kParamsId) == 0)
        return &hostParams;
    if (std::strcmp(id, Clap::kStateId) == 0 || std::strcmp(id, "clap.latency") == 0
        || std::strcmp(id, "clap.tail") == 0)
        return &hostChanged;
    if (std::strcmp(id, Clap::kAudioPortsId) == 0)
        return &hostAudioPorts;
    if (std::strcmp(id, Clap::kNotePortsId) == 0)
        return &hostNotePorts;
    return nullptr;
}

} // namespace

ClapHost::ClapHost(Purpose purpose)
{
    takeMainThread();
    // The host data marks a processing host; the callbacks read nothing else of it.
    m_host = {{1, 2, 10},
              purpose == Purpose::Processing ? this : nullptr,
              "Ombrel Plugin Scanner",
              "Kestrune",
              "",
              "1.0.0",
              extension,
              ignoreRequest,
              ignoreRequest,
              ignoreRequest};
}

void setClapAudioThread(bool audio)
{
    audioThread = audio;
}
