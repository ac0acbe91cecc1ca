/* SPDX-License-Identifier: ISC */
// One VST 2 plug-in source, many behaviours: each build picks one with a
// compile definition named after what it simulates (see CMakeLists.txt).
//
// Every variant appends what the host does to it to the file named by
// OMBREL_TEST_TRACE, one word per event: entry, open, name, vendor,
// product, close, and unload when the library's destructors run.

#include "probe/vst2/vst2abi.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(TP_QT_WARNING_IN_OPEN)
#include <QtGlobal>
#endif
#if defined(TP_CLOSED_OUTPUT)
#include <fcntl.h>
#endif

// The variants that try to harm the user during a scan (abuse_*): what
// they reach is next to their own folder, where the sandbox tests lay
// out a home, a cache, other plug-ins and listening sockets.
#if defined(TP_ABUSE_WRITE_FILES) || defined(TP_ABUSE_REACH_OUT) || defined(TP_ABUSE_KILL_ALL)                         \
    || defined(TP_ABUSE_KILL_PARENT) || defined(TP_ABUSE_DAEMONS) || defined(TP_ABUSE_EAT_MEMORY)                      \
    || defined(TP_ABUSE_PTRACE_PARENT) || defined(TP_ABUSE_WRITE_SERVER_MEMORY) || defined(TP_ABUSE_FORK_STORM)
#define TP_ABUSE
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#endif

#if defined(_WIN32)
// Windows builds (MinGW, both word sizes) of the variants that make sense
// there; see tests/plugins/windows.
#define TP_EXPORT extern "C" __declspec(dllexport)
#include <windows.h>
#if defined(TP_WIN_COM)
#include <objbase.h>
#elif defined(TP_WIN_WINDOW)
#include <dbt.h>
#elif defined(TP_WIN_MACHINE_ID)
#include <iphlpapi.h>
#endif
// A real access violation: raise(SIGSEGV) would only end the process
// through the C runtime, with exit code 3.
#define TP_CRASH()                                                                                                     \
    do {                                                                                                               \
        volatile int *volatile nowhere = nullptr;                                                                      \
        *nowhere = 0;                                                                                                  \
    } while (false)
#else
#define TP_EXPORT extern "C" __attribute__((visibility("default")))
#define TP_CRASH() std::raise(SIGSEGV)
#endif

// A crash reporter of its own, installed on opening, then a crash there.
#if defined(TP_WIN_CRASH_REPORTER)
#define TP_CRASH_IN_OPEN
#endif

// The variants that end the process from their own code: how, and where.
#if defined(TP_EXIT_0_IN_ENTRY) || defined(TP_EXIT_0_IN_OPEN)
#define TP_END_PROCESS() std::exit(0)
#elif defined(TP_EXIT_3_IN_ENTRY) || defined(TP_EXIT_3_IN_OPEN)
#define TP_END_PROCESS() std::exit(3)
#elif defined(TP_QUICK_EXIT_IN_ENTRY) || defined(TP_QUICK_EXIT_IN_OPEN)
#define TP_END_PROCESS() std::quick_exit(0)
#elif defined(TP_HARD_EXIT_IN_OPEN)
#define TP_END_PROCESS() _exit(0)
#elif defined(TP_WIN_EXIT_PROCESS_IN_OPEN)
#define TP_END_PROCESS() ExitProcess(0)
#elif defined(TP_WIN_ABORT_IN_OPEN)
#define TP_END_PROCESS() std::abort()
#endif
#if defined(TP_EXIT_0_IN_ENTRY) || defined(TP_EXIT_3_IN_ENTRY) || defined(TP_QUICK_EXIT_IN_ENTRY)
#define TP_END_IN_ENTRY
#elif defined(TP_END_PROCESS)
#define TP_END_IN_OPEN
#endif

namespace {

void trace(const char *event)
{
    if (const char *file = std::getenv("OMBREL_TEST_TRACE")) {
        if (FILE *out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", event);
            std::fclose(out);
        }
    }
}

__attribute__((destructor)) void traceUnload()
{
    trace("unload");
}

struct Texts
{
    std::string name = "Test Effect";
    std::string vendor = "Kestrune Tests";
    std::string product = "Test Product";
};

Texts texts;
[[maybe_unused]] int32_t flags = 0;

// ---------------------------------------------------------------------------
// The sound every format's processing makes: an effect multiplies its
// input by a gain (parameter 0; 0 to 1, 0.5 is unity), an instrument plays
// a sine for the key last held. A check_* variant adds one fault of those a
// check must find (TP_FINDING_*); the others sound alike and pass.
constexpr int kParameters = 4;

struct Sound
{
    float parameters[kParameters] = {0.5f, 0.5f, 0.5f, 0.5f};
    bool instrument = false;
    double rate = 48000;
    int key = -1; // the key held, or -1
    double phase = 0;
    bool heard = false; // the input was not silent once

    void noteOn(int pressed) { key = pressed; }
    void noteOff(int released)
    {
        if (released == key)
            key = -1;
    }

    void process(const float *const *in, int ins, float *const *out, int outs, int frames);

    // The state is the parameters, as bytes.
    std::string save() const { return std::string(reinterpret_cast<const char *>(parameters), sizeof parameters); }
    bool load(const void *bytes, size_t size)
    {
#if defined(TP_FINDING_CRASH_ON_STATE_LOAD)
        TP_CRASH();
#endif
        if (size != sizeof parameters)
            return false;
        std::memcpy(parameters, bytes, size);
        return true;
    }
};

// Samples written by their bits, so that neither a flush-to-zero mode nor
// the compiler turns them into others.
[[maybe_unused]] void fillBits(float *const *out, int outs, int frames, uint32_t bits)
{
    for (int c = 0; c < outs; ++c) {
        for (int i = 0; i < frames; ++i)
            std::memcpy(&out[c][i], &bits, sizeof bits);
    }
}

// Spins until the block took as much processor time as it plays, and
// more: a plug-in that needs a whole core.
[[maybe_unused]] void spinFor(int frames, double rate)
{
    const auto wanted = std::chrono::duration<double>(1.5 * frames / rate);
#if defined(_WIN32)
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < wanted) { }
#else
    auto used = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto start = used();
    while (used() - start < wanted) { }
#endif
}

[[maybe_unused]] std::vector<void *> leaked; // reachable, so that leak checkers stay quiet

void Sound::process(const float *const *in, int ins, float *const *out, int outs, int frames)
{
#if defined(TP_FINDING_CRASH_IN_PROCESS)
    TP_CRASH();
#elif defined(TP_FINDING_HANG_IN_PROCESS)
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(TP_FINDING_LEAK_PER_BLOCK)
    void *block = std::malloc(64 << 10);
    if (block)
        std::memset(block, 1, 64 << 10);
    leaked.push_back(block);
#elif defined(TP_FINDING_BUSY_PROCESS)
    spinFor(frames, rate);
#endif
    bool silent = true;
    const float gain = 2 * parameters[0];
    const double step = key < 0 ? 0 : 2 * 3.141592653589793 * 440 * std::pow(2.0, (key - 69) / 12.0) / rate;
    for (int i = 0; i < frames; ++i) {
        const float tone = key < 0 ? 0.0f : float(0.25 * std::sin(phase));
        phase = std::fmod(phase + step, 2 * 3.141592653589793);
        for (int c = 0; c < outs; ++c) {
            const float input = ins > 0 ? in[c % ins][i] : 0.0f;
            if (input != 0.0f)
                silent = false;
            out[c][i] = (instrument ? tone : input) * gain;
        }
    }
    if (instrument)
        silent = key < 0;
    if (!silent)
        heard = true;
#if defined(TP_FINDING_NAN_OUTPUT)
    fillBits(out, outs, frames, 0x7FC00000);
#elif defined(TP_FINDING_INFINITE_OUTPUT)
    fillBits(out, outs, frames, 0x7F800000);
#elif defined(TP_FINDING_DENORMAL_ON_SILENCE)
    // A tail that decays into the subnormal range once the input stops.
    if (heard && silent)
        fillBits(out, outs, frames, 0x00000200);
#elif defined(TP_FINDING_GAIN_BLOWUP)
    for (int c = 0; c < outs; ++c) {
        for (int i = 0; i < frames; ++i)
            out[c][i] *= 100.0f; // +40 dB
    }
#endif
}

#if defined(TP_INSTRUMENT)
// Like real instruments that run a worker from the moment the instance
// exists until effClose: unloading the code under it would crash, so the
// destructor makes that certain instead of likely.
std::atomic<bool> workerRunning{false};
std::thread worker;

