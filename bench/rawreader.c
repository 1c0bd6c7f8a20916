/* The floor every list reading is measured against: the least a program can do to get a
 * statement's rows with Connector/C, the text protocol with rows taken as they arrive
 * (mysql_use_result), each row looked at once and nothing kept.
 *
 *   bench_rawreader OPTION_FILE STATEMENT_FILE [SESSION_STATEMENT]
 *
 * OPTION_FILE is a [client] option file (host, port, user, password); STATEMENT_FILE holds
 * the statement in the connection's code page, euckr, values written in. SESSION_STATEMENT,
 * run first and left out of the time, sets the session up (the optimiser's switches). Prints the
 * rows, the bytes of their text and the time of the query and its rows (the program's start and
 * login left out), so the others can be checked against it and memory set against the
 * text. */
#include <mysql.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static double cpuMs(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

/* The most this program has held since it started, in bytes (VmHWM). */
static long long peakBytes(void) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long long kb = 0;
    while (f && fgets(line, sizeof line, f)) {
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = atoll(line + 6);
    }
    if (f)
        fclose(f);
    return kb * 1024;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s OPTION_FILE STATEMENT_FILE [SESSION_STATEMENT]\n", argv[0]);
        return 2;
    }
    FILE* f = fopen(argv[2], "rb");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    static char sql[1 << 16];
    const size_t len = fread(sql, 1, sizeof sql - 1, f);
    fclose(f);
    sql[len] = '\0';

    MYSQL* m = mysql_init(NULL);
    mysql_optionsv(m, MYSQL_READ_DEFAULT_FILE, argv[1]);
    mysql_optionsv(m, MYSQL_READ_DEFAULT_GROUP, "client");
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "euckr");
    if (!mysql_real_connect(m, NULL, NULL, NULL, "orbdata", 0, NULL, 0)) {
        fprintf(stderr, "connect: %s\n", mysql_error(m));
        return 1;
    }
    if (argc == 4 && mysql_query(m, argv[3])) {
        fprintf(stderr, "session: %s\n", mysql_error(m));
        return 1;
    }
    struct timespec start, end;
    const double cpu0 = cpuMs();
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (mysql_real_query(m, sql, (unsigned long)len)) {
        fprintf(stderr, "query: %s\n", mysql_error(m));
        return 1;
    }
    MYSQL_RES* res = mysql_use_result(m);
    if (!res) {
        fprintf(stderr, "result: %s\n", mysql_error(m));
        return 1;
    }
    const unsigned n = mysql_num_fields(res);
    unsigned long long rows = 0, bytes = 0;
    MYSQL_ROW row;
    while ((row = mysql_fetch_row(res))) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            bytes += lengths[i];
        ++rows;
    }
    if (mysql_errno(m)) {
        fprintf(stderr, "fetch: %s\n", mysql_error(m));
        return 1;
    }
    mysql_free_result(res);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double cpu = cpuMs() - cpu0;
    mysql_close(m);
    const double ms =
        (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
    printf("ms=%.3f cpu=%.3f rows=%llu bytes=%llu peak=%lld\n", ms, cpu, rows, bytes, peakBytes());
    return 0;
}
