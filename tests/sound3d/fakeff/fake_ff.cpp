// A force-feedback library for tests, under the outside library's name: it
// writes a line a call to the file ZEF_FF_FAKE_LOG names ("init <hd>|<cd>",
// "sim" and the block's 30 fields, "exit") and answers what
// ZEF_FF_FAKE_INIT, ZEF_FF_FAKE_SIM and ZEF_FF_FAKE_EXIT say (0 without).
// Built a second time without ZEFFF_SIM_Effect (FAKE_WITHOUT_SIM).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound3d/zefff.h"

namespace {

void log_line(const char* line) {
    const char* path = getenv("ZEF_FF_FAKE_LOG");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fputs(line, f);
    fputc('\n', f);
    fclose(f);
}

int32_t scripted(const char* name) {
    const char* v = getenv(name);
    return v && *v ? int32_t(strtoll(v, nullptr, 0)) : 0;
}

}  // namespace

extern "C" int32_t ZEFFF_InitSystem(const char* hd, const char* cd) {
    char line[600];
    snprintf(line, sizeof line, "init %s|%s", hd ? hd : "(null)", cd ? cd : "(null)");
    log_line(line);
    return scripted("ZEF_FF_FAKE_INIT");
}

#ifndef FAKE_WITHOUT_SIM
extern "C" int32_t ZEFFF_SIM_Effect(ForceEffect* e) {
    char line[600] = "sim";
    int32_t words[30];
    memcpy(words, e, sizeof words);
    for (int32_t w : words) snprintf(line + strlen(line), sizeof line - strlen(line), " %d", int(w));
    log_line(line);
    return scripted("ZEF_FF_FAKE_SIM");
}
#endif

extern "C" int32_t ZEFFF_ExitSystem() {
    log_line("exit");
    return scripted("ZEF_FF_FAKE_EXIT");
}
