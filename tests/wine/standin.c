/* Stands in for the Windows scanner in the launcher's tests: loads the
 * library at argv[1] (a Unix path; a VST 3 bundle's Windows module) and
 * writes a description naming one plug-in after the file to the file
 * OMBREL_DESCRIPTION_FILE names, as the scanner's contract says; exits 5
 * when the library does not load. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv)
{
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
