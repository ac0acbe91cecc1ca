/* SPDX-License-Identifier: ISC */
/* Stands in for the Windows scanner in the launcher's tests: loads the
 * library at argv[1] (a Unix path; a VST 3 bundle's Windows module) and
 * writes a description naming one plug-in after the file to the file
 * OMBREL_DESCRIPTION_FILE names, as the scanner's contract says; exits 5
 * when the library does not load. With --watch-registry it watches the
 * registry as the scanner does (winprobe/registrywatch.h); with --standby it
 * waits for its scan as the scanner does (winprobe/standby.h), unless built
 * with NO_STANDBY. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static int watchRegistry(void)
{
    const HKEY roots[2] = {HKEY_LOCAL_MACHINE, HKEY_USERS};
    const DWORD changes = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_LAST_SET
        | REG_NOTIFY_CHANGE_SECURITY;
    HANDLE events[2];
    char line[64];
    for (int i = 0; i < 2; ++i) {
        events[i] = CreateEventA(0, TRUE, FALSE, 0);
        if (!events[i] || RegNotifyChangeKeyValue(roots[i], TRUE, changes, events[i], TRUE) != ERROR_SUCCESS)
            return 1;
    }
    fputs("armed\n", stdout);
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
        const int changed = WaitForMultipleObjects(2, events, FALSE, 0) != WAIT_TIMEOUT;
        for (int i = 0; changed && i < 2; ++i) {
            ResetEvent(events[i]);
            RegNotifyChangeKeyValue(roots[i], TRUE, changes, events[i], TRUE);
        }
        fputs(changed ? "changed\n" : "same\n", stdout);
        fflush(stdout);
    }
    return 0;
}

/* Says Wine is up, then reads "format\0path\0description file\0" to the
 * input's end into `request`; the three fields through the pointers. */
static int standBy(char *request, size_t size, const char **fields)
{
    size_t used = 0;
    size_t n;
    fputs("ombrel-winprobe: Wine is up, waiting for the scan\n", stderr);
    fflush(stderr);
    while (used < size && (n = fread(request + used, 1, size - used, stdin)) > 0)
        used += n;
    for (int i = 0, start = 0; i < 3; ++i) {
        const char *end = memchr(request + start, 0, used - start);
        if (!end)
            return 0;
        fields[i] = request + start;
        start = (int)(end - request) + 1;
    }
    return 1;
}

int main(int argc, char **argv)
{
    static char request[8192];
    const char *fields[3] = {0, 0, 0}; /* format, file, description file */
    if (argc == 2 && !strcmp(argv[1], "--watch-registry"))
        return watchRegistry();
    if (argc == 2 && !strcmp(argv[1], "--standby")) {
#ifdef NO_STANDBY
        return 1; /* a scanner that cannot wait: Wine cannot be booted ahead with it */
#else
        if (!standBy(request, sizeof request, fields))
            return 0;
#endif
    } else if (argc >= 2) {
        fields[0] = getenv("OMBREL_SCAN_FORMAT");
        fields[1] = argv[1];
        fields[2] = getenv("OMBREL_DESCRIPTION_FILE");
    } else {
        return 1;
    }
    char path[4096];
    const char *name = strrchr(fields[1], '/') ? strrchr(fields[1], '/') + 1 : fields[1];
    DWORD attributes;
    snprintf(path, sizeof path, "Z:%s", fields[1]);
    for (char *c = path; *c; ++c)
        if (*c == '/')
            *c = '\\';
    attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        char module[4096];
        snprintf(module, sizeof module, "%s\\Contents\\%s\\%s", path, sizeof(void *) == 8 ? "x86_64-win" : "x86-win",
                 name);
        strcpy(path, module);
    }
    const char *described = fields[2];
    const char *format = fields[0];
    FILE *out = described ? fopen(described, "w") : 0;
    if (!out)
        return 6;
    if (!LoadLibraryA(path)) {
        fputs("{\"plugins\":[]}", out);
        fclose(out);
        return 5;
    }
    fprintf(out, "{\"plugins\":[{\"format\":\"%s\",\"name\":\"%s\"}]}", format ? format : "", name);
    fclose(out);
    return 0;
}
