/*
 * Builds configuration text from small line helpers and writes the sample ZEF.CFG. The helpers
 * return lines without an ending; cfg_text adds one to each.
 */
#include "tools/zefdata/zefcfg.h"

#include <cstdio>

#include "tools/zefdata/bytes.h"

std::string cfg_setting(const std::string& key, const std::string& value) {
    return key + " = " + value;
}

// The cast to signed makes 0x80000000 come out as -2147483648.
std::string cfg_d3d_options_decimal(uint32_t word) { return cfg_setting("D3DOptions", std::to_string(int32_t(word))); }

std::string cfg_d3d_options_hex(uint32_t word) {
    // The longest result, 0x and eight digits with the terminator, takes 11 bytes.
    char hex[16];
    snprintf(hex, sizeof hex, "0x%X", unsigned(word));
    return cfg_setting("D3DOptions", hex);
}

std::string cfg_comment(const std::string& text) { return "; " + text; }

std::string cfg_text(const std::vector<std::string>& lines, const char* eol) {
    std::string t;
    // An empty string in the list becomes a blank line, and the last line is ended too.
    for (const std::string& l : lines) t += l + eol;
    return t;
}

std::string sample_config_text() {
    return cfg_text({
        cfg_comment("ZEF configuration of the sample data directory."),
        cfg_comment("Data are read from the folder the game runs in (install mode 1, no"),
        cfg_comment("scratch copies); saves go to SAVES below it."),
        "",
        cfg_setting("cddata", "./"),
        cfg_setting("hddata", "./"),
        cfg_setting("hduse", "1"),
    });
}

bool write_sample_config(const std::string& dir) {
    return write_text_file(data_file_path(dir, "ZEF.CFG"), sample_config_text());
}
