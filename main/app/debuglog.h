// The debug log, the error report and the fatal-error family.
#pragma once

void log_debug_error(const char* message);
// printf-style convenience over log_debug_error (bounded to 512 bytes).
void log_debug_errorf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report_error(const char* message);
void delete_debug_log();
void report_debug_log();
[[noreturn]] void fatal_open_error(const char* name);
[[noreturn]] void fatal_find_error(const char* name);
[[noreturn]] void fatal_data_error(const char* name);
[[noreturn]] void fatal_error(const char* message);

struct MathException {
    int type;
    const char* name;
    double arg1;
    double arg2;
    double retval;
};
int matherr(MathException* e);

// The last message handed to the log (empty before the first); the level
// frame shows it in development mode.
extern char debug_message[512];

// Number of lines written to debug.err since start-up.
extern int debug_log_count;
