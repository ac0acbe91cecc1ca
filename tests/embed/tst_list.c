/* SPDX-License-Identifier: ISC */
/* The plug-in list as a host reads it without scanning, in plain C: what a
 * scan saved and what changed since, the files it refuses, the descriptor
 * that wakes when the list is replaced, and a reader that never sees half
 * a list while another process rewrites it. Prints PASS/FAIL lines; exits
 * with the number of failures. */
#include <ombrel/ombrelscan.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures = 0;
static char work[256];

#define CHECK(condition, ...)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            printf("FAIL: %s:%d: %s: ", __func__, __LINE__, #condition);                                               \
            printf(__VA_ARGS__);                                                                                       \
            printf("\n");                                                                                              \
            ++failures;                                                                                                \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

static const char *in_work(const char *name)
{
    static char path[4][600];
    static int next = 0;
    next = (next + 1) % 4;
    snprintf(path[next], sizeof path[next], "%s/%s", work, name);
    return path[next];
}

/* Copies a test plug-in to work/<as>; with `times_of`, the copy keeps that
 * file's times, as cp -p and archives do. */
static void copy_plugin(const char *variant, const char *as, const char *times_of)
{
    char from[512], buffer[65536];
    FILE *in, *out;
    size_t n;
    struct stat status;
    snprintf(from, sizeof from, "%s/%s%s", TEST_PLUGIN_DIR, variant, TEST_PLUGIN_SUFFIX);
    in = fopen(from, "rb");
    out = fopen(in_work("copying"), "wb");
    if (!in || !out) {
        printf("FAIL: cannot copy %s\n", from);
        exit(100);
    }
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    fclose(in);
    fclose(out);
    if (times_of && stat(in_work(times_of), &status) == 0) {
        struct timespec times[2];
        times[0] = status.st_atim;
        times[1] = status.st_mtim;
        utimensat(AT_FDCWD, in_work("copying"), times, 0);
    }
    rename(in_work("copying"), in_work(as));
}

static void write_file(const char *path, const char *text)
{
    FILE *out = fopen(path, "w");
    if (!out || fputs(text, out) < 0 || fclose(out) != 0) {
        printf("FAIL: cannot write %s\n", path);
        exit(100);
    }
}

/* Scans work/<folder> into work/<folder>.json; the summary's new, changed
 * and removed as "n/c/r", or the error. */
static const char *scan_plugins(const char *folder)
{
    static char said[512];
    char list[256];
    ombrel_scan *scan = ombrel_scan_new();
    int code;
    snprintf(list, sizeof list, "%s.json", folder);
    ombrel_scan_add_input(scan, in_work(folder));
    ombrel_scan_set_cache_file(scan, in_work(list));
    ombrel_scan_set_sandbox(scan, OMBREL_SANDBOX_OFF);
    ombrel_scan_start(scan);
    code = ombrel_scan_wait(scan);
    if (code != OMBREL_SCAN_OK) {
        snprintf(said, sizeof said, "%s: %s", ombrel_scan_error_name(code), ombrel_scan_error_message());
    } else {
        const ombrel_scan_summary *summary = ombrel_scan_get_summary(scan);
        snprintf(said, sizeof said, "%ld/%ld/%ld", ombrel_scan_summary_new(summary),
                 ombrel_scan_summary_changed(summary), ombrel_scan_summary_removed(summary));
    }
    ombrel_scan_free(scan);
    return said;
}

static ino_t inode_of(const char *path);

/* Each row changes the plug-ins' folder, scans it, and reads the list: the
 * summary's counts, whether a host following the list was told of a change
 * (only when the list changed), and the list's count and ok results after
 * it; the index the scan left with the list, which the read takes as it is. */
