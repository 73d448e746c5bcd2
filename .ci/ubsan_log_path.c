/* Preloaded by .ci/sanitizers after the sanitizer runtimes: gives UBSan the log_path of UBSAN_OPTIONS.
 * Beside ASan, UBSan's runtime starts as ASan's plug-in and never reads that option, so its reports
 * go to standard error, where a test that starts a subprocess may never look. Its own report path,
 * set here in every process that the leg starts, sends each report to a file of its own (named by
 * process id), which the leg then finds as it finds ASan's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void set_report_path(void) {
    const char* options = getenv("UBSAN_OPTIONS");
    const char* start = options ? strstr(options, "log_path=") : NULL;
    if (!start) return;
    start += strlen("log_path=");
    char path[4096];
    const size_t length = strcspn(start, ":");
    if (length == 0 || length >= sizeof path) return;
    memcpy(path, start, length);
    path[length] = '\0';
    void* runtime = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    void (*set)(const char*) = runtime ? (void (*)(const char*))dlsym(runtime, "__sanitizer_set_report_path") : NULL;
    if (!set) {
        fprintf(stderr, "ubsan_log_path: no UBSan runtime to give its log_path\n");
        abort();
    }
    set(path);
}
