/* SPDX-License-Identifier: ISC */
#include "scan.h"

#include "clapscan.h"
#include "paths.h"
#include "vst2scan.h"
#include "vst3scan.h"

#include "contract/outcomecodes.h"

#include <windows.h>

namespace {

int describeByFormat(const std::string &path, const std::string &format, PlainFileDescription *description,
                     const PlainDescriptionRead &read)
{
    const std::wstring dosPath = dosPathOf(path);
    if (dosPath.empty()) {
        description->cause = "no Windows path reaches it (no Wine drive maps its folder)";
        return OutcomeNoName;
    }
    const DWORD attributes = GetFileAttributesW(dosPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return OutcomeNotFound;
        description->cause = "cannot be read: " + windowsErrorText(error);
        return OutcomeNoName;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (format == "vst3")
        return describeVst3Module(dosPath, path, folder, description, read);
    if (format != "vst2" && format != "clap") {
        description->cause = "this scanner does not read " + format + " plug-ins";
        return OutcomeNoName;
    }
    if (folder) {
        description->cause = "not a regular file";
        return OutcomeNoName;
    }
    return format == "vst2" ? describeVst2Library(dosPath, path, description, read)
                            : describeClapFile(dosPath, path, description, read);
}

} // namespace

int describeFile(const std::string &path, const std::string &format, PlainFileDescription *description,
                 const PlainDescriptionRead &read)
{
    int outcome = describeByFormat(path, format, description, read);
    // Ok names at least one plug-in, whatever a describer answered.
    if (outcome == OutcomeOk && description->plugins.empty()) {
        outcome = OutcomeNoName;
        if (description->cause.empty())
            description->cause = "no plug-in found in it";
    }
    return outcome;
}
