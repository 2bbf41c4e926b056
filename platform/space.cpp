// The game address space and its boundary-tag allocator.
//
// Layout: [16 bytes never handed out][block][block]...[top .. end: wilderness]
// Each block starts with a 16-byte header (size with the in-use bit, size of
// the block below, free-list links) followed by the user area. Free blocks sit
// on size-class lists and are merged with free neighbours at once; a free
// block that reaches the wilderness is given back to it. A bitmap with one bit
// per 16-byte unit marks the start of every live user area, so asking whether
// an address is a live block never reads memory that is not a header.
#include "platform/space.h"

#include <sys/mman.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZEF_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEF_ASAN 1
#endif
#endif
#ifdef ZEF_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

struct BlockHeader {
    uint32_t size;       // whole block in bytes, multiple of 16; bit 0 = in use
    uint32_t prev_size;  // size of the block just below, 0 for the first
    uint32_t next_free;  // free-list links (offsets), only while free
    uint32_t prev_free;
};
static_assert(sizeof(BlockHeader) == SPACE_ALIGN);

constexpr uint32_t HEAP_START = 16;
constexpr uint32_t MIN_BLOCK = 32;
constexpr int BINS = 32;
constexpr uint32_t IN_USE = 1;

uint8_t* g_base;
uint8_t* g_live_bits;        // one bit per 16-byte unit: a live user area starts here
uint32_t g_top = HEAP_START; // start of the wilderness
uint32_t g_last_size;        // size of the block that ends at g_top (0: none)
uint32_t g_bins[BINS];       // heads of the free lists, 0 = empty
size_t g_in_use;

BlockHeader* hdr(uint32_t off) { return reinterpret_cast<BlockHeader*>(g_base + off); }
uint32_t bsize(const BlockHeader* h) { return h->size & ~IN_USE; }

int bin_of(uint32_t size) {
    int b = 31 - __builtin_clz(size);  // floor(log2)
    return b < BINS ? b : BINS - 1;
}

void set_live(uint32_t user_off, bool live) {
    uint32_t unit = user_off / SPACE_ALIGN;
    if (live)
        g_live_bits[unit >> 3] |= uint8_t(1u << (unit & 7));
    else
        g_live_bits[unit >> 3] &= uint8_t(~(1u << (unit & 7)));
}

bool is_live(uint32_t user_off) {
    uint32_t unit = user_off / SPACE_ALIGN;
    return (g_live_bits[unit >> 3] >> (unit & 7)) & 1;
}

void unlink_free(uint32_t off) {
    BlockHeader* h = hdr(off);
    if (h->prev_free)
        hdr(h->prev_free)->next_free = h->next_free;
    else
        g_bins[bin_of(bsize(h))] = h->next_free;
    if (h->next_free) hdr(h->next_free)->prev_free = h->prev_free;
}

void link_free(uint32_t off) {
    BlockHeader* h = hdr(off);
    int b = bin_of(bsize(h));
    h->prev_free = 0;
    h->next_free = g_bins[b];
    if (g_bins[b]) hdr(g_bins[b])->prev_free = off;
    g_bins[b] = off;
}

// Tells the block above off (or the wilderness bookkeeping) its new lower neighbour size.
void set_above_prev(uint32_t off, uint32_t size) {
    uint32_t above = off + size;
    if (above == g_top)
        g_last_size = size;
    else
        hdr(above)->prev_size = size;
}

// Cuts a free or fresh block at off down to need bytes; the rest becomes free.
void split(uint32_t off, uint32_t need) {
    BlockHeader* h = hdr(off);
    uint32_t have = bsize(h);
    if (have - need < MIN_BLOCK) return;
    uint32_t rest = off + need;
    BlockHeader* r = hdr(rest);
    UNPOISON(r, sizeof(BlockHeader));
    r->size = have - need;
    r->prev_size = need;
    h->size = need | (h->size & IN_USE);
    set_above_prev(rest, r->size);
    link_free(rest);
}

uint32_t take_from_bins(uint32_t need) {
    for (int b = bin_of(need); b < BINS; b++)
        for (uint32_t off = g_bins[b]; off; off = hdr(off)->next_free)
            if (bsize(hdr(off)) >= need) {
                unlink_free(off);
                return off;
            }
    return 0;
}

