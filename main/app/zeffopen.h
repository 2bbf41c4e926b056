// File access: full paths from the relative names of data files by install
// mode (hduse) and the two data paths of the configuration, openers with
// their fall-backs, copies of slow-drive files in the scratch folder, and the
// name comparisons that every lookup by name uses.
//
// Install modes: 1 data from cddata; 2 as 1, the overlay and level sound
// archives staged as slot copies "TLEVEL.MTO" and "TLEVEL.SNO"; 3 as 2 and
// SCRATCH emptied at exit; 4 every level file staged (slot copies) plus
// same-name copies of the fall, level-folder and stream files; 5 as 4 and
// SCRATCH emptied at exit; 6 data from hddata, falling back to cddata.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int PATH_SIZE = 512;  // every path buffer of the game

// Path builders: base + name into out (PATH_SIZE bytes). A '\' goes between
// them only when the base ends in a letter, digit, '$', '_' or '~'; a base
// ending in '\', '/', ':' or anything else is used as it stands. A name that
// is absolute (leading '\' or '/', or a drive letter) or holds a ".."
// component, or a path that does not fit, is refused: out becomes empty and
// the result is false, so nothing outside the data and save folders opens.
bool make_data_path(const char* name, char* out);     // hddata in mode 6, else cddata
bool make_hd_path(const char* name, char* out);       // hddata
bool make_scratch_path(const char* name, char* out);  // hddata + "SCRATCH\"
bool make_save_path(const char* name, char* out);     // hddata + "SAVES\"

// Where the base name of a path starts (after the last '\' or '/') and where
// its extension starts (the first '.' after that, so "A.B.C" has ".B.C";
// without a '.', the last character).
void split_file_name(const char* path, const char** base, const char** ext);

// Openers: the relative name and a C library mode; an open stream or null.
// They report nothing; a null stream is the caller's to handle.
FILE* open_data_file(const char* name, const char* mode);
FILE* open_hd_file(const char* name, const char* mode);    // hddata first
FILE* open_plain_file(const char* name, const char* mode); // the name as given
FILE* open_scratch_copy(const char* name, const char* mode);
FILE* open_slot_copy(const char* name, const char* slot, const char* mode);
FILE* open_level_file(const char* name, const char* slot, const char* mode);
// The path under which the data file opens (mode 6 fall-back included), or
// an empty text.
void find_data_file(const char* name, char* out);

// Progress of a copy: bytes done, bytes in all.
typedef void (*CopyProgress)(int32_t done, int32_t total);

// Staging before a level: keep a current copy, else copy with progress.
void stage_scratch_copy(const char* name, CopyProgress progress);
void stage_slot_copy(const char* name, const char* slot, CopyProgress progress);
// Byte copy of source to destination carrying the source's file times. The
// copy is written under a temporary name and renamed when complete, so a copy
// cut short never stands under the destination's name. Failures are fatal.
void copy_to_scratch(const char* source, const char* dest, CopyProgress progress);
bool same_size_and_time(const char* a, const char* b);
// Modes 3 and 5: deletes the copies the game stages in SCRATCH (the TLEVEL
// slots, same-name copies of .MTI, .SNI and .BNI files, and unfinished
// temporaries of both); only regular files, never a link or a folder.
void clear_scratch();

// Name comparison: 1 equal, 0 not.
int match_name(const char* a, const char* b);
// Directories whose lookups take the first equal entry: first[i] becomes 1
// when no earlier one of the count entries (entry_size bytes apart, each
// starting with a name field of name_size bytes) has the same name; later
// ones can never be found, so nothing need hold for them. Names compare up to
// their first 0 when to_zero is set, else as whole fields.
void mark_first_names(const uint8_t* entries, uint32_t count, uint32_t entry_size, uint32_t name_size,
                      bool to_zero, std::vector<uint8_t>* first);
int match_name_n(const char* a, const char* b, int n);
// Bit 0x20 cleared on both sides: letters compare without case, and a blank
// then counts as a terminator.
int match_name_nocase(const char* a, const char* b);
int match_name_nocase_n(const char* a, const char* b, int n);
