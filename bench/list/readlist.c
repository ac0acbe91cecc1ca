/* SPDX-License-Identifier: ISC */
/* Times what a host does at start-up to learn its plug-ins from the list:
 * ombrel_list_open(), every result's every description's name, and
 * ombrel_list_close(). Prints the median and the slowest of the repeats in
 * milliseconds, the median CPU time (which a busy machine moves less), and
 * how many plug-ins the list named.
 * Usage: ombrel-bench-list <list file> [repeats, default 11] */
#include <ombrel/ombrelscan.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int by_value(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char **argv)
{
    int repeats = argc > 2 ? atoi(argv[2]) : 11, i;
    double *ms, *cpu;
    size_t plugins = 0;
    if (argc < 2 || repeats < 1) {
        fprintf(stderr, "usage: ombrel-bench-list <list file> [repeats]\n");
        return 2;
    }
    ms = calloc((size_t)repeats, sizeof *ms);
    cpu = calloc((size_t)repeats, sizeof *cpu);
    for (i = 0; i < repeats; ++i) {
        struct timespec start, end, cpu_start, cpu_end;
        ombrel_list *list;
        size_t r, d, named = 0;
        clock_gettime(CLOCK_MONOTONIC, &start);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
        if (ombrel_list_open(argv[1], &list) != OMBREL_SCAN_OK) {
            fprintf(stderr, "ombrel-bench-list: %s\n", ombrel_scan_error_message());
            return 1;
        }
        for (r = 0; r < ombrel_list_count(list); ++r) {
            const ombrel_scan_result *result = ombrel_list_result(list, r);
            for (d = 0; d < ombrel_scan_result_description_count(result); ++d)
                named += strlen(ombrel_scan_result_text(result, d, OMBREL_FIELD_NAME)) > 0;
        }
        ombrel_list_close(list);
        clock_gettime(CLOCK_MONOTONIC, &end);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
        ms[i] = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
        cpu[i] = (double)(cpu_end.tv_sec - cpu_start.tv_sec) * 1e3
            + (double)(cpu_end.tv_nsec - cpu_start.tv_nsec) / 1e6;
        plugins = named;
    }
    qsort(ms, (size_t)repeats, sizeof *ms, by_value);
    qsort(cpu, (size_t)repeats, sizeof *cpu, by_value);
    printf("%lu plug-ins named; read in %.1f ms (median of %d; %.1f ms at most; CPU %.1f ms)\n",
           (unsigned long)plugins, ms[repeats / 2], repeats, ms[repeats - 1], cpu[repeats / 2]);
    free(ms);
    free(cpu);
    return 0;
}