uint32_t take_from_top(uint32_t need) {
    if (need > SPACE_SIZE - g_top) return 0;
    uint32_t off = g_top;
    BlockHeader* h = hdr(off);
    UNPOISON(h, sizeof(BlockHeader));
    h->size = need;
    h->prev_size = g_last_size;
    g_top += need;
    g_last_size = need;
    return off;
}

}  // namespace

void space_init() {
    if (g_base) return;
    void* p = mmap(nullptr, SPACE_SIZE, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* bits = mmap(nullptr, SPACE_SIZE / SPACE_ALIGN / 8, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED || bits == MAP_FAILED) {
        fprintf(stderr, "space: cannot reserve the game address space\n");
        abort();
    }
    g_base = static_cast<uint8_t*>(p);
    g_live_bits = static_cast<uint8_t*>(bits);
    POISON(g_base, SPACE_SIZE);
}

uint8_t* space_base() {
    if (!g_base) space_init();
    return g_base;
}

void* space_alloc(size_t size) {
    space_init();
    if (size > SPACE_SIZE) return nullptr;
    uint64_t need64 = (uint64_t(size) + sizeof(BlockHeader) + SPACE_ALIGN - 1) & ~uint64_t(SPACE_ALIGN - 1);
    if (need64 < MIN_BLOCK) need64 = MIN_BLOCK;
    if (need64 > SPACE_SIZE) return nullptr;
    uint32_t need = uint32_t(need64);
    uint32_t off = take_from_bins(need);
    if (!off) off = take_from_top(need);
    if (!off) return nullptr;
    BlockHeader* h = hdr(off);
    h->size |= IN_USE;
    split(off, need);
    uint32_t user = off + sizeof(BlockHeader);
    set_live(user, true);
    g_in_use += bsize(h);
    UNPOISON(g_base + user, size);
    return g_base + user;
}

void* space_calloc(size_t size) {
    void* p = space_alloc(size);
    if (p) memset(p, 0, size);
    return p;
}

bool space_is_live_block(const void* p) {
    if (!space_contains(p)) return false;
    uint32_t user = uint32_t(static_cast<const uint8_t*>(p) - g_base);
    if (user % SPACE_ALIGN || user < HEAP_START + sizeof(BlockHeader) || user >= g_top) return false;
    return is_live(user);
}

size_t space_block_size(const void* p) {
    if (!space_is_live_block(p)) return 0;
    uint32_t off = uint32_t(static_cast<const uint8_t*>(p) - g_base) - sizeof(BlockHeader);
    return bsize(hdr(off)) - sizeof(BlockHeader);
}

bool space_free(void* p) {
    if (!space_is_live_block(p)) return false;
    uint32_t user = uint32_t(static_cast<uint8_t*>(p) - g_base);
    uint32_t off = user - sizeof(BlockHeader);
    set_live(user, false);
    BlockHeader* h = hdr(off);
    uint32_t size = bsize(h);
    g_in_use -= size;
    POISON(g_base + user, size - sizeof(BlockHeader));

    // Merge with the free block above.
    uint32_t above = off + size;
    if (above != g_top && !(hdr(above)->size & IN_USE)) {
        unlink_free(above);
        size += bsize(hdr(above));
    }
    // Merge with the free block below.
    uint32_t prev_size = h->prev_size;
    if (prev_size && !(hdr(off - prev_size)->size & IN_USE)) {
        off -= prev_size;
        unlink_free(off);
        size += prev_size;
        prev_size = hdr(off)->prev_size;
    }
    h = hdr(off);
    if (off + size == g_top) {
        // Back to the wilderness.
        g_top = off;
        g_last_size = prev_size;
        POISON(h, size);
        return true;
    }
    h->size = size;
    h->prev_size = prev_size;
    set_above_prev(off, size);
    link_free(off);
    return true;
}

bool space_contains(const void* p) {
    if (!g_base) return false;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= g_base && b < g_base + SPACE_SIZE;
}

size_t space_bytes_in_use() { return g_in_use; }

void space_bad_address(const void* p) {
    fprintf(stderr, "ref32: address %p lies outside the game address space\n", p);
    abort();
}

uint32_t space_offset_of(const void* p) {
    space_init();
    if (!space_contains(p)) space_bad_address(p);
    return uint32_t(static_cast<const uint8_t*>(p) - g_base);
}
