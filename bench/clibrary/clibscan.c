/* SPDX-License-Identifier: ISC */
/* Scans through the C library as a host does, reading every field of
 * every description on the callback thread, and prints the wall time of
 * the scan and of the reading. bench/clibrary/run compares a full scan
 * with one answered from the cache, where the library's own work (the
 * results turned into C objects, the callbacks) is what remains.
 * The CPU time is this process's own, all threads, without the scanners.
 * Usage: ombrel-bench-clibrary <cache file> <rescan: 0|1> <jobs> <input>... */
#include "ombrel/ombrelscan.h"

#include <sys/resource.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long g_results, g_descriptions, g_fields;
static double g_reading;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void onResult(void *user, const ombrel_scan_result *result)
{
    double start = now();
    size_t i, count = ombrel_scan_result_description_count(result);
    int field;
    (void)user;
    ++g_results;
    for (i = 0; i < count; ++i) {
        ++g_descriptions;
        for (field = 0; field < OMBREL_FIELD_COUNT; ++field) {
            if (!ombrel_scan_result_has(result, i, field))
                continue;
            ++g_fields;
            if (ombrel_scan_field_type(field) == OMBREL_FIELD_TEXT)
                (void)ombrel_scan_result_text(result, i, field);
            else
                (void)ombrel_scan_result_number(result, i, field);
        }
    }
    g_reading += now() - start;
}

static double cpuSeconds(void)
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char **argv)
{
    ombrel_scan *scan;
    double start;
    int i, status;
    if (argc < 5) {
        fprintf(stderr, "usage: %s <cache file> <rescan: 0|1> <jobs> <input>...\n", argv[0]);
        return 2;
    }
    scan = ombrel_scan_new();
    if (!scan || ombrel_scan_set_cache_file(scan, argv[1]) || ombrel_scan_set_rescan(scan, atoi(argv[2]))
        || ombrel_scan_set_jobs(scan, atoi(argv[3])) || ombrel_scan_on_result(scan, onResult, NULL)) {
        fprintf(stderr, "setting up the scan failed: %s\n", ombrel_scan_error_message());
        return 1;
    }
    for (i = 4; i < argc; ++i)
        ombrel_scan_add_input(scan, argv[i]);
    start = now();
    status = ombrel_scan_start(scan);
    if (status == OMBREL_SCAN_OK)
        status = ombrel_scan_wait(scan);
    if (status != OMBREL_SCAN_OK && status != OMBREL_SCAN_E_INPUT_NOT_FOUND) {
        fprintf(stderr, "the scan failed: %s\n", ombrel_scan_error_message());
        ombrel_scan_free(scan);
        return 1;
    }
    printf("%.3f s, %.1f ms CPU, %ld results, %ld descriptions, %ld fields read in %.1f ms\n", now() - start,
           cpuSeconds() * 1000.0, g_results, g_descriptions, g_fields, g_reading * 1000.0);
    ombrel_scan_free(scan);
    return 0;
}