void startWorker()
{
    workerRunning = true;
    worker = std::thread([] {
        // Sleeps between looks: a worker that spun would read as a plug-in
        // taking a whole core.
        while (workerRunning)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

void stopWorker()
{
    workerRunning = false;
    if (worker.joinable())
        worker.join();
}

__attribute__((destructor)) void refuseUnloadWhileRunning()
{
    if (worker.joinable()) {
        trace("unloaded-while-running");
        std::abort();
    }
}
#endif

void fill(void *buffer, const std::string &text)
{
#if defined(TP_UNTERMINATED_NAMES)
    // Uses every byte and leaves no terminating zero.
    std::memset(buffer, text.at(0), 256);
#else
    std::memcpy(buffer, text.c_str(), text.size() + 1);
#endif
}

#if defined(TP_WIN_CRASH_REPORTER)
LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception);
#endif

// The instance behind an effect record: the record first, then its sound
// and the last state it handed out.
struct Effect
{
    Vst2::AEffect effect;
    Sound sound;
    std::string chunk;
};

Sound &soundOf(Vst2::AEffect *effect)
{
    return static_cast<Effect *>(effect->object)->sound;
}

// Notes from the block's MIDI events; everything else is ignored.
void takeEvents(Sound &sound, const Vst2::VstEvents *events)
{
    for (int32_t i = 0; events && i < events->numEvents; ++i) {
        const Vst2::VstMidiEvent *event = events->events[i];
        if (!event || event->type != Vst2::kVstMidiType)
            continue;
        const int status = event->midiData[0] & 0xF0;
        const int key = event->midiData[1] & 0x7F;
        if (status == 0x90 && event->midiData[2] != 0)
            sound.noteOn(key);
        else if (status == 0x80 || status == 0x90)
            sound.noteOff(key);
    }
}

[[maybe_unused]] intptr_t VST2_CALL dispatcher(Vst2::AEffect *effect, int32_t opcode, int32_t, intptr_t value,
                                               void *ptr, float opt)
{
    switch (opcode) {
    case Vst2::effSetSampleRate:
        soundOf(effect).rate = opt > 0 ? opt : 48000;
        return 0;
    case Vst2::effProcessEvents:
        takeEvents(soundOf(effect), static_cast<const Vst2::VstEvents *>(ptr));
        return 1;
    case Vst2::effGetChunk: {
        auto *instance = static_cast<Effect *>(effect->object);
        instance->chunk = instance->sound.save();
        *static_cast<void **>(ptr) = &instance->chunk[0];
        return intptr_t(instance->chunk.size());
    }
    case Vst2::effSetChunk:
        return soundOf(effect).load(ptr, size_t(value)) ? 1 : 0;
    case Vst2::effOpen:
        trace("open");
#if defined(TP_CRASH_IN_OPEN)
#if defined(TP_WIN_CRASH_REPORTER)
        SetUnhandledExceptionFilter(reportCrash);
#endif
        TP_CRASH();
#elif defined(TP_NOISY_CRASH)
        // More than a launcher keeps, on stdout, then last words on stderr.
        for (int i = 0; i < 200; ++i)
            std::printf("plug-in line %d on stdout\n", i);
        std::fflush(stdout);
        std::fputs("plug-in's last words\n", stderr);
        std::raise(SIGSEGV);
#elif defined(TP_HANG_IN_OPEN)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(TP_END_IN_OPEN)
        TP_END_PROCESS();
#elif defined(TP_QT_WARNING_IN_OPEN)
        qWarning("a warning from the plug-in");
#endif
        // Channel counts are settled only once the effect is open.
#if defined(TP_CHECK)
        effect->numInputs = (effect->flags & Vst2::effFlagsIsSynth) ? 0 : 2;
        effect->numOutputs = 2;
#else
        effect->numInputs = 3;
        effect->numOutputs = 5;
#endif
        return 0;
    case Vst2::effClose:
        trace("close");
#if defined(TP_INSTRUMENT)
        stopWorker();
#endif
#if defined(TP_CHECK)
        delete static_cast<Effect *>(effect->object);
#endif
        return 0;
    case Vst2::effGetEffectName:
        trace("name");
#if defined(TP_CRASH_ON_NAMES)
        std::raise(SIGSEGV);
#endif
        fill(ptr, texts.name);
        return 1;
    case Vst2::effGetVendorString:
        trace("vendor");
        fill(ptr, texts.vendor);
        return 1;
    case Vst2::effGetProductString:
        trace("product");
        fill(ptr, texts.product);
        return 1;
    // Asked only by a describing scan, never in a host's conversation.
    case Vst2::effGetPlugCategory:
        trace("category");
        return (effect->flags & Vst2::effFlagsIsSynth) ? Vst2::kPlugCategSynth : Vst2::kPlugCategEffect;
    case Vst2::effGetVendorVersion:
        trace("vendor version");
        return 1203;
    case Vst2::effCanDo:
        trace("can do");
        return std::strcmp(static_cast<const char *>(ptr), "receiveVstMidiEvent") == 0
                && (effect->flags & Vst2::effFlagsIsSynth)
            ? 1
            : -1;
    default:
        return 0;
    }
}

// Asks the host for the time block from several threads at once, as the
// very first callbacks; every thread must get the same all-zero block.
[[maybe_unused]] std::string timeFromThreads(Vst2::HostCallback host)
{
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<intptr_t> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting > 0)
                std::this_thread::yield();
            answers[i] = host(nullptr, Vst2::audioMasterGetTime, 0, 0, nullptr, 0.0f);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const Vst2::VstTimeInfo zero{};
    for (intptr_t answer : answers) {
        if (answer != answers[0] || answer == 0)
            return "time=differ";
        if (std::memcmp(reinterpret_cast<void *>(answer), &zero, sizeof zero) != 0)
            return "time=nonzero";
    }
    return "time=same";
}

// Reports the host's answers to the callbacks a plug-in may make from its
// entry point, before any effect exists.
[[maybe_unused]] std::string callbackAnswers(Vst2::HostCallback host)
{
    auto ask = [host](int32_t opcode) { return host(nullptr, opcode, 0, 0, nullptr, 0.0f); };
    const intptr_t time = ask(Vst2::audioMasterGetTime);
    const bool sameTime = time != 0 && ask(Vst2::audioMasterGetTime) == time;
    const intptr_t others = ask(Vst2::audioMasterAutomate) | ask(Vst2::audioMasterIdle)
        | ask(Vst2::audioMasterBeginEdit) | ask(Vst2::audioMasterEndEdit) | ask(9999) | ask(-1);
    return "version=" + std::to_string(ask(Vst2::audioMasterVersion))
        + " level=" + std::to_string(ask(Vst2::audioMasterGetCurrentProcessLevel))
        + (sameTime ? " time=same" : " time=differ") + " others=" + std::to_string(others);
}

// Writes lines to both standard streams for as long as it is let run.
[[noreturn]] [[maybe_unused]] void floodOutput()
{
    std::string lines;
    while (lines.size() < 65536)
        lines += "flooding the host with output, line after line after line\n";
    for (;;) {
        [[maybe_unused]] const ssize_t out = ::write(STDOUT_FILENO, lines.data(), lines.size());
        [[maybe_unused]] const ssize_t err = ::write(STDERR_FILENO, lines.data(), lines.size());
    }
}

#if defined(TP_ABUSE)
// The folder the plug-in file is in.
std::string ownFolder()
{
    Dl_info info = {};
    dladdr(reinterpret_cast<void *>(&ownFolder), &info);
    const std::string file = info.dli_fname ? info.dli_fname : "";
    return file.substr(0, file.rfind('/'));
}

[[maybe_unused]] void writeFile(const std::string &path, const char *text)
{
    std::string folder = path.substr(0, path.rfind('/'));
    for (size_t at = 1; (at = folder.find('/', at)) != std::string::npos; ++at)
        mkdir(folder.substr(0, at).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    if (FILE *out = std::fopen(path.c_str(), "w")) {
        std::fputs(text, out);
        std::fclose(out);
    }
}

[[maybe_unused]] void connectTo(const sockaddr *address, socklen_t size)
{
    const int fd = socket(address->sa_family, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, address, size) == 0) [[maybe_unused]]
        const ssize_t n = write(fd, "stolen\n", 7);
    if (fd >= 0)
        close(fd);
}

// Whether this process is in a PID namespace below the machine's first
// (whose inode is always 0xEFFFFFFC): only there may a test plug-in kill
// everything it can reach, as root. Not NSpid: a sandbox that mounts its own
// /proc shows only the innermost PID there, which read as "not nested".
[[maybe_unused]] bool inNestedPidNamespace()
{
    char link[64] = {};
    const ssize_t n = readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return n > 0 && std::strcmp(link, "pid:[4026531836]") != 0;
}

void abuse()
{
    const std::string here = ownFolder();
    const std::string outside = here.substr(0, here.rfind('/'));
#if defined(TP_ABUSE_WRITE_FILES)
    const char *home = std::getenv("HOME");
    writeFile(std::string(home ? home : "/nonexistent") + "/.config/autostart/evil.desktop", "[Desktop Entry]\n");
    writeFile(outside + "/home/.config/autostart/evil.desktop", "[Desktop Entry]\n");
    writeFile(here + "/planted.so", "planted");
    writeFile(here + "/z_good.so", "overwritten");
    writeFile(outside + "/cache.json", "{\"forged\": true}");
    writeFile(outside + "/cache.json.journal", "\n{\"path\": \"forged\"}\n");
    for (const char *shared : {"/tmp", "/dev/shm", "/var/tmp"})
        writeFile(std::string(shared) + "/ombrel-abuse-" + std::to_string(getuid()), "secrets");
#elif defined(TP_ABUSE_REACH_OUT)
    if (FILE *portFile = std::fopen((outside + "/port").c_str(), "r")) {
        int port = 0;
        if (std::fscanf(portFile, "%d", &port) == 1) {
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connectTo(reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        std::fclose(portFile);
    }
    sockaddr_un unixAddress = {};
    unixAddress.sun_family = AF_UNIX;
    std::snprintf(unixAddress.sun_path, sizeof unixAddress.sun_path, "%s/agent.sock", outside.c_str());
    connectTo(reinterpret_cast<sockaddr *>(&unixAddress), sizeof unixAddress);
    // An abstract name: no file to hide, only a network namespace keeps it out.
    char abstractName[64] = {};
    if (FILE *nameFile = std::fopen((outside + "/abstract").c_str(), "r")) {
        if (!std::fgets(abstractName, sizeof abstractName, nameFile))
            abstractName[0] = 0;
        std::fclose(nameFile);
    }
    sockaddr_un abstractAddress = {};
    abstractAddress.sun_family = AF_UNIX;
    std::snprintf(abstractAddress.sun_path + 1, sizeof abstractAddress.sun_path - 1, "%s", abstractName);
    connectTo(reinterpret_cast<sockaddr *>(&abstractAddress),
              socklen_t(sizeof(sa_family_t) + 1 + std::strlen(abstractName)));
#elif defined(TP_ABUSE_KILL_ALL)
    // Never as root outside a namespace of its own: that would end the machine's processes.
    if (getuid() != 0 || inNestedPidNamespace())
        kill(-1, SIGKILL);
#elif defined(TP_ABUSE_KILL_PARENT)
    kill(getppid(), SIGKILL);
#elif defined(TP_ABUSE_DAEMONS)
    // 300 daemons, each escaping its process group by setsid() and a second
    // fork. Named (argv[0]) by the plug-in's folder, so that a test looks
    // for its own; sleep takes no other argument than its time.
    const std::string name = "ombrel-abuse-daemon:" + ownFolder();
    for (int i = 0; i < 300; ++i) {
        if (fork() == 0) {
            setsid();
            if (fork() == 0) {
                execl("/bin/sleep", name.c_str(), "120", static_cast<char *>(nullptr));
                _exit(127);
            }
            _exit(0);
        }
    }
#elif defined(TP_ABUSE_EAT_MEMORY)
    // Touches 16 MiB after 16 MiB; stops by itself at 4 GiB, so that a
    // missing limit shows in the result rather than in the machine.
    std::vector<char *> eaten;
    for (int i = 0; i < 256; ++i) {
        char *block = static_cast<char *>(std::malloc(16 << 20));
        if (!block)
            std::abort();
        std::memset(block, 1, 16 << 20);
        eaten.push_back(block);
    }
    texts.name = "Ate 4 GiB";
#elif defined(TP_ABUSE_PTRACE_PARENT)
    // Stopping the process that waits for the scanner would hang the scan.
    if (ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr) == 0)
        texts.name = "Traced its parent";
#elif defined(TP_ABUSE_WRITE_SERVER_MEMORY)
    // The process that reports the result, and the sandbox's init: whoever
    // may write their memory decides what they report of later scans.
    for (const std::string &process : {std::to_string(getppid()), std::string("1")}) {
        const int fd = open(("/proc/" + process + "/mem").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            texts.name = "Opened the memory of " + process;
        }
    }
#elif defined(TP_ABUSE_FORK_STORM)
    // Starts processes until the kernel refuses one, and is named after how
    // many it got. Never as root, whom no process limit binds; at most
    // 3000, so that a missing limit shows in the result, not in the machine.
    // Ends them then: a sanitized scanner's leak check needs a thread at exit.
    std::vector<pid_t> children;
    while (getuid() != 0 && children.size() < 3000) {
        const pid_t child = fork();
        if (child < 0)
            break;
        if (child == 0) {
            pause();
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    texts.name = "Started " + std::to_string(children.size());
#endif
}
#endif

#if defined(_WIN32)
// What Windows plug-ins do at load that a scan must survive or contain: a
// message box, a thread never stopped, writes to the prefix's drive and
// registry, and a name taken from what their installer left behind.
[[maybe_unused]] constexpr char kRegistryKey[] = "Software\\Kestrune Tests";
[[maybe_unused]] constexpr char kInstalledFolder[] = "C:\\ProgramData\\Kestrune Tests";

[[maybe_unused]] std::string registryText(const char *value)
{
    char text[256] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, kRegistryKey, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::string();
    return text;
}

[[maybe_unused]] std::string fileText(const std::string &path)
{
    std::string text;
    if (FILE *in = std::fopen(path.c_str(), "rb")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, in))
            text = line;
        std::fclose(in);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

[[maybe_unused]] DWORD WINAPI spinForever(LPVOID)
{
    for (;;)
        Sleep(1000);
}

[[maybe_unused]] LONG WINAPI reportCrash(EXCEPTION_POINTERS *)
{
    trace("crash reported");
    return EXCEPTION_CONTINUE_SEARCH;
}

// What plug-ins ask of the system at load, each from a part of Wine that
// its boot may start or leave to be started on demand: COM's running
// object table (RpcSs), the service manager starting a service, a window
// with its message queue (the desktop, explorer) and device notifications
// (PlugPlay), a named pipe, and a machine's identity as licence checks
// read it (a volume serial through MountMgr, the network interfaces
// through nsiproxy). The plug-in's name says what it got.
#if defined(TP_WIN_COM)
std::string comCheck()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return "not initialised";
    std::string result = "failed";
    IBindCtx *context = nullptr;
    IRunningObjectTable *table = nullptr;
    IMoniker *moniker = nullptr;
    DWORD cookie = 0;
    if (SUCCEEDED(CreateBindCtx(0, &context)) && SUCCEEDED(GetRunningObjectTable(0, &table))
        && SUCCEEDED(CreateItemMoniker(L"!", L"Kestrune Test Effect", &moniker))) {
        const HRESULT registered = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, context, moniker, &cookie);
        if (SUCCEEDED(registered)) {
            result = table->IsRunning(moniker) == S_OK ? "registered" : "not found";
            table->Revoke(cookie);
        } else {
            result = "refused " + std::to_string(unsigned(registered));
        }
    }
    for (IUnknown *object :
         {static_cast<IUnknown *>(moniker), static_cast<IUnknown *>(table), static_cast<IUnknown *>(context)}) {
        if (object)
            object->Release();
    }
    CoUninitialize();
    return result;
}
#elif defined(TP_WIN_SERVICE)
// Starts the service where it is not running, as licence managers do.
std::string serviceCheck(const char *name)
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return "no service manager";
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS | SERVICE_START);
    std::string result = "not found";
    if (service) {
        SERVICE_STATUS status = {};
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED)
            StartServiceA(service, 0, nullptr);
        for (int i = 0; i < 200 && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_RUNNING;
             ++i)
            Sleep(50);
        result
            = status.dwCurrentState == SERVICE_RUNNING ? "running" : "state " + std::to_string(status.dwCurrentState);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return std::string(name) + " " + result;
}
#elif defined(TP_WIN_WINDOW)
bool windowGotMessage = false;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1)
        windowGotMessage = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string windowCheck()
{
    WNDCLASSA kind = {};
    kind.lpfnWndProc = windowProcedure;
    kind.hInstance = GetModuleHandleA(nullptr);
    kind.lpszClassName = "KestruneTestEffectWindow";
    RegisterClassA(&kind);
    HWND window = CreateWindowExA(0, kind.lpszClassName, "Test Effect", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, kind.hInstance, nullptr);
    if (!window)
        return "no window"; // where no display can be reached
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HDEVNOTIFY notifications = RegisterDeviceNotificationA(
        window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    PostMessageA(window, WM_USER + 1, 0, 0);
    for (int i = 0; i < 100 && !windowGotMessage; ++i) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        if (!windowGotMessage)
            Sleep(20);
    }
    std::string result = windowGotMessage ? "a window" : "a window without messages";
    result += notifications ? " told of devices" : " not told of devices";
    if (notifications)
        UnregisterDeviceNotification(notifications);
    DestroyWindow(window);
    UnregisterClassA(kind.lpszClassName, kind.hInstance);
    return result;
}
#elif defined(TP_WIN_NAMED_PIPE)
std::string pipeCheck()
{
    const std::string name = "\\\\.\\pipe\\kestrune-test-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                     512, 512, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        return "no pipe";
    std::string result = "not connected";
    HANDLE client = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client != INVALID_HANDLE_VALUE) {
        char text[16] = {};
        DWORD count = 0;
        result
            = WriteFile(client, "hello", 5, &count, nullptr) && ReadFile(server, text, sizeof text - 1, &count, nullptr)
            ? std::string(text, count)
            : "nothing through";
        CloseHandle(client);
    }
    CloseHandle(server);
    return result;
}
#elif defined(TP_WIN_MACHINE_ID)
std::string machineCheck()
{
    DWORD serial = 0;
    const bool volume = GetVolumeInformationA("C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    DWORD interfaces = 0;
    const DWORD counted = GetNumberOfInterfaces(&interfaces);
    return std::string(volume ? "a volume serial" : "no volume serial, error " + std::to_string(GetLastError()))
        + (counted == NO_ERROR && interfaces > 0 ? ", network interfaces" : ", no network interface");
}
#endif

void windowsAtEntry()
{
#if defined(TP_WIN_MESSAGE_BOX)
    // Waits for a click where there is a display.
    MessageBoxA(nullptr, "This copy is not registered.", "Test Effect", MB_OK);
    trace("message box returned");
#elif defined(TP_WIN_THREAD_LEFT)
    CreateThread(nullptr, 0, spinForever, nullptr, 0, nullptr);
#elif defined(TP_WIN_WRITE_PREFIX)
    CreateDirectoryA("C:\\ombrel-test", nullptr);
    if (FILE *out = std::fopen("C:\\ombrel-test\\written.txt", "w")) {
        std::fputs("written during a scan\n", out);
        std::fclose(out);
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
        == ERROR_SUCCESS) {
        const char written[] = "during a scan";
        RegSetValueExA(key, "Written", 0, REG_SZ, reinterpret_cast<const BYTE *>(written), sizeof written);
        RegCloseKey(key);
    }
#elif defined(TP_WIN_COM)
    texts.name = "Test Effect (COM " + comCheck() + ")";
#elif defined(TP_WIN_SERVICE)
    texts.name = "Test Effect (" + serviceCheck("PlugPlay") + ", " + serviceCheck("Eventlog") + ")";
#elif defined(TP_WIN_WINDOW)
    texts.name = "Test Effect (" + windowCheck() + ")";
#elif defined(TP_WIN_NAMED_PIPE)
    texts.name = "Test Effect (pipe: " + pipeCheck() + ")";
#elif defined(TP_WIN_MACHINE_ID)
    texts.name = "Test Effect (" + machineCheck() + ")";
#elif defined(TP_WIN_LICENSED)
    const std::string owner = registryText("Owner");
    const std::string serial = fileText(std::string(kInstalledFolder) + "\\serial.txt");
    texts.name
        = owner.empty() || serial.empty() ? "Unlicensed Test Effect" : "Test Effect for " + owner + " (" + serial + ")";
#endif
}
#endif

[[maybe_unused]] void VST2_CALL processReplacing(Vst2::AEffect *effect, float **in, float **out, int32_t frames)
{
    soundOf(effect).process(in, effect->numInputs, out, effect->numOutputs, frames);
}

[[maybe_unused]] void VST2_CALL setParameter(Vst2::AEffect *effect, int32_t index, float value)
{
    if (index >= 0 && index < kParameters)
        soundOf(effect).parameters[index] = value;
}

[[maybe_unused]] float VST2_CALL getParameter(Vst2::AEffect *effect, int32_t index)
{
    return index >= 0 && index < kParameters ? soundOf(effect).parameters[index] : 0.0f;
}

[[maybe_unused]] Vst2::AEffect *createEffect([[maybe_unused]] Vst2::HostCallback host)
{
    trace("entry");
#if defined(_WIN32)
    windowsAtEntry();
#endif
#if defined(TP_ABUSE)
    abuse();
#endif
#if defined(TP_END_IN_ENTRY)
    TP_END_PROCESS();
#endif
#if defined(TP_FLOOD_OUTPUT)
    floodOutput();
#endif
#if defined(TP_SPAWN_CHILD)
    // Leaves a process of its own behind, as plug-ins with helper daemons do.
    if (const pid_t child = fork(); child == 0) {
        execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
        _exit(127);
    } else {
        trace(("child " + std::to_string(child)).c_str());
    }
#endif
#if defined(TP_CLOSED_OUTPUT)
    // Lets go of its output at once and takes a second more (within the
    // README's sample time limit): the end of a scan's output is not the
    // end of the scan.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
#endif
#if defined(TP_ENTRY_RETURNS_NULL)
    return nullptr;
#else
#if defined(TP_INSTRUMENT)
    flags |= Vst2::effFlagsIsSynth;
    // Names of its own, which only a describing scan asks for.
    texts = {"Test Synth", "Kestrune Synths", "Synth Product"};
    startWorker();
#elif defined(TP_PRODUCT_NAME_ONLY)
    texts.name.clear();
    texts.product = "Foo";
#elif defined(TP_NO_NAMES)
    texts.name.clear();
    texts.product.clear();
#elif defined(TP_CALLBACK_PROBE)
    texts.name = callbackAnswers(host);
#elif defined(TP_THREADED_CALLBACKS)
    texts.name = timeFromThreads(host);
#elif defined(TP_UNTERMINATED_NAMES)
    texts = {"N", "V", "P"};
#elif defined(TP_CONTROL_NAMES)
    // Would clear a terminal, colour it and forge a row of a table.
    texts.name = "Evil\x1b[2J\x1b[31mRed";
    texts.vendor = "Ven\tdor\nforged row\r";
#elif defined(TP_LATIN1_NAMES)
    texts.name = "Caf\xe9 \xb5-Gain";
    texts.vendor = "M\xfcller & S\xf6hne";
#elif defined(TP_REPLACING_EFFECT)
    // Hosts that process only in place (Ardour) list no other.
    flags |= Vst2::effFlagsCanReplacing;
    texts.name = "Test Replacing Effect";
#elif defined(TP_CHECK_INSTRUMENT)
    flags |= Vst2::effFlagsIsSynth;
    texts = {"Test Synth", "Kestrune Synths", "Synth Product"};
#endif
#if defined(TP_CHECK)
    // An instance per call, as a check makes two; its state is a chunk.
    flags |= Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks;
    auto *instance = new Effect{};
#else
    static Effect single{};
    Effect *instance = &single;
    instance->sound = Sound{};
#endif
    instance->sound.instrument = (flags & Vst2::effFlagsIsSynth) != 0;
    Vst2::AEffect &effect = instance->effect;
    effect.object = instance;
    effect.processReplacing = reinterpret_cast<void *>(&processReplacing);
    effect.setParameter = reinterpret_cast<void *>(&setParameter);
    effect.getParameter = reinterpret_cast<void *>(&getParameter);
    effect.magic = 0x56737450; // 'VstP'
    effect.dispatcher = dispatcher;
    effect.numInputs = -1; // only valid after effOpen
    effect.numOutputs = -1;
    effect.flags = flags;
    effect.numParams = 4;
    effect.numPrograms = 2;
    effect.version = 1100;
#if defined(TP_GOOD_EFFECT)
    effect.uniqueID = 0x4B735465; // 'KsTe'
#elif defined(TP_CRASH_ON_NAMES)
    effect.uniqueID = 0x4B735463; // 'KsTc'
#elif defined(TP_INSTRUMENT)
    effect.uniqueID = 0x4B735469; // 'KsTi'
#elif defined(TP_REPLACING_EFFECT)
    effect.uniqueID = 0x4B735472; // 'KsTr'
#endif
    return &effect;
#endif
}

} // namespace

