// The debug heap. Blocks come from the game address space; with a non-zero
// flag word each carries a MemHeader and sits on one circular list of live
// blocks through a sentinel, oldest first.
//
// A pointer handed to MemFree may be anything (a block freed twice, a foreign
// address, a block whose header was overwritten), so a header is trusted only
// after the space allocator confirms that it starts a live block, and its
// size and links are checked against the space before they are followed.
#include "main/app/memheap.h"

#include <cstdio>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t GUARD_SIZE = 16;
constexpr char GUARD_PATTERN[GUARD_SIZE + 1] = "0123456789ABCDEF";
constexpr uint32_t HEADER_SIZE = sizeof(MemHeader);
// The largest user size the space could hold with header and both guards;
// anything larger is refused before any size arithmetic or counting.
constexpr size_t MEM_MAX_SIZE = SPACE_SIZE - HEADER_SIZE - 2 * GUARD_SIZE;

struct MemCounters {
    uint32_t allocs_total;
    uint32_t allocs_current;
    uint32_t allocs_max;
    uint32_t bytes_total;
    uint32_t bytes_current;
    uint32_t bytes_max;
    uint32_t largest;
};

struct MemHeap {
    bool initialised;
    uint32_t flags;
    MemHeader* sentinel;  // in the space, so the links can be ref32
    MemCounters counters;
};

MemHeap heap;

bool guards_on() { return (heap.flags & MEM_FLAG_GUARDS) != 0; }
uint32_t front_size() { return HEADER_SIZE + (guards_on() ? GUARD_SIZE : 0); }
uint32_t overhead() { return HEADER_SIZE + (guards_on() ? 2 * GUARD_SIZE : 0); }

uint8_t* user_of(MemHeader* h) { return reinterpret_cast<uint8_t*>(h) + front_size(); }

// The game's 32-bit address of a pointer: its offset in the space, or the
// low bits of a foreign address.
unsigned long mem_addr(const void* p) {
    if (space_contains(p)) return space_offset_of(p);
    return (unsigned long)(uint32_t)reinterpret_cast<uintptr_t>(p);
}

// The user address that belongs to a header position, without touching it.
unsigned long user_addr(const MemHeader* h) {
    return mem_addr(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(h) + front_size()));
}

// Base name of a source path: behind the last '\', '/' or ':', up to the
// last '.' after that, at most 19 characters.
void copy_base_name(char out[20], const char* path) {
    memset(out, 0, 20);
    if (!path) return;
    const char* start = path;
    const char* dot = nullptr;
    for (const char* s = path; *s; s++) {
        if (*s == '\\' || *s == '/' || *s == ':') {
            start = s + 1;
            dot = nullptr;
        } else if (*s == '.') {
            dot = s;
        }
    }
    size_t n = dot ? size_t(dot - start) : strlen(start);
    if (n > 19) n = 19;
    memcpy(out, start, n);
}

// The file field as a terminated string, whatever the header holds.
struct FileName {
    char text[21];
};
FileName file_of(const MemHeader* h) {
    FileName f;
    memcpy(f.text, h->file, 20);
    f.text[20] = 0;
    return f;
}

const char* kind_of(const MemHeader* h) { return h->magic == MEM_MAGIC_LEVEL ? "Level" : "Mem"; }

bool is_node(const MemHeader* h) { return h == heap.sentinel || space_is_live_block(h); }

// A readable header whose size fits its block and whose links lead to live
// blocks; only such a header is checked further or unlinked.
bool header_is_sound(const MemHeader* h) {
    if (!space_is_live_block(h)) return false;
    if (h->magic != MEM_MAGIC && h->magic != MEM_MAGIC_LEVEL) return false;
    if (uint64_t(h->size) + overhead() > space_block_size(h)) return false;
    return is_node(h->next.get()) && is_node(h->prev.get());
}

void log_from(const MemHeader* h) {
    log_debug_errorf("  from %s line %d", file_of(h).text, int(h->line));
}

void check_band(MemHeader* h, uint8_t* band, const char* what) {
    if (memcmp(band, GUARD_PATTERN, GUARD_SIZE) == 0) return;
    log_debug_errorf("Crpt %s pkt sz/ad %lu/%lX", what, (unsigned long)h->size, user_addr(h));
    log_from(h);
    memcpy(band, GUARD_PATTERN, GUARD_SIZE);
    MemGuardHook();
}

