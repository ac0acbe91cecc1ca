/* SPDX-License-Identifier: ISC */
#pragma once

#include "clapabi.h"

// The host record a CLAP scan hands to the plug-ins it creates: named, with
// every callback present (plug-ins call them without looking), answering
// the thread check (the thread that made the host is the main thread, no
// thread is the audio thread) and the log (messages go to standard error,
// cut to a line's length), and nothing else. Lives as long as the scan.
//
// A processing check's host (Purpose::Processing) answers more: the
// calling thread is the audio thread while setClapAudioThread(true) holds
// (the one thread takes both roles, as a one-thread host does), and the
// extensions plug-ins call without looking (parameters, state, latency,
// tail, ports) with no-ops.
class ClapHost
{
public:
    enum class Purpose { Scan, Processing };
    explicit ClapHost(Purpose purpose = Purpose::Scan);
    const Clap::Host *host() const { return &m_host; }

private:
    Clap::Host m_host;
};

// Whether the calling thread processes now, for a processing host's thread check.
void setClapAudioThread(bool audio);