static void list_follows_the_scans(void)
{
    static const struct
    {
        const char *change;
        const char *counts; /* new/changed/removed */
        int told;           /* ombrel_list_changed() after the scan */
        size_t listed, ok;
    } rows[] = {
        {"first scan: nothing counted", "0/0/0", 1, 2, 1},
        {"nothing changed", "0/0/0", 0, 2, 1},
        {"c.so copied in", "1/0/0", 1, 3, 2},
        {"a.so replaced by a crashing copy with its time stamp", "0/1/0", 1, 3, 1},
        {"b.so removed", "0/0/1", 1, 2, 1},
    };
    size_t row, i, ok;
    mkdir(in_work("plugins"), 0700);
    copy_plugin("good_effect", "plugins/a.so", NULL);
    copy_plugin("crash_in_open", "plugins/b.so", NULL);
    for (row = 0; row < sizeof rows / sizeof *rows; ++row) {
        ombrel_list *list = NULL, *followed = NULL;
        const char *counts;
        int code, told;
        ino_t indexed;
        if (row == 2)
            copy_plugin("good_effect", "plugins/c.so", NULL);
        if (row == 3)
            copy_plugin("crash_in_open", "plugins/a.so", "plugins/a.so");
        if (row == 4)
            unlink(in_work("plugins/b.so"));
        CHECK(ombrel_list_open(in_work("plugins.json"), &followed) == OMBREL_SCAN_OK
                  && ombrel_list_changed_fd(followed) >= 0,
              "%s: %s", rows[row].change, ombrel_scan_error_message());
        counts = scan_plugins("plugins");
        CHECK(strcmp(counts, rows[row].counts) == 0, "%s: %s, not %s", rows[row].change, counts, rows[row].counts);
        told = ombrel_list_changed(followed);
        CHECK(told == rows[row].told, "%s: ombrel_list_changed() %d, not %d", rows[row].change, told, rows[row].told);
        ombrel_list_close(followed);
        indexed = inode_of(in_work(sizeof(long) >= 8 ? "plugins.json.index" : "plugins.json.index32"));
        code = ombrel_list_open(in_work("plugins.json"), &list);
        CHECK(code == OMBREL_SCAN_OK, "%s: %s", rows[row].change, ombrel_scan_error_message());
        CHECK(indexed != 0
                  && inode_of(in_work(sizeof(long) >= 8 ? "plugins.json.index" : "plugins.json.index32")) == indexed,
              "%s: no index saved with the list, or not the list's", rows[row].change);
        for (i = 0, ok = 0; i < ombrel_list_count(list); ++i) {
            const ombrel_scan_result *result = ombrel_list_result(list, i);
            if (ombrel_scan_result_outcome(result) == OMBREL_OUTCOME_OK
                && strcmp(ombrel_scan_result_text(result, 0, OMBREL_FIELD_NAME), "Test Effect") == 0
                && ombrel_scan_result_cached(result) == 1)
                ++ok;
        }
        CHECK(ombrel_list_count(list) == rows[row].listed && ok == rows[row].ok
                  && ombrel_list_result(list, ombrel_list_count(list)) == NULL,
              "%s: %lu listed, %lu ok", rows[row].change, (unsigned long)ombrel_list_count(list), (unsigned long)ok);
        ombrel_list_close(list);
    }
    printf("PASS: list_follows_the_scans\n");
}

