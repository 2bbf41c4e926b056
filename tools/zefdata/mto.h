// Writer of arena overlay archives (.MTO).
//
// The file is length-prefixed: u32 length of the rest, a 16-byte own name
// field, u32 directory count D, D entries of 12 bytes (8-byte arena name,
// u32 file offset of the block record), then the block records: u32 block
// size S and S bytes of block. Offsets inside a block count from its first
// byte.
//
// Block, first section: u32 L (the second section starts at 4 + L), u32
// offset of the palette colours, u32 offset of the mesh block, u32 not read,
// then at 16 the material section in the .MTI image layout (its texture
// header offsets count from block offset 16).
//
// Second section, offsets from its start T: u32 animation count A, u32 model
// count M, u32 sound count N, A and then M entries of 12 bytes (8-byte name,
// u32 offset from T), N sound-set entries of 24 bytes (12-byte name, u16
// flags, u16 volume, u32 offset of the WAV image from T, u32 size), then the
// items.
//
// This writer lays a block out as: head, materials, second section with its
// items, palette, mesh (the mesh's data area runs to the block's end).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/soundset.h"

struct MtoItem {
    std::string name;  // at most 8 characters
    Bytes bytes;
};

struct MtoBlock {
    std::string arena;           // at most 8 characters
    Bytes materials;             // an .MTI image (no length prefix); empty: a list of none
    std::vector<MtoItem> anims;  // animation data
    std::vector<MtoItem> models; // u32 form flag, then the object
    std::vector<SoundSetItem> sounds;
    Bytes palette;               // RGB triples for the entries from 64 up
    Bytes mesh;                  // mesh_block
};

// Where the parts of a block written by mto_block start.
struct MtoBlockOffsets {
    uint32_t materials, second, palette, mesh, size;
};

// The S bytes of the block (without the size in front).
Bytes mto_block(const MtoBlock& b, MtoBlockOffsets* where = nullptr);
// The whole file.
Bytes mto_file(const char* file_name, const std::vector<MtoBlock>& blocks);
// File offset of the directory entry i, and where the first block record
// lies, in a file written by mto_file.
constexpr uint32_t MTO_DIRECTORY = 24;
constexpr uint32_t MTO_ENTRY_BYTES = 12;
