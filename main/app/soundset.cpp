// Sound sets and the level sound archive.
#include "main/app/soundset.h"

#include <cstdio>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/viewbuf.h"
#include "main/app/zeffopen.h"
#include "main/render/mesh.h"
#include "main/render/parts.h"
#include "main/level/arena.h"
#include "share/readbin.h"

namespace {

// A set in memory.
struct SetView {
    uint8_t* set;
    uint32_t length;
    uint32_t count;
    SoundSetEntry* dir;
};

// The count in remaining falls as pieces are read while start stays put, so an entry of 0 or more
// with nothing remaining is a sample that lies whole in the buffer.
struct Stream {
    int32_t entry;        // -1 when none
    uint32_t remaining;
    uint8_t* start;
};

// A null start marks a free slot. The block's address is kept here because freeing needs it.
struct Corridor {
    const Arena* arena;
    uint8_t* start;
    uint32_t size;
};

SetView file_set;    // load_sound_set_file: a debug-heap block
SetView level_set;   // load_level_sound_set: level memory
SetView slot_set;    // load_slot_sound_set: level memory

FILE* archive;
char archive_name[PATH_SIZE];
uint64_t archive_size;
uint32_t archive_count;
SoundSetEntry* archive_dir;
uint8_t* stream_buffer;
Stream streams[2] = {{-1, 0, nullptr}, {-1, 0, nullptr}};
// Where the next piece goes. Both streams share it, as they share the one file position, so
// anything that reads the archive in between must put both back.
uint8_t* write_ptr;
Corridor corridors[2];


void terminate_name(SoundSetEntry* e) {
    if (!memchr(e->name, 0, sizeof e->name)) e->name[sizeof e->name - 1] = 0;
}

// A set read from a file is checked before anything in it is used.
SetView view_set(const char* path, void* blob, uint32_t length) {
    uint8_t* set = static_cast<uint8_t*>(blob);
    if (!sound_set_valid(set, length)) fatal_data_error(path);
    // The view points into the blob and copies nothing, so the blob must outlive it.
    return SetView{set, length, blob_u32(set + 16), reinterpret_cast<SoundSetEntry*>(set + SOUNDSET_HEAD)};
}

SoundSample* register_entry(const SetView& v, const SoundSetEntry* e) {
    // The image is bounded by the end of the set, not by the entry's own size. The subtraction
    // cannot wrap, since sound_set_valid has refused offsets beyond the length. The name passed on
    // lies in the set's directory, so the set must stay in memory as long as its samples.
    return SOUND_Load(e->name, v.set + e->offset, v.length - e->offset, e->volume, e->flags);
}

void register_set(const SetView& v, bool skip_data) {
    for (uint32_t i = 0; i < v.count; i++) {
        if (skip_data && (v.dir[i].flags & SOUNDSET_DATA)) continue;
        register_entry(v, &v.dir[i]);
    }
}

void read_exact(void* to, uint32_t n) {
    if (fread(to, 1, n, archive) != n) fatal_data_error(archive_name);
}

void seek_item(const SoundSetEntry* e) {
    // Offsets count from file byte 4, where the set begins: an item at offset 20 is at file byte
    // 24.
    if (fseek(archive, long(e->offset) + 4, SEEK_SET) != 0) fatal_data_error(archive_name);
}

// A missing entry counts as 0 bytes, so a stream without a sample has nothing to read and takes no
// room in the buffer.
uint32_t entry_size(int32_t i) { return i >= 0 ? archive_dir[i].size : 0; }

int32_t find_archive_entry(const char* name) {
    if (!archive) return -1;
    for (uint32_t i = 0; i < archive_count; i++)
        if (match_name_n(name, archive_dir[i].name, 12)) return int32_t(i);
    return -1;
}

// Reads the next piece of one stream; true when it still has bytes left.
bool read_piece(Stream* s) {
    // A sample of 150,000 bytes takes three calls, of 65,536, 65,536 and 18,928 bytes; the third
    // returns false.
    uint32_t n = s->remaining < SOUND_STREAM_PIECE ? s->remaining : SOUND_STREAM_PIECE;
    read_exact(write_ptr, n);
    write_ptr += n;
    s->remaining -= n;
    return s->remaining > 0;
}

// Every entry of the archive's directory must lie inside the file.
void check_archive_dir() {
    for (uint32_t i = 0; i < archive_count; i++) {
        terminate_name(&archive_dir[i]);
        // The sum is made in 64 bits, because an offset near 4 GiB would wrap in 32 and pass. The
        // 4 is the same shift that seek_item applies.
        if (uint64_t(archive_dir[i].offset) + 4 + archive_dir[i].size > archive_size)
            fatal_data_error(archive_name);
    }
}

}  // namespace