/* Files a host may find where a list should be. */
static void lists_refused(void)
{
    static const struct
    {
        const char *name;
        const char *contents; /* NULL: no such file */
        int code;
        const char *message;
        size_t count;
    } rows[] = {
        {"not written yet", NULL, OMBREL_SCAN_OK, "", 0},
        {"written by a newer version", "{\"version\":99,\"entries\":{}}", OMBREL_SCAN_E_LIST, "newer version", 0},
        {"cut short", "{\"version\":3,\"entries\":{\"/a.so\":{", OMBREL_SCAN_E_LIST, "not a plug-in list", 0},
        {"of the format before", "{\"version\":2,\"entries\":{\"/a.so\":{\"stamp\":\"1:1\",\"scanner\":\"s\","
                                 "\"result\":{\"path\":\"/a.so\",\"outcome\":\"crashed\",\"signal\":11}}}}",
         OMBREL_SCAN_OK, "", 1},
    };
    size_t row;
    ombrel_list *list = NULL;
    for (row = 0; row < sizeof rows / sizeof *rows; ++row) {
        int code;
        unlink(in_work("refused.json"));
        if (rows[row].contents)
            write_file(in_work("refused.json"), rows[row].contents);
        code = ombrel_list_open(in_work("refused.json"), &list);
        CHECK(code == rows[row].code && strstr(ombrel_scan_error_message(), rows[row].message)
                  && ombrel_list_count(list) == rows[row].count && (code == OMBREL_SCAN_OK) == (list != NULL),
              "%s: %s: %s", rows[row].name, ombrel_scan_error_name(code), ombrel_scan_error_message());
        ombrel_list_close(list);
    }
    CHECK(ombrel_list_open(NULL, NULL) == OMBREL_SCAN_E_NULL, "a NULL list pointer");
    CHECK(ombrel_list_open("", &list) == OMBREL_SCAN_E_BAD_VALUE && list == NULL, "an empty path");
    CHECK(ombrel_list_changed_fd(NULL) == -1 && ombrel_list_changed(NULL) == -1, "a NULL list");
    printf("PASS: lists_refused\n");
}

/* A listed result's time as a scan gave it: the time as recorded, read
 * and written back under ISO 8601's rules (a fraction dropped, 24:00 the
 * next day, an impossible date or second none). */
