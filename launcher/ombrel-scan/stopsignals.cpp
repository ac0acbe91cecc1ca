/* SPDX-License-Identifier: ISC */
#include "stopsignals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int stopSocket[2] = {-1, -1};
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopSocket[1], &byte, 1);
}

} // namespace

bool StopSignals::begin(std::function<void()> stop)
{
    end();
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopSocket) != 0)
        return false;
    m_stop = std::move(stop);
    m_notifier = std::make_unique<QSocketNotifier>(stopSocket[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(stopSocket[0], &byte, 1);
        if (m_stop)
            m_stop();
    });
    struct sigaction stopOnce = {};
    stopOnce.sa_handler = onStopSignal;
    stopOnce.sa_flags = SA_RESETHAND;
    for (const int signal : kSignals)
        ::sigaction(signal, &stopOnce, nullptr);
    return true;
}

void StopSignals::end()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    m_notifier.reset();
    m_stop = nullptr;
    for (int &fd : stopSocket) {
        ::close(fd);
        fd = -1;
    }
}
