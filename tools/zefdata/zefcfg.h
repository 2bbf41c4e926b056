// The configuration file ZEF.CFG: text lines of a key, '=' and a value;
// lines whose first character after white space is not a letter are
// comments (by custom they begin with ';').
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "key = value"
std::string cfg_setting(const std::string& key, const std::string& value);
// "D3DOptions = <word>": as a signed decimal (bit 31 set makes it negative),
// or as "0x" and upper-case hex digits.
std::string cfg_d3d_options_decimal(uint32_t word);
std::string cfg_d3d_options_hex(uint32_t word);
// "; text"
std::string cfg_comment(const std::string& text);
// The lines joined, each ended by eol ("\n", or "\r\n" as editors on other
// systems write it).
std::string cfg_text(const std::vector<std::string>& lines, const char* eol = "\n");
// The sample data directory's ZEF.CFG: install mode 1 with both data paths
// at the folder the game runs in, so the game started there finds its data
// and keeps its saves below it.
std::string sample_config_text();
bool write_sample_config(const std::string& dir);
