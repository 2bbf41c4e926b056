// The level sound archive's directory from arbitrary bytes, opened from a
// file through the real opener: an archive that opens has every entry inside
// the file, and streaming its first two entries reads only inside them; a
// damaged archive is a data error.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/config.h"
#include "main/app/memblock.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/winmain.h"
#include "platform/testing.h"

static jmp_buf stopped;
static std::string dir;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static bool start() {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    dir = testing_temp_dir("archive_fuzz");
    testing_use_dirs(dir, dir);
    config = ConfigDefaults;
    snprintf(config.cddata, sizeof config.cddata, "%s", dir.c_str());
    config.hduse = 1;
    memblock.units = 6200;  // room for the streaming buffer
    init_memblock();
    fatal_exit_hook = catch_stop;
    return SOUND_Init(1) == 1;
}

// The name of directory entry i as the archive gives it, cut to its field.
static std::string entry_name(const uint8_t* data, size_t size, uint32_t i) {
    size_t at = 24 + size_t(i) * sizeof(SoundSetEntry);
    if (at + 12 > size) return "";
    return std::string(reinterpret_cast<const char*>(data + at), strnlen(reinterpret_cast<const char*>(data + at), 11));
}

static void stream_two(const std::string& a, const std::string& b) {
    if (setjmp(stopped)) return;
    select_stream_pair(a.c_str(), b.c_str());
    while (stream_next_chunk()) {
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sound = start();
    (void)sound;
    if (size > (1u << 20)) return 0;
    std::string path = dir + "/A.SNO";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    clear_level_mem();
    if (!setjmp(stopped)) {
        open_level_archive("A.SNO", "tlevel.sno");
        std::string a = entry_name(data, size, 0), b = entry_name(data, size, 1);
        stream_two(a, b);
        for (const std::string& n : {a, b})
            if (!n.empty()) SOUND_Free(SOUND_Find(n.c_str()));
    }
    close_level_archive();
    return 0;
}