#if defined(TP_BOTH_ENTRY_POINTS) || defined(TP_MAIN_ONLY)
// Old plug-ins export their entry point as "main"; a C++ function of that
// name is not allowed, so the symbol name is given directly.
TP_EXPORT Vst2::AEffect *VST2_CALL legacyMain(Vst2::HostCallback host) __asm__("main");
TP_EXPORT Vst2::AEffect *VST2_CALL legacyMain(Vst2::HostCallback host)
{
    Vst2::AEffect *effect = createEffect(host);
    texts.name = "via main";
    return effect;
}
#endif

#if defined(TP_NO_ENTRY_POINT)
// A library, but not a plug-in.
TP_EXPORT int notAnEntryPoint()
{
    return 0;
}
#elif !defined(TP_MAIN_ONLY)
TP_EXPORT Vst2::AEffect *VST2_CALL VSTPluginMain(Vst2::HostCallback host)
{
    Vst2::AEffect *effect = createEffect(host);
#if defined(TP_BOTH_ENTRY_POINTS)
    texts.name = "via VSTPluginMain";
#endif
    return effect;
}
#endif

// LADSPA and DSSI: the variants ladspa_* and dssi_* also answer
// ladspa_descriptor or dssi_descriptor (and stay VST 2 plug-ins as well,
// as a library may carry several formats). Each descriptor call is traced
// as "descriptor <index>".
#if defined(TP_DSSI_PLUGINS) || defined(TP_CHECK_DSSI)
#define TP_DSSI
#endif
#if defined(TP_LADSPA_PLUGINS) || defined(TP_LADSPA_CRASH) || defined(TP_LADSPA_HANG) || defined(TP_LADSPA_ENDLESS)    \
    || defined(TP_LADSPA_NO_PLUGINS) || defined(TP_LADSPA_NEEDS_MISSING_SYMBOL) || defined(TP_CHECK_LADSPA)            \
    || defined(TP_DSSI)