void link_last(MemHeader* h) {
    MemHeader* last = heap.sentinel->prev;
    h->next = heap.sentinel;
    h->prev = last;
    last->next = h;
    heap.sentinel->prev = h;
}

void unlink_block(MemHeader* h) {
    MemHeader* next = h->next;
    MemHeader* prev = h->prev;
    prev->next = next;
    next->prev = prev;
}

void count_alloc(uint32_t size) {
    MemCounters& c = heap.counters;
    c.allocs_total++;
    c.allocs_current++;
    if (c.allocs_current > c.allocs_max) c.allocs_max = c.allocs_current;
    c.bytes_total += size;
    c.bytes_current += size;
    if (c.bytes_current > c.bytes_max) c.bytes_max = c.bytes_current;
    if (size > c.largest) c.largest = size;
}

void* mem_alloc(size_t size, uint32_t magic, const char* path, int line) {
    if (size == 0) return nullptr;
    if (!heap.initialised) MemInit(0);
    if (size > MEM_MAX_SIZE) return nullptr;
    if (heap.flags == 0) return space_alloc(size);
    count_alloc(uint32_t(size));
    auto* h = static_cast<MemHeader*>(space_alloc(size + overhead()));
    if (!h) return nullptr;
    h->magic = magic;
    h->size = uint32_t(size);
    copy_base_name(h->file, path);
    h->line = uint32_t(line) & 0xffff;
    link_last(h);
    uint8_t* user = user_of(h);
    if (guards_on()) {
        memcpy(user - GUARD_SIZE, GUARD_PATTERN, GUARD_SIZE);
        memcpy(user + size, GUARD_PATTERN, GUARD_SIZE);
    }
    return user;
}

void* mem_alloc_fatal(size_t size, uint32_t magic, const char* tag, const char* path, int line) {
    // A fatal allocation of nothing still gets a block: callers of the fatal
    // forms treat every result as valid.
    void* p = mem_alloc(size ? size : 1, magic, path, line);
    if (p) return p;
    char text[512];
    snprintf(text, sizeof text, "No memory for %s (%ld bytes)(%s:%d)", tag ? tag : "", long(size),
             path ? path : "", line);
    log_debug_error(text);
    // The log is written only in development mode: standard error keeps the
    // stop from being silent everywhere else.
    fprintf(stderr, "%s\n", text);
    fatal_exit(999);
}

}  // namespace

void MemInit(uint32_t flags) {
    if (heap.initialised) {
        log_debug_error("MemInit: Multiple calls to initialization");
        return;
    }
    heap.flags = flags;
    heap.counters = MemCounters{};
    if (flags) {
        heap.sentinel = static_cast<MemHeader*>(space_calloc(sizeof(MemHeader)));
        if (!heap.sentinel) {
            fprintf(stderr, "MemInit: no room for the heap\n");
            fatal_exit(999);
        }
        heap.sentinel->magic = MEM_MAGIC_SENTINEL;
        heap.sentinel->next = heap.sentinel;
        heap.sentinel->prev = heap.sentinel;
    }
    heap.initialised = true;
}

void MemTestReset() {
    if (heap.sentinel) space_free(heap.sentinel);
    heap = MemHeap{};
}

void* MemAlloc(size_t size, const char* path, int line) { return mem_alloc(size, MEM_MAGIC, path, line); }

void* MemAllocLevel(size_t size, const char* path, int line) {
    return mem_alloc(size, MEM_MAGIC_LEVEL, path, line);
}

void* MemAllocFatal(size_t size, const char* tag, const char* path, int line) {
    return mem_alloc_fatal(size, MEM_MAGIC, tag, path, line);
}

void* MemAllocLevelFatal(size_t size, const char* tag, const char* path, int line) {
    return mem_alloc_fatal(size, MEM_MAGIC_LEVEL, tag, path, line);
}