bool sound_set_valid(uint8_t* set, uint32_t length) {
    if (!set || length < SOUNDSET_HEAD) return false;
    uint32_t count = blob_u32(set + 16);
    // Dividing the room left avoids a product that could overflow. A set of 68 bytes has 48 after
    // its head, so a count of 2 passes and 3 fails.
    if (count > (length - SOUNDSET_HEAD) / sizeof(SoundSetEntry)) return false;
    SoundSetEntry* dir = reinterpret_cast<SoundSetEntry*>(set + SOUNDSET_HEAD);
    for (uint32_t i = 0; i < count; i++) {
        // Only the start of the item is checked, with the 4-byte header of a data item; the
        // entry's size is not looked at.
        uint64_t need = uint64_t(dir[i].offset) + ((dir[i].flags & SOUNDSET_DATA) ? 4 : 0);
        if (need > length) return false;
        terminate_name(&dir[i]);
    }
    return true;
}

// ---- sets ----

void free_sound_set_buffer() {
    if (file_set.set) MemFree(file_set.set, __FILE__, __LINE__);
    file_set = SetView{};
}

void load_sound_set_file(const char* path) {
    free_sound_set_buffer();
    void* blob = nullptr;
    uint32_t length = read_bin_alloc(path, &blob);
    file_set = view_set(path, blob, length);
    register_set(file_set, false);
}

void free_sound_set_file() {
    // The samples go first, because their names are read from the directory inside the buffer that
    // is freed next.
    for (uint32_t i = 0; i < file_set.count; i++) SOUND_Free(SOUND_Find(file_set.dir[i].name));
    free_sound_set_buffer();
}

void load_level_sound_set(const char* path) {
    void* blob = nullptr;
    uint32_t length = read_bin_scratch(path, &blob, alloc_level_mem);
    level_set = view_set(path, blob, length);
    register_set(level_set, false);
}

// Drops the view only: the level memory is not freed and the samples are not unregistered here.
void forget_level_sound_set() { level_set = SetView{}; }

void load_slot_sound_set(const char* path, const char* slot) {
    void* blob = nullptr;
    uint32_t length = read_bin_slot(path, slot, &blob, alloc_level_mem);
    use_slot_sound_set(static_cast<uint8_t*>(blob), length, path);
}

void use_slot_sound_set(uint8_t* set, uint32_t length, const char* path) {
    // The check comes first and may write name terminators into the set, so the memory must be
    // writable.
    slot_set = view_set(path, set, length);
    set_rle_source(RLE_IN_SOUND_SET, slot_set.set, slot_set.length, path);
    register_set(slot_set, true);
}

void forget_slot_sound_set() {
    slot_set = SetView{};
    set_rle_source(RLE_IN_SOUND_SET, nullptr, 0, nullptr);
}