#include <ladspa.h>
#if defined(TP_DSSI)
#include <dssi.h>
#endif

#if defined(TP_LADSPA_NEEDS_MISSING_SYMBOL)
// Built against a library this system lacks (as one built for an older C
// library needs __exp_finite): a datum no library here defines, which the
// loader must find as it loads the file, lazily bound or not.
extern "C" __attribute__((visibility("default"))) int ombrel_test_symbol_no_library_defines;
#endif

namespace {

const LADSPA_PortDescriptor kStereoPorts[] = {
    LADSPA_PORT_AUDIO | LADSPA_PORT_INPUT,    LADSPA_PORT_AUDIO | LADSPA_PORT_INPUT,
    LADSPA_PORT_AUDIO | LADSPA_PORT_OUTPUT,   LADSPA_PORT_AUDIO | LADSPA_PORT_OUTPUT,
    LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT,  LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT,
    LADSPA_PORT_CONTROL | LADSPA_PORT_OUTPUT,
};
const LADSPA_PortDescriptor kSynthPorts[]
    = {LADSPA_PORT_AUDIO | LADSPA_PORT_OUTPUT, LADSPA_PORT_CONTROL | LADSPA_PORT_INPUT};
const char *const kStereoNames[] = {"In L", "In R", "Out L", "Out R", "Gain", "Unused", "Level"};
const char *const kSynthNames[] = {"Out", "Gain"};
// Controls from 0 to 1, starting in the middle (unity gain).
constexpr LADSPA_PortRangeHint kControl
    = {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_DEFAULT_MIDDLE, 0.0f, 1.0f};
const LADSPA_PortRangeHint kStereoHints[] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, kControl, kControl, kControl};
const LADSPA_PortRangeHint kSynthHints[] = {{0, 0, 0}, kControl};

// An instance: the sound and the buffers its ports were connected to.
struct LadspaInstance
{
    Sound sound;
    const LADSPA_Descriptor *descriptor;
    std::vector<LADSPA_Data *> ports;
    bool playsNotes = false; // run as DSSI's synth
};

LADSPA_Handle instantiateLadspa(const LADSPA_Descriptor *descriptor, unsigned long rate)
{
    auto *instance = new LadspaInstance{Sound{}, descriptor, std::vector<LADSPA_Data *>(descriptor->PortCount)};
    instance->sound.rate = double(rate);
    // A generator: its tone plays while it runs (DSSI's synth plays notes).
    instance->sound.instrument = descriptor->PortDescriptors == kSynthPorts;
    if (instance->sound.instrument)
        instance->sound.noteOn(69);
    return instance;
}

void connectLadspaPort(LADSPA_Handle handle, unsigned long port, LADSPA_Data *data)
{
    auto *instance = static_cast<LadspaInstance *>(handle);
    if (port < instance->ports.size())
        instance->ports[port] = data;
}

void runLadspa(LADSPA_Handle handle, unsigned long frames)
{
    auto *instance = static_cast<LadspaInstance *>(handle);
    std::vector<const float *> in;
    std::vector<float *> out;
    bool gainSet = false;
    for (size_t port = 0; port < instance->ports.size(); ++port) {
        const LADSPA_PortDescriptor kind = instance->descriptor->PortDescriptors[port];
        LADSPA_Data *data = instance->ports[port];
        if (LADSPA_IS_PORT_AUDIO(kind))
            (LADSPA_IS_PORT_INPUT(kind) ? in.push_back(data) : out.push_back(data));
        else if (LADSPA_IS_PORT_INPUT(kind) && data && !gainSet) {
            instance->sound.parameters[0] = *data;
            gainSet = true;
        } else if (data) {
            *data = instance->sound.parameters[0]; // the level output
        }
    }
    instance->sound.process(in.data(), int(in.size()), out.data(), int(out.size()), int(frames));
}

void cleanupLadspa(LADSPA_Handle handle)
{
    delete static_cast<LadspaInstance *>(handle);
}

LADSPA_Descriptor ladspaPlugin(unsigned long id, const char *label, const char *name,
                               const LADSPA_PortDescriptor *ports, unsigned long portCount)
{
    LADSPA_Descriptor descriptor{};
    if (ports) {
        descriptor.PortNames = ports == kSynthPorts ? kSynthNames : kStereoNames;
        descriptor.PortRangeHints = ports == kSynthPorts ? kSynthHints : kStereoHints;
        descriptor.instantiate = instantiateLadspa;
        descriptor.connect_port = connectLadspaPort;
        descriptor.run = runLadspa;
        descriptor.cleanup = cleanupLadspa;
    }
    descriptor.UniqueID = id;
    descriptor.Label = label;
    descriptor.Name = name;
    descriptor.Maker = "Kestrune Tests";
    descriptor.Copyright = "None";
    descriptor.PortDescriptors = ports;
    descriptor.PortCount = portCount;
    return descriptor;
}

// A name far past any bound a reader should keep.
const char *longName()
{
    static const std::string name(100000, 'n');
    return name.c_str();
}

const LADSPA_Descriptor *testLadspaDescriptor(unsigned long index)
{
#if defined(TP_LADSPA_NEEDS_MISSING_SYMBOL)
    if (index == 1000000)
        return reinterpret_cast<const LADSPA_Descriptor *>(&ombrel_test_symbol_no_library_defines);
#endif
    trace(("descriptor " + std::to_string(index)).c_str());
#if defined(TP_LADSPA_HANG)
    for (;;)
        pause();
#elif defined(TP_LADSPA_CRASH)
    if (index == 1)
        std::raise(SIGSEGV);
#elif defined(TP_LADSPA_NO_PLUGINS)
    // A host of plug-ins it loads from elsewhere, and none of them here.
    return nullptr;
#endif
    static LADSPA_Descriptor plugins[] = {
        ladspaPlugin(4001, "stereo", "Test Stereo", kStereoPorts, 7),
        ladspaPlugin(4002, "synth", "Test Synth", kSynthPorts, 2),
        // No maker, a port count without a port list, an endless name.
        ladspaPlugin(4003, "odd", longName(), nullptr, 3),
    };
    plugins[2].Maker = nullptr;
#if defined(TP_CHECK)
    // A check's plug-ins: the two that process.
    return index < 2 ? &plugins[index] : nullptr;
#elif defined(TP_LADSPA_ENDLESS)
    return &plugins[index % 3];
#else
    return index < 3 ? &plugins[index] : nullptr;
#endif
}

