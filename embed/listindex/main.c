/* SPDX-License-Identifier: ISC */
/* ombrel-list-index: reads a plug-in list once through the C library,
 * which leaves the list's index beside it (ombrel_list_open()), so that the
 * host that reads the list next takes its results from the index instead
 * of parsing the JSON. ombrel-scan starts it in the background after each
 * save of the list; nobody waits for it, and its failure only costs the
 * next host a parse.
 *
 * Usage: ombrel-list-index <list file>
 * Exit codes: 0 the list was read (its index is current where it could be
 * written), 1 it could not be read (why, on standard error), 2 usage.
 * It ends itself after kMostSeconds: a list that takes longer is left to
 * the hosts. */
#include <ombrel/ombrelscan.h>

#include <stdio.h>
#include <unistd.h>

enum { kMostSeconds = 60 };

int main(int argc, char **argv)
{
    ombrel_list *list;
    if (argc != 2) {
        fputs("usage: ombrel-list-index <list file>\n", stderr);
        return 2;
    }
    /* Behind whatever the user runs: the scans it follows come first. */
    if (nice(10) == -1) {
        /* Still worth doing at the priority it has. */
    }
    alarm(kMostSeconds);
    if (ombrel_list_open(argv[1], &list) != OMBREL_SCAN_OK) {
        fprintf(stderr, "ombrel-list-index: %s\n", ombrel_scan_error_message());
        return 1;
    }
    ombrel_list_close(list);
    return 0;
}
