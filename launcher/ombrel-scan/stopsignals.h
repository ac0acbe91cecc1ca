/* SPDX-License-Identifier: ISC */
#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// SIGINT, SIGTERM and SIGHUP turned into one call from the event loop,
// for a run and a watch alike: the handler only writes a byte to a socket
// (close-on-exec, so no scanner or plug-in holds it, or stops the run),
// which the event loop turns into `stop`. The first such signal stops; a
// second, if the event loop is stuck (a reader that stopped reading), has
// its default effect and ends the process as usual.
class StopSignals
{
public:
    ~StopSignals() { end(); }

    // False, the signals left as they are, where it cannot be set up.
    bool begin(std::function<void()> stop);

    // The signals have their default effect again.
    void end();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_stop;
};
