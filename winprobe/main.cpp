/* SPDX-License-Identifier: ISC */
// ombrel-winprobe64.exe / ombrel-winprobe32.exe: describes one Windows
// plug-in file for the launcher, run by Wine's loader of its word size
// (/usr/lib/wine/wine64, /usr/lib/wine/wine), as the Linux scanner
// describes a Linux one.
//
// Usage: ombrel-winprobe64.exe <plug-in path>
//        ombrel-winprobe64.exe --watch-registry   (registrywatch.h)
//        ombrel-winprobe64.exe --standby          (standby.h: the path, format
//                                                 and description file read
//                                                 once Wine is up)
//   the path is a Unix path (translated by Wine) or a DOS path; a VST 2
//   .dll, a CLAP .clap, a VST 3 bundle folder or single-file .vst3.
// Environment:
//   OMBREL_SCAN_FORMAT       vst2 (also when unset), vst3 or clap
//   OMBREL_DESCRIPTION_FILE  the (Unix or DOS) path the description is
//                            written to, in the scanner's bytes
//                            (contract/filedescription.cpp); unset: none
// Wine hands over the arguments and environment in the locale's encoding:
// run the probe under a UTF-8 locale (LC_ALL=C.UTF-8) or a path beyond
// ASCII does not arrive whole.
// The description is written as soon as the plug-ins are read, before the
// module is de-initialised and unloaded, and again at the end.
// Exit code (contract/outcome.h):
//   0    read: the description names at least one plug-in
//   1    no path given
//   3    nothing at the path
//   4    the plug-in ended the process (ExitProcess, exit), at any time
//   5    nothing of the format; the description's cause says why
//   6    the description could not be written
//   139  the plug-in crashed (132 illegal instruction, 134 abort())
// Standard error: `scanning plugin "<path>"` first; last a quoted status
// ("OK", "Plugin binary file not found", "not a <format> plug-in: <cause>",
// "Unspecified failure", "the plug-in crashed: exception 0x...").

#include "exitguard.h"
#include "paths.h"
#include "registrywatch.h"
#include "scan.h"
#include "standby.h"
#include "text.h"

#include "contract/outcomecodes.h"
#include "probe/plainjson.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

namespace {

std::string environment(const wchar_t *name)
{
    const wchar_t *value = _wgetenv(name);
    return value ? toUtf8(value) : std::string();
}

// Control characters of a path or cause would forge lines of their own.
void writeLine(const std::string &line)
{
    std::string safe = line;
    for (char &c : safe) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    safe += '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), safe.data(), DWORD(safe.size()), &written, nullptr);
}

std::string quoted(const std::string &text)
{
    return '"' + text + '"';
}

// Writes each new version of the description over the last; a file cut
// short does not parse, so no rename is needed.
class DescriptionWriter
{
public:
    explicit DescriptionWriter(const std::string &file)
        : m_file(file.empty() ? std::wstring() : dosPathOf(file))
        , m_wanted(!file.empty())
    {
    }

    bool write(const PlainFileDescription &description)
    {
        if (!m_wanted)
            return true;
        const std::string bytes = descriptionToJson(description);
        if (bytes == m_written)
            return true;
        const HANDLE out = m_file.empty()
            ? INVALID_HANDLE_VALUE
            : CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const bool whole
            = WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == DWORD(bytes.size());
        CloseHandle(out);
        if (whole)
            m_written = bytes;
        return whole;
    }

private:
    std::wstring m_file;
    bool m_wanted;
    std::string m_written;
};

const char *statusText(int outcome)
{
    switch (outcome) {
    case OutcomeOk:
        return "OK";
    case OutcomeNotFound:
        return "Plugin binary file not found";
    case OutcomeError:
        return "Error";
    default:
        return "Unknown failure state";
    }
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc == 2 && std::wcscmp(argv[1], L"--watch-registry") == 0)
        return watchRegistry();
    StandbyRequest scan;
    if (argc == 2 && std::wcscmp(argv[1], L"--standby") == 0) {
        if (!waitForScan(&scan))
            return 0;
    } else if (argc >= 2) {
        scan = {environment(L"OMBREL_SCAN_FORMAT"), toUtf8(argv[1]), environment(L"OMBREL_DESCRIPTION_FILE")};
    }
    installExitGuard();
    if (argc < 2) {
        writeLine("no plugin file given to helper process");
        endProbe(1);
    }
    const std::string &path = scan.path;
    const std::string format = scan.format.empty() ? std::string("vst2") : scan.format;
    const std::string &file = scan.descriptionFile;
    writeLine("scanning plugin " + quoted(path));

    DescriptionWriter writer(file);
    PlainFileDescription description;
    int outcome
        = describeFile(path, format, &description, [&writer](const PlainFileDescription &read) { writer.write(read); });
    if (outcome != OutcomeNotFound && !writer.write(description)) {
        writeLine("cannot write the description to " + quoted(file));
        outcome = OutcomeError;
    }
    if (outcome == OutcomeNoName && !description.cause.empty())
        writeLine(quoted("not a " + format + " plug-in: " + description.cause));
    else
        writeLine(quoted(statusText(outcome)));
    // Straight out: a thread the plug-in left running or its detach code
    // must not hold the probe or change its code.
    endProbe(outcome);
}