uint8_t* find_sound_set_data(const char* name, uint8_t** out) {
    uint8_t* found = nullptr;
    for (uint32_t i = 0; i < slot_set.count && name; i++) {
        const SoundSetEntry& e = slot_set.dir[i];
        // A sound with the same name is passed over; the first data item that matches wins. The 4
        // bytes skipped below are known to be inside the set from the check at load.
        if ((e.flags & SOUNDSET_DATA) && match_name(name, e.name)) {
            found = slot_set.set + e.offset + 4;
            break;
        }
    }
    if (out) *out = found;
    return found;
}

void load_sound_list(int count, uint8_t* set, uint32_t set_size, const SoundSetEntry* first,
                     ref32<SoundSample>* out) {
    for (int i = 0; i < count; i++) {
        const SoundSetEntry* e = &first[i];
        // With a set of 1,000 bytes, offset 400 gives 600 bytes; offset 1,000 or more gives size
        // 0, and the set's start is passed so that the pointer stays inside the block.
        uint32_t size = e->offset < set_size ? set_size - e->offset : 0;
        SoundSample* s = SOUND_Load(e->name, set + (size ? e->offset : 0), size, e->volume, e->flags);
        if (out) out[i] = s;
    }
}

void free_sound_list(int count, ref32<SoundSample>* list) {
    for (int i = 0; i < count; i++)
        if (list[i]) SOUND_Free(list[i]);
}

// ---- the level sound archive ----

void close_level_archive() {
    if (archive) fclose(archive);
    // With no archive, name lookups return -1, and the cleared streams make stream_next_chunk
    // return 0 at once. The directory and the streaming buffer are level memory and are not freed
    // here.
    archive = nullptr;
    streams[0].entry = streams[1].entry = -1;
    streams[0].remaining = streams[1].remaining = 0;
}

void open_level_archive(const char* path, const char* slot) {
    close_level_archive();
    snprintf(archive_name, sizeof archive_name, "%s", path);
    archive = open_slot_copy(path, slot, "rb");
    if (!archive) fatal_open_error(path);
    if (fseek(archive, 0, SEEK_END) != 0) fatal_data_error(path);
    archive_size = uint64_t(ftell(archive));
    rewind(archive);
    // The 4 bytes before the set, its 16-byte name field and the count, which is therefore at byte
    // 20 here and at 16 in a set in memory.
    uint8_t head[4 + 16 + 4];
    read_exact(head, sizeof head);
    archive_count = blob_u32(head + 20);
    // Checked before the directory is allocated. The header read has proved the file holds at
    // least 24 bytes, so the subtraction cannot wrap.
    if (uint64_t(archive_count) * sizeof(SoundSetEntry) > archive_size - sizeof head) fatal_data_error(path);
    archive_dir = static_cast<SoundSetEntry*>(alloc_level_mem(archive_count * uint32_t(sizeof(SoundSetEntry))));
    read_exact(archive_dir, archive_count * uint32_t(sizeof(SoundSetEntry)));
    check_archive_dir();
    stream_buffer = static_cast<uint8_t*>(alloc_level_mem(SOUND_STREAM_BUFFER));
    write_ptr = stream_buffer;
}

void select_stream_pair(const char* name1, const char* name2) {
    streams[0].entry = find_archive_entry(name1 ? name1 : "");
    streams[1].entry = find_archive_entry(name2 ? name2 : "");
    streams[0].remaining = entry_size(streams[0].entry);
    streams[1].remaining = entry_size(streams[1].entry);
    // Both samples must fit together, as they are laid back to back: with a first of 60,000 bytes
    // the second starts at byte 60,000. The buffer is reused from its start for each pair, so
    // samples registered from an earlier pair must be freed before new pieces overwrite their
    // images.
    if (uint64_t(streams[0].remaining) + streams[1].remaining > SOUND_STREAM_BUFFER) {
        char text[PATH_SIZE];
        snprintf(text, sizeof text, "Sounds %s,%s overflow buffersize", name1 ? name1 : "", name2 ? name2 : "");
        fatal_error(text);
    }
    streams[0].start = stream_buffer;
    streams[1].start = stream_buffer + streams[0].remaining;
    // Only the first stream with bytes to read is positioned; stream_next_chunk seeks to the
    // second when the first runs out.
    for (Stream& s : streams)
        if (s.remaining > 0) {
            seek_item(&archive_dir[s.entry]);
            write_ptr = s.start;
            break;
        }
}