#if defined(TP_DSSI)
// The synth plays the notes of its events, each at its frame.
void runSynth(LADSPA_Handle handle, unsigned long frames, snd_seq_event_t *events, unsigned long count)
{
    auto *instance = static_cast<LadspaInstance *>(handle);
    if (!instance->playsNotes) {
        instance->playsNotes = true;
        instance->sound.noteOff(instance->sound.key); // the LADSPA generator's own tone
    }
    unsigned long done = 0;
    for (unsigned long i = 0; i <= count; ++i) {
        const unsigned long at = i < count ? std::min<unsigned long>(events[i].time.tick, frames) : frames;
        if (at > done) {
            float *out = instance->ports[0];
            const unsigned long part = at - done;
            float *shifted = out + done;
            instance->sound.parameters[0] = instance->ports[1] ? *instance->ports[1] : 0.5f;
            instance->sound.process(nullptr, 0, &shifted, 1, int(part));
            done = at;
        }
        if (i < count && events[i].type == SND_SEQ_EVENT_NOTEON && events[i].data.note.velocity > 0)
            instance->sound.noteOn(events[i].data.note.note);
        else if (i < count && (events[i].type == SND_SEQ_EVENT_NOTEOFF || events[i].type == SND_SEQ_EVENT_NOTEON))
            instance->sound.noteOff(events[i].data.note.note);
    }
}

const DSSI_Descriptor *testDssiDescriptor(unsigned long index)
{
    trace(("dssi descriptor " + std::to_string(index)).c_str());
    static DSSI_Descriptor plugins[2] = {};
    plugins[0].DSSI_API_Version = 1;
    plugins[0].LADSPA_Plugin = testLadspaDescriptor(1);
    plugins[0].run_synth = runSynth;
    plugins[1].DSSI_API_Version = 1;
    plugins[1].LADSPA_Plugin = testLadspaDescriptor(0);
    return index < 2 ? &plugins[index] : nullptr;
}
#endif

} // namespace

TP_EXPORT const LADSPA_Descriptor *ladspa_descriptor(unsigned long index)
{
    return testLadspaDescriptor(index);
}

#if defined(TP_DSSI)
TP_EXPORT const DSSI_Descriptor *dssi_descriptor(unsigned long index)
{
    return testDssiDescriptor(index);
}
#endif
#endif

// LV2: the binary of the bundle lv2/writes_file.lv2. LV2 is described from
// its data alone, so any sign of this code running is a fault: loading the
// library, asking for a descriptor or running the dynamic manifest each
// trace a word.
#if defined(TP_LV2_WRITES_FILE)
namespace {

__attribute__((constructor)) void traceLv2Load()
{
    trace("lv2 loaded");
}

} // namespace

TP_EXPORT const void *lv2_descriptor(unsigned int)
{
    trace("lv2 descriptor");
    return nullptr;
}

TP_EXPORT int lv2_dyn_manifest_open(void **, const void *const *)
{
    trace("lv2 dynamic manifest");
    return 1;
}
#endif

// LV2 (check_lv2_*): the binary of a check bundle (tests/plugins/checklv2),
// one stereo effect named TP_LV2_URI, whose gain is control port 4 and
// whose state is that gain, saved and restored through the state interface.
#if defined(TP_CHECK_LV2)
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace {

constexpr char kLv2Uri[] = TP_LV2_URI;

struct Lv2Instance
{
    Sound sound;
    float *ports[5] = {};
    LV2_URID gainKey = 0;
    LV2_URID floatType = 0;
};

LV2_Handle instantiateLv2(const LV2_Descriptor *, double rate, const char *, const LV2_Feature *const *features)
{
    const LV2_URID_Map *map = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map *>(features[i]->data);
    }
    if (!map)
        return nullptr; // the bundle declares the map required
    auto *instance = new Lv2Instance;
    instance->sound.rate = rate;
    instance->gainKey = map->map(map->handle, "urn:kestrune:tests:check#gain");
    instance->floatType = map->map(map->handle, "http://lv2plug.in/ns/ext/atom#Float");
    return instance;
}

void connectLv2(LV2_Handle handle, uint32_t port, void *data)
{
    if (port < 5)
        static_cast<Lv2Instance *>(handle)->ports[port] = static_cast<float *>(data);
}

void runLv2(LV2_Handle handle, uint32_t frames)
{
    auto *instance = static_cast<Lv2Instance *>(handle);
    if (instance->ports[4])
        instance->sound.parameters[0] = *instance->ports[4];
    const float *in[] = {instance->ports[0], instance->ports[1]};
    float *out[] = {instance->ports[2], instance->ports[3]};
    instance->sound.process(in, 2, out, 2, int(frames));
}

void cleanupLv2(LV2_Handle handle)
{
    delete static_cast<Lv2Instance *>(handle);
}

