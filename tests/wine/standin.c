/* Stands in for the Windows scanner in the launcher's tests: loads the
 * library at argv[1] (a Unix path; a VST 3 bundle's Windows module) and
 * writes a description naming one plug-in after the file to the file
 * OMBREL_DESCRIPTION_FILE names, as the scanner's contract says; exits 5
 * when the library does not load. With --watch-registry it watches the
 * registry as the scanner does (winprobe/registrywatch.h), unless built with
 * NO_REGISTRY_WATCH. */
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

int main(int argc, char **argv)
{
    if (argc == 2 && !strcmp(argv[1], "--watch-registry"))
#ifdef NO_REGISTRY_WATCH
        return 1; /* a scanner that cannot watch: Wine cannot be booted ahead with it */
#else
        return watchRegistry();
#endif
    if (argc < 2)
        return 1;
    char path[4096];
    const char *name = strrchr(argv[1], '/') ? strrchr(argv[1], '/') + 1 : argv[1];
    DWORD attributes;
    snprintf(path, sizeof path, "Z:%s", argv[1]);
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
    const char *described = getenv("OMBREL_DESCRIPTION_FILE");
    const char *format = getenv("OMBREL_SCAN_FORMAT");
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
