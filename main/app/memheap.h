// The debug heap: every heap block of the game carries a header with a magic
// word, its size, links into the live list and the caller's source file and
// line; optionally the user area is framed by guard bands. Blocks come from
// the game address space, so records in them can be referenced by ref32.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/ref32.h"

constexpr uint32_t MEM_MAGIC = 0x12345678;        // "Mem"
constexpr uint32_t MEM_MAGIC_LEVEL = 0x12345679;  // "Level"
constexpr uint32_t MEM_MAGIC_FREED = 0x33abcdef;
constexpr uint32_t MEM_MAGIC_SENTINEL = 0x71625344;

constexpr uint32_t MEM_FLAG_GUARDS = 1;
constexpr uint32_t MEM_FLAG_STATS = 2;
constexpr uint32_t MEM_FLAG_UNFREED = 4;

#pragma pack(push, 1)
struct MemHeader {
    uint32_t magic;
    uint32_t size;
    ref32<MemHeader> next;
    ref32<MemHeader> prev;
    char file[20];
    uint32_t line;
};
#pragma pack(pop)
static_assert(sizeof(MemHeader) == 40);
static_assert(offsetof(MemHeader, size) == 4);
static_assert(offsetof(MemHeader, next) == 8);
static_assert(offsetof(MemHeader, prev) == 12);
static_assert(offsetof(MemHeader, file) == 16);
static_assert(offsetof(MemHeader, line) == 36);

// Flag word 0: plain blocks of the space without headers; any other value
// adds headers, the live list, counters and magic checks.
void MemInit(uint32_t flags);
// Test interface: forgets the heap's state (not its blocks) so that a test
// can start again with another flag word.
void MemTestReset();
// 0 bytes give null; sizes beyond the space are refused with null.
void* MemAlloc(size_t size, const char* path, int line);
void* MemAllocLevel(size_t size, const char* path, int line);
// The fatal forms never return null: 0 bytes give a 1-byte block, a failure
// logs "No memory for ..." and stops with code 999.
void* MemAllocFatal(size_t size, const char* tag, const char* path, int line);
void* MemAllocLevelFatal(size_t size, const char* tag, const char* path, int line);
void MemFree(void* p, const char* path, int line);
void MemFreeLine16(void* p, const char* path, int line);
int MemVfy(MemHeader* h);
void MemVfyAll();
void MemReportUnfreed();
void MemGuardHook();
// Counters (flag 2) and the live blocks to the debug log.
void MemReportStats();
// The live blocks by ascending address into a text file (a game path).
void MemDumpToFile(const char* name);
// A null pointer logs "No memory for <text> - exiting" and stops with code 1.
void MemCheckPointer(const void* p, const char* text);