void MemFree(void* p, const char*, int) {
    if (!heap.initialised) MemInit(0);
    if (!p) return;
    if (heap.flags == 0) {
        space_free(p);
        return;
    }
    auto* h = reinterpret_cast<MemHeader*>(reinterpret_cast<uintptr_t>(p) - front_size());
    if (!MemVfy(h)) return;
    unlink_block(h);
    heap.counters.allocs_current--;
    heap.counters.bytes_current -= h->size;
    h->magic = MEM_MAGIC_FREED;
    space_free(h);
}

void MemFreeLine16(void* p, const char* path, int line) { MemFree(p, path, line & 0xffff); }

int MemVfy(MemHeader* h) {
    if (heap.flags == 0) return 1;
    if (!header_is_sound(h)) {
        log_debug_errorf("MemVfy: Bad magic %lX", user_addr(h));
        // The origin is only known when the header is at least a live block.
        if (space_is_live_block(h)) log_from(h);
        MemGuardHook();
        return 0;
    }
    if (guards_on()) {
        uint8_t* user = user_of(h);
        check_band(h, user - GUARD_SIZE, "strt");
        check_band(h, user + h->size, "end");
    }
    return 1;
}

void MemVfyAll() {
    if (heap.flags == 0) return;
    for (MemHeader* h = heap.sentinel->next; h != heap.sentinel; h = h->next)
        if (!MemVfy(h)) return;
}

void MemReportUnfreed() {
    MemVfyAll();
    if (!(heap.flags & MEM_FLAG_UNFREED) || heap.sentinel->next.get() == heap.sentinel) return;
    fprintf(stderr, "Unfreed memory found...\n");
    for (MemHeader* h = heap.sentinel->next; h != heap.sentinel; h = h->next) {
        if (!header_is_sound(h)) break;
        fprintf(stderr, "Memory block size %lu at %lX\n", (unsigned long)h->size, user_addr(h));
        fprintf(stderr, "  from MemAlloc in %s at line %d\n", file_of(h).text, int(h->line));
    }
}

__attribute__((noinline)) void MemGuardHook() { asm volatile(""); }

void MemReportStats() {
    if (heap.flags == 0) return;
    if (heap.flags & MEM_FLAG_STATS) {
        const MemCounters& c = heap.counters;
        log_debug_errorf("  Total # of allocations  : %8lu", (unsigned long)c.allocs_total);
        log_debug_errorf("  Max simultaneous allocs : %8lu", (unsigned long)c.allocs_max);
        log_debug_errorf("  Total allocated bytes   : %8lu", (unsigned long)c.bytes_total);
        log_debug_errorf("  Max simultaneous bytes  : %8lu", (unsigned long)c.bytes_max);
        log_debug_errorf("  Largest allocation      : %8lu", (unsigned long)c.largest);
        log_debug_errorf("  Current allocated bytes : %8lu", (unsigned long)c.bytes_current);
        log_debug_errorf("  Current allocs          : %8lu", (unsigned long)c.allocs_current);
    }
    for (MemHeader* h = heap.sentinel->next; h != heap.sentinel; h = h->next) {
        if (!header_is_sound(h)) break;
        log_debug_errorf("%8d from %s line %d : %s", int(h->size), file_of(h).text, int(h->line), kind_of(h));
    }
}

void MemDumpToFile(const char* name) {
    if (heap.flags == 0) return;
    FILE* f = win_fopen(name, "wt");
    if (!f) return;
    // Ascending user addresses without a second list: each pass picks the
    // lowest block above the one written last.
    MemHeader* last = nullptr;
    for (;;) {
        MemHeader* pick = nullptr;
        for (MemHeader* h = heap.sentinel->next; h != heap.sentinel; h = h->next) {
            if (!header_is_sound(h)) break;
            if (h > last && (!pick || h < pick)) pick = h;
        }
        if (!pick) break;
        fprintf(f, "%8.8X : %7d : %s:%d : %s\n", unsigned(user_addr(pick)), int(pick->size),
                file_of(pick).text, int(pick->line), kind_of(pick));
        last = pick;
    }
    fclose(f);
}

void MemCheckPointer(const void* p, const char* text) {
    if (p) return;
    log_debug_errorf("No memory for %s - exiting", text ? text : "");
    fatal_exit(1);
}
