// Writer of level script files (.CMI).
//
// The file is a length-prefixed blob; offsets count from the blob's first
// byte. At 0 a 16-byte name field (the file's own base name and extension),
// at 16 four directories one after the other: 1 the main scripts of hotspot
// aliens, 2 the enemy types, 3 the entry scripts, 4 the arena records. A
// directory is a u32 count and that many entries of u8 L, L name bytes (the
// zero included) and a u32 offset. Everything the offsets reach follows the
// directories: command streams, model blocks (u32 form flag, then an object
// description), arena records (u8 L1, first music name, u8 L2, second music
// name, u32 offset of the arena script or 0).
//
// The data area right after the directories is assembled from the file's
// script source (command streams, paths, animation records, placed by
// label); a script entry names its label, and an entry without one gets the
// least stream there is, the end byte 0xFF alone.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"

constexpr uint8_t CMI_SCRIPT_END = 0xFF;
constexpr uint32_t CMI_DIRECTORIES = 16;

struct CmiType {
    std::string name;  // at most 8 characters
    Bytes model;       // a model block; empty: an overlay type (offset 0)
};

// A script entry: its key and the label of its stream in the source (empty:
// the least stream).
struct CmiScript {
    std::string key;
    std::string label;
    CmiScript(const char* k) : key(k) {}
    CmiScript(std::string k, std::string l = "") : key(std::move(k)), label(std::move(l)) {}
};

struct CmiArena {
    std::string name;  // an arena's name, or "C"
    std::string music[2];  // at most 11 characters each; empty allowed
    bool script = false;   // a least arena script, else offset 0
    std::string script_label;  // the arena script in the source (script then ignored)
};

struct CmiFile {
    std::vector<CmiScript> hotspot_scripts;     // directory 1
    std::vector<CmiType> types;                 // directory 2
    std::vector<CmiScript> entry_scripts;       // directory 3
    std::vector<CmiArena> arenas;               // directory 4
    std::string source;                         // the data area, assembled
};

// The blob's bytes (no length in front) and the whole file; labels, when
// given, receives the blob offsets of the source's labels.
Bytes cmi_image(const char* file_name, const CmiFile& f, std::map<std::string, uint32_t>* labels = nullptr);
Bytes cmi_file(const char* file_name, const CmiFile& f);

// One directory entry: L, the name with its zero, the offset.
void put_cmi_entry(Bytes& b, const std::string& name, uint32_t offset);
