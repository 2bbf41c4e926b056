// ZEF.CFG from arbitrary bytes: the parser keeps every field inside the
// record and every value usable, and what write_config writes reads back to
// the same file (after one pass, which settles the values a 32-bit strtol
// clamps).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/config.h"
#include "main/app/winmain.h"
#include "platform/testing.h"

static std::string cfg_path;

static void check(bool ok) {
    if (!ok) abort();
}

static std::string file_text() {
    std::string t;
    FILE* f = fopen(cfg_path.c_str(), "rb");
    check(f != nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) t.append(buf, n);
    fclose(f);
    return t;
}

static void check_record() {
    check(memchr(config.cddata, 0, sizeof config.cddata) && memchr(config.hddata, 0, sizeof config.hddata));
    check(memchr(config.JoyWAxesMap, 0, 7) && memchr(config.JoyDAxesMap, 0, 7));
    check(memchr(config.JoyWButtMap, 0, 5) && memchr(config.MouseDButtMap, 0, 5));
    check(memchr(config.MouseWAxesMap, 0, 4) && memchr(config.MouseDAxesMap, 0, 4));
    // Key codes are kept as read (input never matches one outside the key
    // states); the scales the mouse motion is divided by are always usable.
    for (float s : {config.MouseWXScale, config.MouseWYScale, config.MouseWZScale})
        check(s > 0);
    check(config.hduse != 0);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = testing_temp_dir("cfgfuzz");
    testing_use_dirs(dir, dir + "/c");
    cfg_path = dir + "/ZEF.CFG";
    setenv("zef_cfg", cfg_path.c_str(), 1);
    return 0;
}

// Keys of every value type, for inputs that pick them by number.
static const char* const KEYS[] = {
    "cddata", "hddata", "hduse", "SoundID", "SoundPort", "SoundFX", "JoyOn", "JoyWAxesMap", "JoyDButtMap",
    "MouseWAxesMap", "MouseWXScale", "MouseDZScale", "MouseYReversed", "KeyLeft", "KeyFire", "KeySideR",
    "MouseOn", "Skill", "D3DOptions", "S3DOn",
};

// An input with its first byte odd is a list of lines whose first byte
// names a key: "<n>value" becomes "KEYS[n] = value".
static std::string file_from(const uint8_t* data, size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    if (size == 0 || !(data[0] & 1)) return raw;
    std::string out;
    size_t at = 1;
    while (at < size) {
        size_t end = raw.find('\n', at);
        if (end == std::string::npos) end = size;
        if (end > at) {
            out += KEYS[uint8_t(raw[at]) % (sizeof KEYS / sizeof KEYS[0])];
            out += " = " + raw.substr(at + 1, end - at - 1) + "\n";
        }
        at = end + 1;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = file_from(data, size);
    FILE* f = fopen(cfg_path.c_str(), "wb");
    check(f != nullptr);
    if (!text.empty()) check(fwrite(text.data(), 1, text.size(), f) == text.size());
    fclose(f);
    read_config();
    check_record();
    write_config();
    read_config();
    check_record();
    write_config();
    std::string settled = file_text();
    read_config();
    write_config();
    check(file_text() == settled);
    return 0;
}
