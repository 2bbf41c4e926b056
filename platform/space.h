// The game address space: one contiguous reserved range that stands in for
// the 32-bit process heap. Records keep 32-bit references (ref32) as offsets
// into it, so their byte layout is the one the data and save files expect.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t SPACE_SIZE = 1u << 30;   // 1 GiB, committed lazily by the OS
constexpr uint32_t SPACE_ALIGN = 16;

// Reserves the range on first use; every call below calls it itself.
void space_init();
uint8_t* space_base();

// Boundary-tag allocator. Returns null when no free range is large enough.
void* space_alloc(size_t size);
// Zero-filled allocation.
void* space_calloc(size_t size);
// Frees a live block; anything else (null, a freed block, a foreign address)
// is refused and returns false without touching memory that is not a block.
bool space_free(void* p);
// True when p is the start of a live block handed out by space_alloc.
bool space_is_live_block(const void* p);
// Usable size of a live block, 0 otherwise.
size_t space_block_size(const void* p);
// True when p lies inside the reserved range.
bool space_contains(const void* p);
// Bytes currently handed out (user sizes rounded to the allocator's units).
size_t space_bytes_in_use();

// Offset of an address inside the space; aborts for addresses outside it.
uint32_t space_offset_of(const void* p);
[[noreturn]] void space_bad_address(const void* p);