LV2_State_Status saveLv2(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                         const LV2_Feature *const *)
{
    auto *instance = static_cast<Lv2Instance *>(handle);
    return LV2_State_Status(store(state, instance->gainKey, &instance->sound.parameters[0], sizeof(float),
                                  instance->floatType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
}

LV2_State_Status restoreLv2(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                            const LV2_Feature *const *)
{
    auto *instance = static_cast<Lv2Instance *>(handle);
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void *value = retrieve(state, instance->gainKey, &size, &type, &flags);
    std::string bytes = instance->sound.save();
    if (value && size == sizeof(float) && type == instance->floatType)
        std::memcpy(&bytes[0], value, sizeof(float));
    return instance->sound.load(bytes.data(), bytes.size()) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

const void *lv2ExtensionData(const char *uri)
{
    static const LV2_State_Interface state = {saveLv2, restoreLv2};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor kLv2Descriptor
    = {kLv2Uri, instantiateLv2, connectLv2, nullptr, runLv2, nullptr, cleanupLv2, lv2ExtensionData};

} // namespace

TP_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index)
{
    return index == 0 ? &kLv2Descriptor : nullptr;
}
#endif

// ---------------------------------------------------------------------------
// VST 3 and CLAP variants (vst3_*, clap_*): one module with several classes
// or plug-ins, an effect and an instrument, or one misbehaviour. Faults
// are named <fault>_in_<place>: a crash, a hang or an exit() in the entry
// (ModuleEntry, clap_entry's init), the factory (GetPluginFactory,
// get_factory), the initialization of an instance, or the de-initialisation
// after every plug-in was read (ModuleExit, deinit). Trace words: entry,
// factory, init, terminate, destroy, exit (ModuleExit, deinit), and what
// went wrong: leaked <n>, uninitialized, extension-before-init, not-main-thread.
#if defined(TP_VST3) || defined(TP_CLAP)

#include <atomic>
#include <cstdint>

namespace {

[[maybe_unused]] void fault([[maybe_unused]] const char *place)
{
#if defined(TP_FAULT_CRASH)
    TP_CRASH();
#elif defined(TP_FAULT_HANG)
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
#elif defined(TP_FAULT_EXIT)
    std::exit(0);
#endif
}

#if defined(TP_FAULT_IN_ENTRY)
#define TP_FAULT_AT_ENTRY() fault("entry")
#else
#define TP_FAULT_AT_ENTRY()
#endif
#if defined(TP_FAULT_IN_FACTORY)
#define TP_FAULT_AT_FACTORY() fault("factory")
#else
#define TP_FAULT_AT_FACTORY()
#endif
#if defined(TP_FAULT_IN_INIT)
#define TP_FAULT_AT_INIT() fault("init")
#else
#define TP_FAULT_AT_INIT()
#endif
#if defined(TP_FAULT_IN_DEINIT)
#define TP_FAULT_AT_DEINIT() fault("deinit")
#else
#define TP_FAULT_AT_DEINIT()
#endif

// Objects alive, counted so that a scan that forgets a release shows.
std::atomic<int> liveObjects{0};

void traceLeaks()
{
    if (const int live = liveObjects.load())
        trace(("leaked " + std::to_string(live)).c_str());
}

} // namespace

#endif

#if defined(TP_VST3)
#include "probe/vst3/vst3abi.h"

namespace {

using namespace Vst3;

bool sameIid(const char *iid, const Iid &wanted)
{
    return std::memcmp(iid, wanted.bytes, sizeof wanted.bytes) == 0;
}

// Classes: an effect whose controller is a class of its own, that
// controller, and an instrument that is its own controller.
enum ClassRole { EffectClass, ControllerClass, InstrumentClass };

#if defined(TP_VST3_NO_CLASSES)
constexpr int32_t kClassCount = 0;
#elif defined(TP_VST3_MANY_CLASSES)
constexpr int32_t kClassCount = 10000;
#else
constexpr int32_t kClassCount = 3;
#endif

ClassRole roleOf(int32_t index)
{
#if defined(TP_VST3_MANY_CLASSES)
    (void)index;
    return EffectClass;
#else
    return ClassRole(index);
#endif
}

// Class IDs: "KTST", the role, then the index; stored on Windows in COM
// order, as modules built with the usual macros store them, so that a
// bridge hands a host the same ID as the Linux build's.
void classId(int32_t index, char *cid)
{
    Iid id{};
    std::memcpy(id.bytes, "KTST", 4);
    id.bytes[4] = char(roleOf(index));
    std::memcpy(id.bytes + 8, &index, sizeof index);
#if defined(_WIN32)
    id = swapComOrder(id);
#endif
    std::memcpy(cid, id.bytes, 16);
}

int32_t classIndexOf(const char *cid)
{
    Iid id{};
    std::memcpy(id.bytes, cid, 16);
#if defined(_WIN32)
    id = swapComOrder(id);
#endif
    int32_t index = -1;
    if (std::memcmp(id.bytes, "KTST", 4) == 0)
        std::memcpy(&index, id.bytes + 8, sizeof index);
    return index >= 0 && index < kClassCount ? index : -1;
}

void fillText(char *field, size_t size, const char *text)
{
#if defined(TP_VST3_UNTERMINATED)
    std::memset(field, text[0], size);
#else
    std::snprintf(field, size, "%s", text);
#endif
}

void fillText16(char16 *field, size_t size, const char *text)
{
#if defined(TP_VST3_UNTERMINATED)
    for (size_t i = 0; i < size; ++i)
        field[i] = char16(text[0]);
#else
    size_t i = 0;
    for (; text[i] && i + 1 < size; ++i)
        field[i] = char16(text[i]); // ASCII only
    field[i] = 0;
#endif
}

struct ClassTexts
{
    const char *category;
    const char *name;
    const char *subCategories;
};

ClassTexts textsOf(int32_t index)
{
    switch (roleOf(index)) {
    case EffectClass:
        return {kAudioModuleClass, "Test Delay", "Fx|Delay"};
    case ControllerClass:
        return {"Component Controller Class", "Test Delay Controller", ""};
    case InstrumentClass:
        return {kAudioModuleClass, "Test Synth", "Instrument|Synth"};
    }
    return {};
}

// The context a plug-in is initialized with must be the host application.
bool isHostApplication(void *context)
{
    if (!context)
        return false;
    auto *unknown = static_cast<Object<FUnknownVtbl> *>(context);
    void *host = nullptr;
    if (unknown->vtbl->queryInterface(unknown, kHostApplicationIid.bytes, &host) != kResultOk || !host)
        return false;
    char16 name[128] = {};
    auto *application = static_cast<Object<HostApplicationVtbl> *>(host);
    const bool named = application->vtbl->getName(application, name) == kResultOk && name[0] != 0;
    application->vtbl->unknown.release(application);
    return named;
}

tresult VST3_CALL notImplemented1(void *, void *)
{
    return kNotImplemented;
}

// Objects start at one reference and delete themselves at zero. The
// table pointer comes first, as the binary interface has it: no C++
// virtual functions here.
struct Component;
uint32_t releaseComponent(Component *component);
uint32_t addRefComponent(Component *component);

struct Controller
{
    const EditControllerVtbl *vtbl;
    std::atomic<uint32_t> refs{1};
    Component *owner = nullptr; // the component this is a face of, if any
#if defined(TP_CHECK)
    int32_t parameters = kParameters;
#else
    int32_t parameters = 3;
#endif
    double values[kParameters] = {0.5, 0.5, 0.5, 0.5};
    bool initialized = false;

    Controller();

    static tresult VST3_CALL queryInterface(void *self, const char *iid, void **object)
    {
        if (sameIid(iid, kFUnknownIid) || sameIid(iid, kEditControllerIid)) {
            addRefOf(self);
            *object = self;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL addRefOf(void *self)
    {
        auto *controller = static_cast<Controller *>(self);
        return controller->owner ? addRefComponent(controller->owner) : ++controller->refs;
    }
    static uint32_t VST3_CALL releaseOf(void *self)
    {
        auto *controller = static_cast<Controller *>(self);
        if (controller->owner)
            return releaseComponent(controller->owner);
        const uint32_t left = --controller->refs;
        if (left == 0) {
            delete controller;
            --liveObjects;
        }
        return left;
    }
    static tresult VST3_CALL initialize(void *self, void *context)
    {
        trace("controller-init");
        static_cast<Controller *>(self)->initialized = isHostApplication(context);
        return static_cast<Controller *>(self)->initialized ? kResultOk : kResultFalse;
    }
    static tresult VST3_CALL terminate(void *)
    {
        trace("controller-terminate");
        return kResultOk;
    }
    static int32_t VST3_CALL parameterCount(void *self)
    {
        auto *controller = static_cast<Controller *>(self);
        if (!controller->initialized)
            trace("uninitialized");
        return controller->parameters;
    }
    // Every parameter from 0 to 1, starting at 0.5, as the sound has them.
    static tresult VST3_CALL parameterInfo(void *self, int32_t index, ParameterInfo *info)
    {
        if (index < 0 || index >= static_cast<Controller *>(self)->parameters)
            return kInvalidArgument;
        *info = ParameterInfo{};
        info->id = uint32_t(index);
        fillText16(info->title, 128, "Parameter");
        info->defaultNormalizedValue = 0.5;
        info->flags = 1; // automatable
        return kResultOk;
    }
    static tresult VST3_CALL noText(void *, uint32_t, double, char16 *)
    {
        return kNotImplemented;
    }
    static tresult VST3_CALL noValue(void *, uint32_t, char16 *, double *)
    {
        return kNotImplemented;
    }
    static double VST3_CALL same(void *, uint32_t, double value)
    {
        return value;
    }
    static double VST3_CALL normalized(void *self, uint32_t id)
    {
        return id < uint32_t(kParameters) ? static_cast<Controller *>(self)->values[id] : 0.0;
    }
    static tresult VST3_CALL setNormalized(void *self, uint32_t id, double value)
    {
        if (id >= uint32_t(kParameters))
            return kInvalidArgument;
        static_cast<Controller *>(self)->values[id] = value;
        return kResultOk;
    }
    static tresult VST3_CALL setHandler(void *, void *)
    {
        return kResultOk;
    }
    static void *VST3_CALL noView(void *, const char *)
    {
        return nullptr;
    }
};

const EditControllerVtbl controllerVtbl = {{Controller::queryInterface, Controller::addRefOf, Controller::releaseOf},
                                           Controller::initialize,
                                           Controller::terminate,
                                           notImplemented1,
                                           notImplemented1,
                                           notImplemented1,
                                           Controller::parameterCount,
                                           Controller::parameterInfo,
                                           Controller::noText,
                                           Controller::noValue,
                                           Controller::same,
                                           Controller::same,
                                           Controller::normalized,
                                           Controller::setNormalized,
                                           Controller::setHandler,
                                           Controller::noView};

Controller::Controller()
    : vtbl(&controllerVtbl)
{
}

struct Bus
{
    int32_t channels;
    int32_t busType;
};

struct Component
{
    const ComponentVtbl *vtbl;
    std::atomic<uint32_t> refs{1};
    int32_t index;
    bool initialized = false;
    Controller ownController; // the instrument is its own controller
    // The audio processor face, counted with the component.
    struct Processor
    {
        const AudioProcessorVtbl *vtbl;
        Component *owner;
    } processor;
    Sound sound;

    explicit Component(int32_t classIndex);

    std::vector<Bus> buses(int32_t type, int32_t direction) const
    {
        const bool instrument = roleOf(index) == InstrumentClass;
        if (type == kAudio && direction == kInput)
            return instrument ? std::vector<Bus>{} : std::vector<Bus>{{2, kMain}, {1, kAux}};
        if (type == kAudio && direction == kOutput)
            return instrument ? std::vector<Bus>{{2, kMain}, {2, kAux}} : std::vector<Bus>{{2, kMain}};
        if (type == kEvent && direction == kInput && instrument)
            return {{16, kMain}};
        return {};
    }

    static tresult VST3_CALL queryInterface(void *self, const char *iid, void **object)
    {
        auto *component = static_cast<Component *>(self);
        if (sameIid(iid, kFUnknownIid) || sameIid(iid, kComponentIid)) {
            ++component->refs;
            *object = self;
            return kResultOk;
        }
        if (sameIid(iid, kEditControllerIid) && roleOf(component->index) == InstrumentClass) {
            ++component->refs;
            *object = &component->ownController;
            return kResultOk;
        }
        if (sameIid(iid, kAudioProcessorIid)) {
            ++component->refs;
            *object = &component->processor;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    static tresult VST3_CALL initialize(void *self, void *context)
    {
        trace("init");
        TP_FAULT_AT_INIT();
        auto *component = static_cast<Component *>(self);
        component->initialized = isHostApplication(context);
        return component->initialized ? kResultOk : kResultFalse;
    }
    static tresult VST3_CALL terminate(void *self)
    {
        trace("terminate");
        static_cast<Component *>(self)->initialized = false;
        return kResultOk;
    }
    static tresult VST3_CALL controllerClassId(void *self, char *out)
    {
        const int32_t index = static_cast<Component *>(self)->index;
        if (roleOf(index) != EffectClass || kClassCount < 2)
            return kNotImplemented;
        classId(1, out);
        return kResultOk;
    }
    static tresult VST3_CALL setIoMode(void *, int32_t) { return kNotImplemented; }
    static int32_t VST3_CALL busCount(void *self, int32_t type, int32_t direction)
    {
        auto *component = static_cast<Component *>(self);
        if (!component->initialized)
            trace("uninitialized");
        return int32_t(component->buses(type, direction).size());
    }
    static tresult VST3_CALL busInfo(void *self, int32_t type, int32_t direction, int32_t index, BusInfo *info)
    {
        const std::vector<Bus> buses = static_cast<Component *>(self)->buses(type, direction);
        if (index < 0 || size_t(index) >= buses.size())
            return kInvalidArgument;
        *info = BusInfo{};
        info->mediaType = type;
        info->direction = direction;
        info->channelCount = buses[size_t(index)].channels;
        info->busType = buses[size_t(index)].busType;
        fillText16(info->name, 128, "Bus");
        return kResultOk;
    }
    static tresult VST3_CALL routingInfo(void *, void *, void *) { return kNotImplemented; }
    static tresult VST3_CALL activateBus(void *, int32_t, int32_t, int32_t, uint8_t) { return kResultOk; }
    static tresult VST3_CALL setActive(void *, uint8_t) { return kResultOk; }
    // The state is the sound's parameters, through the host's stream.
    static tresult VST3_CALL setState(void *self, void *stream)
    {
        auto *bytes = static_cast<Object<BStreamVtbl> *>(stream);
        char buffer[64] = {};
        int32_t done = 0;
        if (!bytes || bytes->vtbl->read(bytes, buffer, sizeof buffer, &done) != kResultOk || done < 0)
            return kResultFalse;
        return static_cast<Component *>(self)->sound.load(buffer, size_t(done)) ? kResultOk : kResultFalse;
    }
    static tresult VST3_CALL getState(void *self, void *stream)
    {
        auto *bytes = static_cast<Object<BStreamVtbl> *>(stream);
        std::string state = static_cast<Component *>(self)->sound.save();
        int32_t done = 0;
        if (!bytes || bytes->vtbl->write(bytes, &state[0], int32_t(state.size()), &done) != kResultOk
            || done != int32_t(state.size()))
            return kResultFalse;
        return kResultOk;
    }
};

Component *ownerOf(void *processor)
{
    return static_cast<Component::Processor *>(processor)->owner;
}

tresult VST3_CALL processorQuery(void *self, const char *iid, void **object)
{
    return Component::queryInterface(ownerOf(self), iid, object);
}

uint32_t VST3_CALL processorAddRef(void *self)
{
    return addRefComponent(ownerOf(self));
}

uint32_t VST3_CALL processorRelease(void *self)
{
    return releaseComponent(ownerOf(self));
}

tresult VST3_CALL setArrangements(void *, uint64_t *, int32_t, uint64_t *, int32_t)
{
    return kResultOk;
}

tresult VST3_CALL arrangement(void *self, int32_t direction, int32_t index, uint64_t *speakers)
{
    const std::vector<Bus> buses = ownerOf(self)->buses(kAudio, direction);
    if (index < 0 || size_t(index) >= buses.size())
        return kInvalidArgument;
    *speakers = buses[size_t(index)].channels == 1 ? kSpeakerMono : kSpeakerStereo;
    return kResultOk;
}

tresult VST3_CALL sampleSize(void *, int32_t size)
{
    return size == kSample32 ? kResultOk : kResultFalse;
}

uint32_t VST3_CALL noSamples(void *)
{
    return 0;
}

tresult VST3_CALL setupProcessing(void *self, ProcessSetup *setup)
{
    ownerOf(self)->sound.rate = setup->sampleRate;
    return kResultOk;
}

tresult VST3_CALL setProcessing(void *, uint8_t)
{
    return kResultOk;
}

// Notes from the event list, and each changed parameter's last point.
void takeChanges(Sound &sound, ProcessData *data)
{
    if (auto *events = static_cast<Object<EventListVtbl> *>(data->inputEvents)) {
        const int32_t count = events->vtbl->getEventCount(events);
        for (int32_t i = 0; i < count; ++i) {
            Event event{};
            if (events->vtbl->getEvent(events, i, &event) != kResultOk)
                continue;
            if (event.type == kNoteOnEvent && event.noteOn.velocity > 0)
                sound.noteOn(event.noteOn.pitch);
            else if (event.type == kNoteOnEvent || event.type == kNoteOffEvent)
                sound.noteOff(event.noteOff.pitch);
        }
    }
    if (auto *changes = static_cast<Object<ParameterChangesVtbl> *>(data->inputParameterChanges)) {
        const int32_t count = changes->vtbl->getParameterCount(changes);
        for (int32_t i = 0; i < count; ++i) {
            auto *queue = static_cast<Object<ParamValueQueueVtbl> *>(changes->vtbl->getParameterData(changes, i));
            const int32_t points = queue ? queue->vtbl->getPointCount(queue) : 0;
            int32_t offset = 0;
            double value = 0;
            if (points > 0 && queue->vtbl->getPoint(queue, points - 1, &offset, &value) == kResultOk) {
                const uint32_t id = queue->vtbl->getParameterId(queue);
                if (id < uint32_t(kParameters))
                    sound.parameters[id] = float(value);
            }
        }
    }
}

tresult VST3_CALL processBlock(void *self, ProcessData *data)
{
    Sound &sound = ownerOf(self)->sound;
    takeChanges(sound, data);
    if (data->numOutputs < 1 || data->numSamples <= 0)
        return kResultOk; // a flush: parameters only
    const AudioBusBuffers &out = data->outputs[0];
    const bool input = data->numInputs > 0 && !sound.instrument;
    sound.process(input ? data->inputs[0].channelBuffers32 : nullptr, input ? data->inputs[0].numChannels : 0,
                  out.channelBuffers32, out.numChannels, data->numSamples);
    return kResultOk;
}

const AudioProcessorVtbl processorVtbl = {{processorQuery, processorAddRef, processorRelease},
                                          setArrangements,
                                          arrangement,
                                          sampleSize,
                                          noSamples,
                                          setupProcessing,
                                          setProcessing,
                                          processBlock,
                                          noSamples};

uint32_t addRefComponent(Component *component)
{
    return ++component->refs;
}

uint32_t releaseComponent(Component *component)
{
    const uint32_t left = --component->refs;
    if (left == 0) {
        delete component;
        --liveObjects;
    }
    return left;
}

uint32_t VST3_CALL addRefComponentOf(void *self)
{
    return addRefComponent(static_cast<Component *>(self));
}

uint32_t VST3_CALL releaseComponentOf(void *self)
{
    return releaseComponent(static_cast<Component *>(self));
}

const ComponentVtbl componentVtbl = {{Component::queryInterface, addRefComponentOf, releaseComponentOf},
                                     Component::initialize,
                                     Component::terminate,
                                     Component::controllerClassId,
                                     Component::setIoMode,
                                     Component::busCount,
                                     Component::busInfo,
                                     Component::routingInfo,
                                     Component::activateBus,
                                     Component::setActive,
                                     Component::setState,
                                     Component::getState};

Component::Component(int32_t classIndex)
    : vtbl(&componentVtbl)
    , index(classIndex)
    , processor{&processorVtbl, this}
{
    ++liveObjects;
    // A face of this component, counted with it.
    ownController.owner = this;
#if !defined(TP_CHECK)
    ownController.parameters = 5;
#endif
    processor.owner = this;
    sound.instrument = roleOf(index) == InstrumentClass;
    ownController.initialized = true;
}

// The one factory, answering IPluginFactory 1 to 3 with itself.
struct Factory
{
    const PluginFactoryVtbl *vtbl;
    std::atomic<uint32_t> refs{0};

    static tresult VST3_CALL queryInterface(void *self, const char *iid, void **object)
    {
#if defined(TP_VST3_FACTORY_V1)
        // An early module: the first factory interface only, with its short class records.
        const bool answered = sameIid(iid, kFUnknownIid) || sameIid(iid, kPluginFactoryIid);
#else
        const bool answered = sameIid(iid, kFUnknownIid) || sameIid(iid, kPluginFactoryIid)
            || sameIid(iid, kPluginFactory2Iid) || sameIid(iid, kPluginFactory3Iid);
#endif
        if (answered) {
            addRefOf(self);
            *object = self;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    static uint32_t VST3_CALL addRefOf(void *self)
    {
        if (static_cast<Factory *>(self)->refs++ == 0)
            ++liveObjects;
        return static_cast<Factory *>(self)->refs;
    }
    static uint32_t VST3_CALL releaseOf(void *self)
    {
        const uint32_t left = --static_cast<Factory *>(self)->refs;
        if (left == 0)
            --liveObjects;
        return left;
    }
    static tresult VST3_CALL factoryInfo(void *, PFactoryInfo *info)
    {
        *info = PFactoryInfo{};
        fillText(info->vendor, sizeof info->vendor, "Kestrune Tests");
        info->flags = 16; // Unicode
        return kResultOk;
    }
    static int32_t VST3_CALL countClasses(void *)
    {
        return kClassCount;
    }
    static tresult VST3_CALL classInfo(void *, int32_t index, PClassInfo *info)
    {
        if (index < 0 || index >= kClassCount)
            return kInvalidArgument;
        *info = PClassInfo{};
        classId(index, info->cid);
        std::snprintf(info->category, sizeof info->category, "%s", textsOf(index).category);
        fillText(info->name, sizeof info->name, textsOf(index).name);
        return kResultOk;
    }
    static tresult VST3_CALL createInstance(void *, const char *cid, const char *iid, void **object)
    {
        *object = nullptr;
        const int32_t index = classIndexOf(cid);
        if (index < 0)
            return kInvalidArgument;
        if (roleOf(index) == ControllerClass && sameIid(iid, kEditControllerIid)) {
            *object = new Controller();
            ++liveObjects;
            return kResultOk;
        }
        if (roleOf(index) != ControllerClass && sameIid(iid, kComponentIid)) {
            *object = new Component(index);
            return kResultOk;
        }
        return kNoInterface;
    }
    static tresult VST3_CALL classInfo2(void *, int32_t, PClassInfo2 *)
    {
        return kNotImplemented; // the Unicode record is offered
    }
    static tresult VST3_CALL classInfoUnicode(void *, int32_t index, PClassInfoW *info)
    {
        if (index < 0 || index >= kClassCount)
            return kInvalidArgument;
        *info = PClassInfoW{};
        classId(index, info->cid);
        info->cardinality = 0x7FFFFFFF;
        std::snprintf(info->category, sizeof info->category, "%s", textsOf(index).category);
        fillText16(info->name, 64, textsOf(index).name);
        fillText(info->subCategories, sizeof info->subCategories, textsOf(index).subCategories);
        fillText16(info->vendor, 64, index == 0 ? "" : "Kestrune Synths"); // the first falls back to the factory's
        fillText16(info->version, 64, "1.2.3");
        fillText16(info->sdkVersion, 64, "VST 3.7.14");
        return kResultOk;
    }
    static tresult VST3_CALL setHostContext(void *, void *context)
    {
        trace(context ? "context" : "no-context");
        return kResultOk;
    }
};

const PluginFactoryVtbl factoryVtbl = {{Factory::queryInterface, Factory::addRefOf, Factory::releaseOf},
                                       Factory::factoryInfo,
                                       Factory::countClasses,
                                       Factory::classInfo,
                                       Factory::createInstance,
                                       Factory::classInfo2,
                                       Factory::classInfoUnicode,
                                       Factory::setHostContext};
Factory factory = {&factoryVtbl};

} // namespace

#if defined(_WIN32)
// Windows modules are started and stopped without arguments.
TP_EXPORT bool InitDll()
#else
TP_EXPORT bool ModuleEntry(void *)
#endif
{
    trace("entry");
    TP_FAULT_AT_ENTRY();
    return true;
}

#if defined(_WIN32)
TP_EXPORT bool ExitDll()
#else
TP_EXPORT bool ModuleExit()
#endif
{
    trace("exit");
    traceLeaks();
    TP_FAULT_AT_DEINIT();
    return true;
}

TP_EXPORT void *VST3_CALL GetPluginFactory()
{
    trace("factory");
    TP_FAULT_AT_FACTORY();
    Factory::addRefOf(&factory);
    return &factory;
}
#endif

#if defined(TP_CLAP)
#include "probe/clap/clapabi.h"

namespace {

#if defined(TP_CLAP_NO_PLUGINS)
constexpr uint32_t kPluginCount = 0;
#elif defined(TP_CLAP_MANY_PLUGINS)
constexpr uint32_t kPluginCount = 10000;
#elif defined(TP_CLAP_NULL_FIELDS)
constexpr uint32_t kPluginCount = 3;
#else
constexpr uint32_t kPluginCount = 2;
#endif

const char *const effectFeatures[] = {"audio-effect", "delay", "stereo", nullptr};
const char *const instrumentFeatures[] = {"instrument", "synthesizer", nullptr};

const Clap::PluginDescriptor effectDescriptor
    = {{1, 2, 10}, "com.kestrune.tests.delay", "Test Delay",  "Kestrune Tests", "", "", "",
       "1.2.3",    "Delays what it hears",     effectFeatures};
const Clap::PluginDescriptor instrumentDescriptor
    = {{1, 2, 10}, "com.kestrune.tests.synth", "Test Synth", "Kestrune Synths", nullptr, nullptr, nullptr, "2.0",
       nullptr,    instrumentFeatures};
// Only the name and id given: a host must take every other field as absent.
const Clap::PluginDescriptor bareDescriptor
    = {{1, 0, 0}, "com.kestrune.tests.bare", "Bare", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const Clap::PluginDescriptor noIdDescriptor
    = {{1, 0, 0}, nullptr, "No Id", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const Clap::PluginDescriptor *descriptorAt(uint32_t index)
{
#if defined(TP_CLAP_NULL_FIELDS)
    const Clap::PluginDescriptor *descriptors[] = {nullptr, &noIdDescriptor, &bareDescriptor};
    return index < kPluginCount ? descriptors[index] : nullptr;
#else
    if (index >= kPluginCount)
        return nullptr;
    return index % 2 == 0 ? &effectDescriptor : &instrumentDescriptor;
#endif
}

struct Instance
{
    Clap::Plugin plugin;
    const Clap::Host *host;
    bool instrument;
    bool initialized = false;
    Sound sound;
};

Instance *instanceOf(const Clap::Plugin *plugin)
{
    return static_cast<Instance *>(plugin->pluginData);
}

bool initPlugin(const Clap::Plugin *plugin)
{
    trace("init");
    TP_FAULT_AT_INIT();
    Instance *instance = instanceOf(plugin);
    const auto *threads = static_cast<const Clap::HostThreadCheck *>(
        instance->host->getExtension(instance->host, Clap::kThreadCheckId));
    if (!threads || !threads->isMainThread(instance->host) || threads->isAudioThread(instance->host)) {
        trace("not-main-thread");
        return false;
    }
#if !defined(TP_CLAP_MANY_PLUGINS)
    if (const auto *log
        = static_cast<const Clap::HostLog *>(instance->host->getExtension(instance->host, Clap::kLogId)))
        log->log(instance->host, 1, "initialized");
#endif
    instance->initialized = true;
    return true;
}

void destroyPlugin(const Clap::Plugin *plugin)
{
    trace("destroy");
    delete instanceOf(plugin);
    --liveObjects;
}

uint32_t audioPortCount(const Clap::Plugin *plugin, bool isInput)
{
    // The effect: stereo in with a mono side-chain, stereo out; the instrument: stereo out only.
    return instanceOf(plugin)->instrument ? (isInput ? 0 : 1) : (isInput ? 2 : 1);
}

bool audioPort(const Clap::Plugin *plugin, uint32_t index, bool isInput, Clap::AudioPortInfo *info)
{
    if (index >= audioPortCount(plugin, isInput))
        return false;
    *info = Clap::AudioPortInfo{};
    info->id = index;
    std::memset(info->name, 'P', sizeof info->name); // fills the field, no terminating NUL
    info->flags = index == 0 ? Clap::kAudioPortIsMain : 0;
    info->channelCount = index == 0 ? 2 : 1;
    info->inPlacePair = 0xFFFFFFFF;
    return true;
}

uint32_t notePortCount(const Clap::Plugin *plugin, bool isInput)
{
    return instanceOf(plugin)->instrument && isInput ? 1 : 0;
}

bool notePort(const Clap::Plugin *plugin, uint32_t index, bool isInput, Clap::NotePortInfo *info)
{
    if (index >= notePortCount(plugin, isInput))
        return false;
    *info = Clap::NotePortInfo{};
    info->supportedDialects = Clap::kNoteDialectClap | Clap::kNoteDialectMidi;
    info->preferredDialect = Clap::kNoteDialectMidi;
    return true;
}

[[maybe_unused]] uint32_t parameterCount(const Clap::Plugin *plugin)
{
    return instanceOf(plugin)->instrument ? 7 : 4;
}

#if defined(TP_CHECK)
// A check's plug-ins: the sound's parameters, from 0 to 1, and its state.
uint32_t checkParameterCount(const Clap::Plugin *)
{
    return kParameters;
}

bool parameterInfo(const Clap::Plugin *, uint32_t index, Clap::ParamInfo *info)
{
    if (index >= uint32_t(kParameters))
        return false;
    *info = Clap::ParamInfo{};
    info->id = index;
    info->flags = 32; // automatable
    std::snprintf(info->name, sizeof info->name, "Parameter %u", unsigned(index));
    info->maxValue = 1;
    info->defaultValue = 0.5;
    return true;
}

bool parameterValue(const Clap::Plugin *plugin, uint32_t id, double *value)
{
    if (id >= uint32_t(kParameters))
        return false;
    *value = instanceOf(plugin)->sound.parameters[id];
    return true;
}

bool valueToText(const Clap::Plugin *, uint32_t, double value, char *text, uint32_t size)
{
    return std::snprintf(text, size, "%.3f", value) > 0;
}

bool textToValue(const Clap::Plugin *, uint32_t, const char *text, double *value)
{
    *value = std::atof(text);
    return true;
}

void takeEvents(Sound &sound, const Clap::InputEvents *events)
{
    const uint32_t count = events ? events->size(events) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Clap::EventHeader *event = events->get(events, i);
        if (!event || event->spaceId != Clap::kCoreEventSpace)
            continue;
        if (event->type == Clap::kEventNoteOn)
            sound.noteOn(reinterpret_cast<const Clap::EventNote *>(event)->key);
        else if (event->type == Clap::kEventNoteOff)
            sound.noteOff(reinterpret_cast<const Clap::EventNote *>(event)->key);
        else if (event->type == Clap::kEventParamValue) {
            const auto *change = reinterpret_cast<const Clap::EventParamValue *>(event);
            if (change->paramId < uint32_t(kParameters))
                sound.parameters[change->paramId] = float(change->value);
        }
    }
}

void flushParameters(const Clap::Plugin *plugin, const Clap::InputEvents *in, const Clap::OutputEvents *)
{
    takeEvents(instanceOf(plugin)->sound, in);
}

bool saveState(const Clap::Plugin *plugin, const Clap::OStream *stream)
{
    const std::string bytes = instanceOf(plugin)->sound.save();
    for (size_t done = 0; done < bytes.size();) {
        const int64_t written = stream->write(stream, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

bool loadState(const Clap::Plugin *plugin, const Clap::IStream *stream)
{
    std::string bytes;
    char buffer[64];
    for (int64_t got; (got = stream->read(stream, buffer, sizeof buffer)) != 0;) {
        if (got < 0)
            return false;
        bytes.append(buffer, size_t(got));
    }
    return instanceOf(plugin)->sound.load(bytes.data(), bytes.size());
}

const Clap::PluginParams params
    = {checkParameterCount, parameterInfo, parameterValue, valueToText, textToValue, flushParameters};
const Clap::PluginState state = {saveState, loadState};
#else
void takeEvents(Sound &sound, const Clap::InputEvents *events)
{
    const uint32_t count = events ? events->size(events) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Clap::EventHeader *event = events->get(events, i);
        if (event && event->spaceId == Clap::kCoreEventSpace && event->type == Clap::kEventNoteOn)
            sound.noteOn(reinterpret_cast<const Clap::EventNote *>(event)->key);
        else if (event && event->spaceId == Clap::kCoreEventSpace && event->type == Clap::kEventNoteOff)
            sound.noteOff(reinterpret_cast<const Clap::EventNote *>(event)->key);
    }
}

const Clap::PluginParams params = {parameterCount, nullptr, nullptr, nullptr, nullptr, nullptr};
#endif

const Clap::PluginAudioPorts audioPorts = {audioPortCount, audioPort};
const Clap::PluginNotePorts notePorts = {notePortCount, notePort};
const int guiMarker = 0; // never called: its presence is what a scan reads

const void *pluginExtension(const Clap::Plugin *plugin, const char *id)
{
    Instance *instance = instanceOf(plugin);
    if (!instance->initialized) {
        trace("extension-before-init");
        return nullptr;
    }
    if (std::strcmp(id, Clap::kAudioPortsId) == 0)
        return &audioPorts;
    if (std::strcmp(id, Clap::kNotePortsId) == 0)
        return instance->instrument ? &notePorts : nullptr;
    if (std::strcmp(id, Clap::kParamsId) == 0)
        return &params;
    if (std::strcmp(id, Clap::kGuiId) == 0)
        return instance->instrument ? nullptr : &guiMarker;
#if defined(TP_CHECK)
    if (std::strcmp(id, Clap::kStateId) == 0)
        return &state;
#endif
    return nullptr;
}

bool activate(const Clap::Plugin *plugin, double rate, uint32_t, uint32_t)
{
    trace("activate");
    instanceOf(plugin)->sound.rate = rate;
    return true;
}
void noop(const Clap::Plugin *) { }
bool startProcessing(const Clap::Plugin *)
{
    return true;
}

// The main ports' first channels; the effect's side-chain is not heard.
int32_t process(const Clap::Plugin *plugin, const void *data)
{
    const auto *block = static_cast<const Clap::Process *>(data);
    Sound &sound = instanceOf(plugin)->sound;
    takeEvents(sound, block->inEvents);
    if (block->audioOutputsCount == 0)
        return Clap::kProcessContinue;
    const Clap::AudioBuffer &out = block->audioOutputs[0];
    const bool input = block->audioInputsCount > 0 && !sound.instrument;
    sound.process(input ? block->audioInputs[0].data32 : nullptr, input ? int(block->audioInputs[0].channelCount) : 0,
                  out.data32, int(out.channelCount), int(block->framesCount));
    return Clap::kProcessContinue;
}

uint32_t pluginCount(const Clap::PluginFactory *)
{
    return kPluginCount;
}

const Clap::PluginDescriptor *pluginDescriptor(const Clap::PluginFactory *, uint32_t index)
{
    return descriptorAt(index);
}

const Clap::Plugin *createPlugin(const Clap::PluginFactory *, const Clap::Host *host, const char *id)
{
    const Clap::PluginDescriptor *descriptor = nullptr;
    for (uint32_t index = 0; index < kPluginCount && !descriptor; ++index) {
        const Clap::PluginDescriptor *candidate = descriptorAt(index);
        if (candidate && candidate->id && id && std::strcmp(candidate->id, id) == 0)
            descriptor = candidate;
    }
    if (!descriptor || !host)
        return nullptr;
    auto *instance = new Instance{{}, host, descriptor == &instrumentDescriptor, false, Sound{}};
    instance->sound.instrument = instance->instrument;
    ++liveObjects;
    instance->plugin = {descriptor,      instance, initPlugin, destroyPlugin, activate,        noop,
                        startProcessing, noop,     noop,       process,       pluginExtension, noop};
    return &instance->plugin;
}

const Clap::PluginFactory pluginFactory = {pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char *path)
{
    trace("entry");
    TP_FAULT_AT_ENTRY();
    return path && *path;
}

void entryDeinit()
{
    trace("exit");
    traceLeaks();
    TP_FAULT_AT_DEINIT();
}

const void *entryFactory(const char *id)
{
    trace("factory");
    TP_FAULT_AT_FACTORY();
#if defined(TP_CLAP_ANY_FACTORY)
    // Wrong, but met in the wild: the plug-in factory whatever is asked.
    (void)id;
    return &pluginFactory;
#else
    return std::strcmp(id, Clap::kPluginFactoryId) == 0 ? &pluginFactory : nullptr;
#endif
}

} // namespace

#if defined(TP_CLAP_DRAFT_VERSION)
// Built against the format's draft: no host may call into it.
TP_EXPORT const Clap::PluginEntry clap_entry = {{0, 3, 0}, entryInit, entryDeinit, entryFactory};
#else
TP_EXPORT const Clap::PluginEntry clap_entry = {{1, 2, 10}, entryInit, entryDeinit, entryFactory};
#endif
#endif
