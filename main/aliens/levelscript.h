// The level script file (.CMI) in place: its four directories and the
// lookups the level load makes in them. Every walk stays inside the blob;
// a directory that leaves it is "Error in data in %s" with the file's name.
#pragma once
#include <cstdint>

constexpr uint32_t SCRIPT_DIRECTORY_1 = 16;  // blob offset of directory 1
constexpr int SCRIPT_MUSIC_NAME = 12;        // receivers of get_arena_sounds

// The level's blob (ScriptBlob) and its length, the version stamp of saves,
// and the name it was read under; set by the level load.
extern uint8_t* ScriptBlob;
extern uint32_t script_blob_size;
extern char script_blob_name[];

// The load check: the head, the four directories with every entry's L of at
// least 1 and its zero inside, every offset below size, and the arena
// records' two names (at most 11 characters each) and script offset inside.
bool check_script_blob(const uint8_t* blob, uint32_t size);
// The position that the entry keyed so in directory dir (1 hotspot scripts,
// 3 entry scripts) gives; null when the key is missing.
uint8_t* find_script_entry(int dir, const char* key);
// Directory 2's count (walks directory 1).
uint8_t* get_enemy_type_dir();
// The arena script of the directory-4 record keyed name; null when the key
// is missing or its offset is 0.
uint8_t* find_arena_script(const char* name);
// The two music names of the directory-4 record keyed name into receivers of
// SCRIPT_MUSIC_NAME bytes, zeros after each name's end; both empty without
// the key. A longer name is cut and logged (the load check refuses such
// names).
void get_arena_sounds(const char* name, char* first, char* second);