// A call reads at most one piece. The call that ends the first stream only seeks to the second and
// returns 1, leaving its first piece to the next call. Registration happens in the call that reads
// the last piece; later calls return 0 and register nothing.
int stream_next_chunk() {
    if (streams[0].remaining > 0) {
        if (read_piece(&streams[0])) return 1;
        if (streams[1].remaining > 0) {
            seek_item(&archive_dir[streams[1].entry]);
            write_ptr = streams[1].start;
            return 1;
        }
        register_streamed_sounds();
        return 0;
    }
    if (streams[1].remaining > 0) {
        if (read_piece(&streams[1])) return 1;
        register_streamed_sounds();
        return 0;
    }
    return 0;
}

const uint8_t* get_stream_start(int stream) { return stream == 0 || stream == 1 ? streams[stream].start : nullptr; }

uint32_t get_stream_remaining() { return streams[0].remaining + streams[1].remaining; }

void register_streamed_sounds() {
    for (const Stream& s : streams) {
        // Skips a stream with no entry or with bytes still to come. Nothing records that a sample
        // was registered, so a second call would register it again.
        if (s.entry < 0 || s.remaining) continue;
        const SoundSetEntry& e = archive_dir[s.entry];
        SOUND_Load(e.name, s.start, e.size, e.volume, e.flags);
    }
}

void load_corridor_model(Arena* arena) {
    // The arena's name may fill its field without a terminator, so it is copied into a buffer one
    // byte longer.
    char name[sizeof arena->name + 1];
    memcpy(name, arena->name, sizeof arena->name);
    name[sizeof arena->name] = 0;
    int32_t i = find_archive_entry(name);
    if (i < 0) fatal_find_error(name);
    // The read moves the file under a stream in progress: it goes on where it was.
    long resume = ftell(archive);
    uint8_t* resume_write = write_ptr;
    const SoundSetEntry& e = archive_dir[i];
    uint8_t* block = static_cast<uint8_t*>(alloc_corridor_mem(e.size));
    seek_item(&e);
    for (uint32_t done = 0; done < e.size;) {
        uint32_t n = e.size - done < SOUND_STREAM_PIECE ? e.size - done : SOUND_STREAM_PIECE;
        read_exact(block + done, n);
        done += n;
    }
    for (Corridor& c : corridors)
        if (!c.start) {
            c = Corridor{arena, block, e.size};
            break;
        }
    // A failed ftell gave -1, which is caught here. The position and write_ptr go back together,
    // or the stream would continue with the wrong bytes or in the wrong place.
    if (resume < 0 || fseek(archive, resume, SEEK_SET) != 0) fatal_data_error(archive_name);
    write_ptr = resume_write;
    MeshInfo mesh;
    unpack_mesh(block, e.size, name, &mesh);
    // The mesh goes into the arena first; the two calls after it are given only the arena.
    set_arena_mesh(arena, mesh);
    apply_part_masks(arena, 1);
    compute_arena_bounds(arena);
}

// Frees the buffer the model was read into, kept from its read: the mesh
// fields of the arena need not point at its start.
void free_corridor_model(Arena* arena) {
    for (Corridor& c : corridors)
        if (c.start && c.arena == arena) {
            free_corridor_mem(c.start);
            // Clearing the record makes the slot free for the next corridor model.
            c = Corridor{};
        }
    arena->vertices = nullptr;
}

uint8_t* corridor_model_block(const Arena* arena, uint32_t* size) {
    for (const Corridor& c : corridors)
        if (c.start && c.arena == arena) {
            if (size) *size = c.size;
            return c.start;
        }
    if (size) *size = 0;
    return nullptr;
}
