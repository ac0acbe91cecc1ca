/* SPDX-License-Identifier: ISC */
/* listwatch: prints the plug-in list a host would offer (the user's, or the
 * file named), without scanning, then prints it again each time a scan
 * replaces it. Ctrl-C ends it. Run ombrel-scan in another terminal to see
 * it follow. */
#include <ombrel/ombrelscan.h>

#include <poll.h>
#include <stdio.h>

/* One line per plug-in: its format, name and file. */
static void print_list(const ombrel_list *list)
{
    size_t i, d;
    printf("%s: %lu files\n", ombrel_list_path(list), (unsigned long)ombrel_list_count(list));
    for (i = 0; i < ombrel_list_count(list); ++i) {
        const ombrel_scan_result *result = ombrel_list_result(list, i);
        for (d = 0; d < ombrel_scan_result_description_count(result); ++d)
            printf("  %s\t%s\t%s\n", ombrel_scan_result_format(result),
                   ombrel_scan_result_text(result, d, OMBREL_FIELD_NAME), ombrel_scan_result_path(result));
    }
    fflush(stdout);
}

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : NULL; /* NULL: the user's list */
    ombrel_list *watched;
    struct pollfd wait;
    if (ombrel_list_open(path, &watched) != OMBREL_SCAN_OK) {
        fprintf(stderr, "listwatch: %s\n", ombrel_scan_error_message());
        return 1;
    }
    print_list(watched);
    wait.fd = ombrel_list_changed_fd(watched);
    wait.events = POLLIN;
    if (wait.fd < 0) {
        fprintf(stderr, "listwatch: %s\n", ombrel_scan_error_message());
        ombrel_list_close(watched);
        return 1;
    }
    /* The descriptor stays with the list first opened; each new list is
     * read into a handle of its own. */
    while (poll(&wait, 1, -1) >= 0) {
        ombrel_list *list;
        if (ombrel_list_changed(watched) != 1)
            continue;
        if (ombrel_list_open(path, &list) != OMBREL_SCAN_OK) {
            fprintf(stderr, "listwatch: %s\n", ombrel_scan_error_message());
            continue;
        }
        print_list(list);
        ombrel_list_close(list);
    }
    ombrel_list_close(watched);
    return 0;
}
