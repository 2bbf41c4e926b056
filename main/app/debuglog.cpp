// The debug log, the error report and the fatal-error family.
#include "main/app/debuglog.h"

#include <cstdarg>
#include <cstdio>

#include "main/app/text.h"
#include "main/app/winmain.h"
#include "platform/win32.h"

int debug_log_count;
char debug_message[512];

namespace {

constexpr const char* DEBUG_LOG_NAME = "debug.err";

// Clear while an error screen is showing, so an error raised from inside it
// goes to the log instead of opening a second screen.
int error_screen_free = 1;

[[noreturn]] void fatal_named(const char* prefix, const char* name) {
    char text[512];
    snprintf(text, sizeof text, "%s%s", prefix, name ? name : "");
    report_error(text);
    fatal_exit(999);
}

}  // namespace

void log_debug_error(const char* message) {
    if (!game_state.development_mode) return;
    snprintf(debug_message, sizeof debug_message, "%s", message);
    FILE* f = win_fopen(DEBUG_LOG_NAME, "at");
    if (!f) return;
    fprintf(f, "%s\n", message);
    fclose(f);
    debug_log_count++;
}

void log_debug_errorf(const char* fmt, ...) {
    if (!game_state.development_mode) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    log_debug_error(text);
}

void report_error(const char* message) {
    if (!message) message = "";
    if (!error_screen_free) {
        log_debug_error(message);
        return;
    }
    error_screen_free = 0;
    // Standard error carries every report as well, so that a stop before the
    // text table and the error screen exist is never silent.
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
    show_error_screen(message);
    error_screen_free = 1;
}

void delete_debug_log() { win_remove(DEBUG_LOG_NAME); }

void report_debug_log() {
    if (debug_log_count) {
        printf("Debug error messages in debug.err file\n");
        fflush(stdout);
    }
}

void fatal_open_error(const char* name) { fatal_named("Error opening/accessing ", name); }
void fatal_find_error(const char* name) { fatal_named("Error finding ", name); }
void fatal_data_error(const char* name) { fatal_named("Error in data in ", name); }

void fatal_error(const char* message) {
    report_error(message);
    fatal_exit(999);
}

int matherr(MathException* e) {
    if (game_state.debug_mode) {
        char text[100];
        snprintf(text, sizeof text, "matherr: %d %s(%g,%g)->%g", e->type, e->name ? e->name : "", e->arg1,
                 e->arg2, e->retval);
        log_debug_error(text);
    }
    return 1;
}