static void scanned_at_read_back(void)
{
    static const struct
    {
        const char *recorded, *told;
    } rows[] = {
        {"2026-12-13T15:39:18Z", "2026-12-13T15:39:18Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"2026-12-13T24:00:00Z", "2026-12-14T00:00:00Z"},
        {"2026-12-13T15:39:18.250Z", "2026-12-13T15:39:18Z"},
        {"2026-12-13T15:39:18+01:00", "2026-12-13T15:39:18+01:00"},
        {"2026-02-30T10:00:00Z", ""},
        {"2026-12-13T15:39:60Z", ""},
        {"0000-01-01T00:00:00Z", ""},
    };
    char text[4096];
    size_t row, at;
    ombrel_list *list = NULL;
    at = (size_t)snprintf(text, sizeof text, "{\"version\":3,\"entries\":{");
    for (row = 0; row < sizeof rows / sizeof *rows; ++row)
        at += (size_t)snprintf(text + at, sizeof text - at,
                               "%s\"/%c.so\":{\"result\":{\"path\":\"/%c.so\",\"outcome\":\"crashed\",\"signal\":11,"
                               "\"scannedAt\":\"%s\"}}",
                               row ? "," : "", 'a' + (int)row, 'a' + (int)row, rows[row].recorded);
    snprintf(text + at, sizeof text - at, "}}");
    write_file(in_work("times.json"), text);
    CHECK(ombrel_list_open(in_work("times.json"), &list) == OMBREL_SCAN_OK
              && ombrel_list_count(list) == sizeof rows / sizeof *rows,
          "%s", ombrel_scan_error_message());
    for (row = 0; row < sizeof rows / sizeof *rows; ++row) {
        const char *told = ombrel_scan_result_scanned_at(ombrel_list_result(list, row));
        if (strcmp(told, rows[row].told) != 0) {
            ombrel_list_close(list);
            CHECK(0, "%s read back as \"%s\", not \"%s\"", rows[row].recorded, told, rows[row].told);
        }
    }
    ombrel_list_close(list);
    printf("PASS: scanned_at_read_back\n");
}

/* Every answer the C interface gives about each result of the list, as
 * one text. */
static void answers(const ombrel_list *list, char *out, size_t size)
{
    size_t r, d, i, at = 0;
    int f;
#define PUT(...) (at += (size_t)snprintf(out + at, at < size ? size - at : 0, __VA_ARGS__))
    PUT("%lu results\n", (unsigned long)ombrel_list_count(list));
    for (r = 0; r <= ombrel_list_count(list); ++r) {
        const ombrel_scan_result *x = ombrel_list_result(list, r);
        PUT("[%s|%d|%s|%s|%s|%d|%d|%d|%s|%s|%s|%s|%s|%lu|", ombrel_scan_result_path(x), ombrel_scan_result_outcome(x),
            ombrel_scan_result_outcome_name(x), ombrel_scan_result_name(x), ombrel_scan_result_vendor(x),
            ombrel_scan_result_instrument(x), ombrel_scan_result_inputs(x), ombrel_scan_result_outputs(x),
            ombrel_scan_result_type(x), ombrel_scan_result_pluginfn(x), ombrel_scan_result_format(x),
            ombrel_scan_result_note(x), ombrel_scan_result_unloadable(x),
            (unsigned long)ombrel_scan_result_description_count(x));
        for (d = 0; d <= ombrel_scan_result_description_count(x); ++d)
            for (f = -1; f <= OMBREL_FIELD_COUNT; ++f)
                PUT("%d:%s:%ld,", ombrel_scan_result_has(x, d, f), ombrel_scan_result_text(x, d, f),
                    ombrel_scan_result_number(x, d, f));
        PUT("|%d|%d|%s|%lu|", ombrel_scan_result_exit_code(x), ombrel_scan_result_signal(x),
            ombrel_scan_result_reason(x), (unsigned long)ombrel_scan_result_line_count(x));
        for (i = 0; i <= ombrel_scan_result_line_count(x); ++i)
            PUT("%s;", ombrel_scan_result_line(x, i) ? ombrel_scan_result_line(x, i) : "(null)");
        PUT("|%s|%s|%d|%ld|%s|%s]\n", ombrel_scan_result_scanner(x), ombrel_scan_result_binary(x),
            ombrel_scan_result_cached(x), ombrel_scan_result_milliseconds(x), ombrel_scan_result_scanned_at(x),
            ombrel_scan_result_protection(x));
    }
#undef PUT
}

/* The answers of the list work/<name> as that text, or why it did not open. */
static const char *open_answers(const char *name, char *out, size_t size)
{
    ombrel_list *list = NULL;
    if (ombrel_list_open(in_work(name), &list) != OMBREL_SCAN_OK) {
        snprintf(out, size, "error: %s", ombrel_scan_error_message());
        return out;
    }
    answers(list, out, size);
    ombrel_list_close(list);
    return out;
}

static ino_t inode_of(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0 ? status.st_ino : 0;
}

/* A list read through the index beside it answers what reading its JSON
 * does, for every field and odd values (texts beyond ASCII and with
 * escapes, numbers past what a long or a double holds, fields missing or of
 * another type, results dropped or left empty), in this format and the one
 * before; a damaged index or one of another list is not taken. */
static void index_answers_as_the_list(void)
{
    static const char every[]
        = "{\"version\":3,\"entries\":{"
          "\"/x/a.so\":{\"stamp\":\"1\",\"result\":{\"path\":\"/x/a.so\",\"outcome\":\"ok\",\"format\":\"vst2\","
          "\"milliseconds\":12345678901,\"scannedAt\":\"2026-12-13T15:39:18Z\",\"scanner\":\"/s\",\"exitCode\":0,"
          "\"lines\":[\"one\",\"t\\u00e9l\\u00e9 \\\"quoted\\\"\\n\\ttab\",\"\"],\"protection\":\"sandboxed\","
          "\"note\":\"n\\u2713\",\"descriptions\":[{\"format\":\"vst2\",\"id\":\"1234\",\"fourcc\":\"Ab\\u00e7d\","
          "\"label\":\"l\",\"name\":\"Caf\\u00e9 \\\\ \\\"Gain\\\" \\ud83c\\udfb9\",\"vendor\":\"V\\u00f6x\","
          "\"version\":\"1.2\",\"category\":\"Fx\",\"kind\":\"instrument\",\"audioInputs\":2,"
          "\"audioOutputs\":99999999999999999999,\"audioInputsAll\":-3000000000,\"audioOutputsAll\":2147483648,"
          "\"midiInputs\":1.5,\"midiOutputs\":-1,\"editor\":true,\"parameters\":1e300,\"programs\":\"7\","
          "\"replacing\":false,\"vendorVersion\":9007199254740993,\"copyright\":\"(c)\",\"description\":\"d\","
          "\"file\":\"/x/a.so\",\"bundle\":\"/x\",\"index\":0},{\"name\":\"second\",\"editor\":1}]}},"
          "\"/x/b.so\":{\"result\":{\"path\":\"/x/b.so\",\"outcome\":\"crashed\",\"signal\":11,\"reason\":\"r\","
          "\"scanner\":\"/s\",\"exitCode\":3,\"scannedAt\":\"2026-12-13T15:39:18+01:00\"}},"
          "\"/x/c.so\":{\"result\":{\"path\":\"/x/c.so\",\"outcome\":\"ok\",\"unloadable\":\"arm64\","
          "\"descriptions\":[{\"format\":\"lv2\",\"name\":\"n\"}]}},"
          "\"/x/d.so\":{\"result\":{\"path\":\"/x/d.so\",\"outcome\":\"ok\",\"descriptions\":[]}},"
          "\"/x/e.so\":{\"result\":{\"path\":\"/x/e.so\",\"outcome\":\"foreign\",\"binary\":\"PE\"}},"
          "\"/x/f.so\":{\"result\":{\"path\":\"/x/f.so\",\"outcome\":\"no such outcome\"}},"
          "\"/x/g.so\":{\"result\":{\"outcome\":\"ok\"}},\"/x/h.so\":{}}}";
    static const struct
    {
        const char *name, *contents;
        size_t count;
    } rows[] = {
        {"every field, odd values", every, 6},
        {"of the format before", "{\"version\":2,\"entries\":{\"/a.so\":{\"stamp\":\"1:1\",\"result\":{\"path\":"
                                 "\"/a.so\",\"outcome\":\"timed-out\",\"milliseconds\":5}}}}",
         1},
    };
    static const struct
    {
        const char *name, *contents; /* NULL: `every` with the byte at `at` made `to` */
        const char *at;
        char to;
        const char *answer, *not_in_it;
    } damaged[] = {
        {"another list", "{\"version\":3,\"entries\":{}}", NULL, 0, "0 results", "/x/a.so"},
        {"cut short", "{\"version\":3,\"entries\":{\"/x/a.so\":{", NULL, 0, "is not a plug-in list", NULL},
        {"a byte changed", NULL, ":\"ok\"", ';', "is not a plug-in list", NULL},
        {"a newer version", NULL, "3,", '9', "written by a newer version", NULL},
        {"a vendor renamed", NULL, "V\\u00f6x", 'W', "|W\xc3\xb6x|", "|V\xc3\xb6x|"},
    };
    static char parsed[1 << 16], indexed[1 << 16];
    const char *index_name = sizeof(long) >= 8 ? "indexed.json.index" : "indexed.json.index32";
    size_t row;
    for (row = 0; row < sizeof rows / sizeof *rows; ++row) {
        ino_t made;
        unlink(in_work(index_name));
        write_file(in_work("indexed.json"), rows[row].contents);
        open_answers("indexed.json", parsed, sizeof parsed);
        made = inode_of(in_work(index_name));
        CHECK(strtoul(parsed, NULL, 10) == rows[row].count, "%s: %.100s", rows[row].name, parsed);
        CHECK(made != 0 && (size_t)(strchr(parsed, 0) - parsed) < sizeof parsed - 1
                  && strncmp(parsed, "error", 5) != 0,
              "%s: no index made, or %s", rows[row].name, parsed);
        open_answers("indexed.json", indexed, sizeof indexed);
        CHECK(strcmp(parsed, indexed) == 0 && inode_of(in_work(index_name)) == made,
              "%s: read through the index:\n%s\nnot as parsed:\n%s", rows[row].name, indexed, parsed);
        CHECK(truncate(in_work(index_name), 80) == 0, "cannot cut the index");
        open_answers("indexed.json", indexed, sizeof indexed);
        CHECK(strcmp(parsed, indexed) == 0 && inode_of(in_work(index_name)) != made,
              "%s: an index cut short taken, or not made again", rows[row].name);
    }
    /* The list replaced under the index made for the one before: by
     * another list, cut short, or with one byte changed. */
    for (row = 0; row < sizeof damaged / sizeof *damaged; ++row) {
        static char changed[sizeof every];
        write_file(in_work("indexed.json"), every);
        open_answers("indexed.json", parsed, sizeof parsed);
        memcpy(changed, every, sizeof every);
        if (damaged[row].at)
            changed[strstr(every, damaged[row].at) - every] = damaged[row].to;
        write_file(in_work("indexed.json"), damaged[row].contents ? damaged[row].contents : changed);
        open_answers("indexed.json", indexed, sizeof indexed);
        CHECK(strstr(indexed, damaged[row].answer)
                  && (!damaged[row].not_in_it || !strstr(indexed, damaged[row].not_in_it)),
              "%s: %.200s", damaged[row].name, indexed);
    }
    printf("PASS: index_answers_as_the_list\n");
}

static int readable(int fd, int ms)
{
    struct pollfd wait;
    wait.fd = fd;
    wait.events = POLLIN;
    return poll(&wait, 1, ms) == 1;
}

/* The descriptor wakes for the list replaced, not for a neighbour; the
 * list in hand stays as it was read. */
static void descriptor_wakes_on_replace(void)
{
    ombrel_list *list = NULL;
    int fd;
    mkdir(in_work("watched"), 0700);
    write_file(in_work("watched/list.json"), "{\"version\":3,\"entries\":{}}");
    CHECK(ombrel_list_open(in_work("watched/list.json"), &list) == OMBREL_SCAN_OK, "%s", ombrel_scan_error_message());
    CHECK(ombrel_list_changed(list) == -1, "drained before a descriptor was asked for");
    fd = ombrel_list_changed_fd(list);
    CHECK(fd >= 0 && ombrel_list_changed_fd(list) == fd, "descriptor %d: %s", fd, ombrel_scan_error_message());
    CHECK(!readable(fd, 0) && ombrel_list_changed(list) == 0, "readable before any change");
    write_file(in_work("watched/other.json"), "{}");
    rename(in_work("watched/other.json"), in_work("watched/other2.json"));
    CHECK(ombrel_list_changed(list) == 0, "a neighbour taken for the list");
    write_file(in_work("watched/list.json.new"), "{\"version\":3,\"entries\":{}}");
    rename(in_work("watched/list.json.new"), in_work("watched/list.json"));
    CHECK(readable(fd, 5000), "not readable after the list was replaced");
    CHECK(ombrel_list_changed(list) == 1, "the replacement not seen");
    CHECK(!readable(fd, 0) && ombrel_list_changed(list) == 0, "still readable once drained");
    ombrel_list_close(list);
    printf("PASS: descriptor_wakes_on_replace\n");
}

/* What a list saved by a complete scan of rewritten/ holds: a.so ok and
 * b.so crashed, with c.so ok when it was there; NULL when it is that, or
 * else what differs. */
static const char *whole_list(const ombrel_list *list)
{
    static const struct
    {
        const char *name;
        int outcome;
    } expected[] = {{"rewritten/a.so", OMBREL_OUTCOME_OK},
                    {"rewritten/b.so", OMBREL_OUTCOME_CRASHED},
                    {"rewritten/c.so", OMBREL_OUTCOME_OK}};
    static char why[600];
    size_t i, count = ombrel_list_count(list);
    if (count != 2 && count != 3) {
        snprintf(why, sizeof why, "%lu results", (unsigned long)count);
        return why;
    }
    for (i = 0; i < count; ++i) {
        const ombrel_scan_result *result = ombrel_list_result(list, i);
        if (strcmp(ombrel_scan_result_path(result), in_work(expected[i].name)) != 0
            || ombrel_scan_result_outcome(result) != expected[i].outcome) {
            snprintf(why, sizeof why, "result %lu is %s, %s", (unsigned long)i, ombrel_scan_result_path(result),
                     ombrel_scan_outcome_name(ombrel_scan_result_outcome(result)));
            return why;
        }
    }
    return NULL;
}

/* A child process rescans while c.so comes and goes, so each list it saves
 * holds a.so and b.so, and c.so every other time; the host reads it all the
 * while, from the end of the first scan (before it there is no list), and
 * must see one of those two lists at every read: never an error, no list,
 * an empty one or a part of one. */
static void reader_never_sees_half_a_list(void)
{
    pid_t writer;
    int status = 0, reads = 0, other = 0, seen[4] = {0, 0, 0, 0};
    char why[700] = "", first;
    int scanned[2];
    mkdir(in_work("rewritten"), 0700);
    copy_plugin("good_effect", "rewritten/a.so", NULL);
    copy_plugin("crash_in_open", "rewritten/b.so", NULL);
    CHECK(pipe(scanned) == 0, "cannot make a pipe");
    writer = fork();
    CHECK(writer >= 0, "cannot fork");
    if (writer == 0) {
        int i;
        close(scanned[0]);
        for (i = 0; i < 13; ++i) {
            if (i % 2)
                unlink(in_work("rewritten/c.so"));
            else
                copy_plugin("good_effect", "rewritten/c.so", NULL);
            if (strchr(scan_plugins("rewritten"), ':'))
                _exit(1);
            if (i == 0 && write(scanned[1], "x", 1) != 1)
                _exit(1);
        }
        _exit(0);
    }
    close(scanned[1]);
    CHECK(read(scanned[0], &first, 1) == 1, "the writer ended before its first scan");
    close(scanned[0]);
    while (waitpid(writer, &status, WNOHANG) == 0) {
        ombrel_list *list = NULL;
        const int code = ombrel_list_open(in_work("rewritten.json"), &list);
        const char *wrong = code == OMBREL_SCAN_OK ? whole_list(list) : ombrel_scan_error_message();
        ++reads;
        if (wrong) {
            ++other;
            snprintf(why, sizeof why, "read %d: %s", reads, wrong);
        } else {
            ++seen[ombrel_list_count(list)];
        }
        ombrel_list_close(list);
    }
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the writer failed");
    CHECK(other == 0 && seen[2] > 0 && seen[3] > 0, "%d of %d reads saw another list (%s); %d saw 2, %d saw 3", other,
          reads, why, seen[2], seen[3]);
    printf("PASS: reader_never_sees_half_a_list (%d reads)\n", reads);
}

int main(void)
{
    char command[300];
    snprintf(work, sizeof work, "%s/tst_list-XXXXXX", getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    if (!mkdtemp(work))
        return 100;
    /* Forked first, before the library starts any thread. */
    reader_never_sees_half_a_list();
    list_follows_the_scans();
    lists_refused();
    scanned_at_read_back();
    index_answers_as_the_list();
    descriptor_wakes_on_replace();
    snprintf(command, sizeof command, "rm -rf '%s'", work);
    if (system(command) != 0)
        printf("could not remove %s\n", work);
    printf("%d failed\n", failures);
    return failures;
}
