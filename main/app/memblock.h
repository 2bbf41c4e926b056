// The big memory block cut by bump pointers into the game, level, overlay and
// corridor areas.
#pragma once
#include <cstdint>

struct MemBlockPools {
    int32_t units;
    uint8_t* base;
    uint8_t* end;
    uint8_t* game_top;
    uint8_t* level_base;
    uint8_t* level_top;
    uint8_t* overlay_base;
    int32_t overlay_size;
    uint8_t* corridor_base;
    int32_t corridor_space;
    int32_t corridor1_size;
    int32_t corridor2_size;
};
extern MemBlockPools memblock;

constexpr int32_t MEMBLOCK_UNIT = 16384;
constexpr int32_t MEMBLOCK_DEFAULT_UNITS = 10230;

void init_memblock();
void free_memblock();
void* alloc_game_mem(uint32_t n);
void clear_level_mem();
void* alloc_level_mem(uint32_t n);
void* reserve_mto_mem(uint32_t n);
void* alloc_corridor_mem(uint32_t n);
void free_corridor_mem(void* start);
[[noreturn]] void fail_memblock();
void report_memblock();
