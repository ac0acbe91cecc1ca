/* SPDX-License-Identifier: ISC */
#include "vst3scan.h"

#include "paths.h"
#include "text.h"

#include "contract/outcomecodes.h"
#include "probe/vst3/modulescan.h"

#include <windows.h>

#include <vector>

namespace {

using InitDllProc = bool (*)();

#if defined(_WIN64)
constexpr char kArchitecture[] = "x86_64-win";
#else
constexpr char kArchitecture[] = "x86-win";
#endif

// The bundle's binary for this word size: Contents/<arch>/<stem>.vst3,
// else the only .vst3 file there. Its name, or empty.
std::wstring binaryNameIn(const std::wstring &dosBundle, const std::string &bundle)
{
    std::string stem = fileNameOf(bundle);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    const std::wstring folder = dosBundle + L"\\Contents\\" + fromUtf8(kArchitecture) + L"\\";
    const std::wstring named = fromUtf8(stem) + L".vst3";
    const DWORD attributes = GetFileAttributesW((folder + named).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return named;
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW((folder + L"*.vst3").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    return found.size() == 1 ? found.front() : std::wstring();
}

template <typename Proc> Proc symbol(HMODULE module, const char *name)
{
    return reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

} // namespace

int describeVst3Module(const std::wstring &dosPath, const std::string &path, bool isFolder,
                       PlainFileDescription *description, const PlainDescriptionRead &read)
{
    std::wstring dosBinary = dosPath;
    std::string binary = path;
    std::string bundle;
    if (isFolder) {
        bundle = path;
        while (bundle.size() > 1 && (bundle.back() == '/' || bundle.back() == '\\'))
            bundle.pop_back();
        std::wstring dosBundle = dosPath;
        while (!dosBundle.empty() && dosBundle.back() == L'\\')
            dosBundle.pop_back();
        const std::wstring name = binaryNameIn(dosBundle, bundle);
        if (name.empty()) {
            description->cause = std::string("no binary for ") + kArchitecture + " in the bundle";
            return OutcomeNoName;
        }
        dosBinary = dosBundle + L"\\Contents\\" + fromUtf8(kArchitecture) + L"\\" + name;
        binary = bundle + "/Contents/" + kArchitecture + "/" + toUtf8(name);
    }

    const HMODULE module = LoadLibraryExW(dosBinary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        description->cause = "not loadable: " + windowsErrorText(GetLastError());
        return OutcomeNoName;
    }
    const auto getFactory = symbol<Vst3::GetPluginFactoryProc>(module, "GetPluginFactory");
    const auto initDll = symbol<InitDllProc>(module, "InitDll");
    const auto exitDll = symbol<InitDllProc>(module, "ExitDll");
    int outcome = OutcomeOk;
    if (!getFactory) {
        description->cause = "no VST 3 entry point (GetPluginFactory missing)";
        outcome = OutcomeNoName;
    } else {
        if (initDll && !initDll()) {
            description->cause = "InitDll refused to start the module";
            outcome = OutcomeNoName;
        } else {
            outcome = describeModule(getFactory, binary, bundle, description, read);
        }
        // Paired with InitDll even when it refused, as hosts do.
        if (exitDll)
            exitDll();
    }
    // Left loaded: the probe ends next, and unloading would only let a
    // thread the plug-in left running crash in code no longer there.
    return outcome;
}
