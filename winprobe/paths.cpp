/* SPDX-License-Identifier: ISC */
#include "paths.h"

#include "text.h"

#include <windows.h>

namespace {

using DosFileNameProc = WCHAR *(CDECL *)(LPCSTR unixPath);

} // namespace

std::wstring dosPathOf(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return fromUtf8(path);
    static const auto translate = reinterpret_cast<DosFileNameProc>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!translate)
        return std::wstring();
    WCHAR *dos = translate(path.c_str());
    if (!dos)
        return std::wstring();
    std::wstring result(dos);
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

std::string fileNameOf(const std::string &path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string baseNameOf(const std::string &path)
{
    const std::string name = fileNameOf(path);
    return name.substr(0, name.find('.'));
}

std::string windowsErrorText(unsigned long code)
{
    std::string text = "error " + std::to_string(code);
    WCHAR *message = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length && message) {
        std::string said = toUtf8(std::wstring(message, length));
        while (!said.empty()
               && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
            said.pop_back();
        if (!said.empty())
            text += " (" + said + ")";
    }
    if (message)
        LocalFree(message);
    return text;
}
