// Material lists: parsing .MTI images into Material records, the level and
// overlay lists, lookups by name and the face-material tables.
#include "share/loadmats.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/zeffopen.h"
#include "share/readbin.h"
#include "share/bytes.h"

MaterialState material_state;

constexpr uint32_t MTI_HEADER = 20;  // own name and record count
constexpr uint32_t MTI_RECORD = 24;
constexpr int MAX_LOG2_WIDTH = 12;

// What a record turns into, worked out (and checked) before anything is
// built.
struct RecordShape {
    int32_t flags;
    uint32_t width, height, frames;
    int log2_width;
    uint32_t texels;       // offset in the image
    uint32_t padded_rows;  // a still texture stored again: rows of the pitch
    uint32_t padded_bytes; // and their bytes (0: used in place)
};

static bool animated(int32_t flags) {
    return (flags & (MATERIAL_FILE_STRIP | MATERIAL_FILE_DELTA)) != 0;
}

static bool fits(uint64_t at, uint64_t n, uint32_t size) {
    return at <= size && n <= size - at;
}

// A delta animation block after the frame shown: position, patch offsets,
// data offsets, then patches whose runs stay inside the frame.
static bool check_delta_block(const uint8_t* image, uint32_t size, uint64_t block, uint32_t frames,
                              uint64_t frame_bytes) {
    if (!fits(block, 4 + 8ull * frames, size))
        return false;
    // A stored position out of range stands for frame 0 (the animation
    // steps from there), so it is no reason to refuse the list.
    uint64_t table = block + 4;
    uint64_t words = frame_bytes / 4;
    for (uint32_t i = 0; i < frames; i++) {
        int32_t head_off = int32_t(blob_u32(image + table + 4 * i));
        int32_t data_off = int32_t(blob_u32(image + table + 4 * (frames + i)));
        if (head_off < 0 || data_off < 0 || !fits(table + head_off, 4, size))
            return false;
        const uint8_t* head = image + table + head_off;
        uint32_t runs = blob_u16(head + 2);
        if (!fits(table + head_off + 4, 2ull * runs, size))
            return false;
        uint64_t word = blob_u16(head);
        uint64_t copied = 0;
        for (uint32_t r = 0; r < runs; r++) {
            uint32_t copy = head[4 + 2 * r], skip = head[5 + 2 * r];
            if (word + copy > words)
                return false;
            word += copy + skip;
            copied += copy;
        }
        if (!fits(table + data_off, 4 * copied, size))
            return false;
    }
    return true;
}

static int log2_width_of(uint32_t width) {
    int j = 0;
    while ((1u << j) < width && j < MAX_LOG2_WIDTH)
        j++;
    return j;
}

static int32_t v_mask_of(uint32_t width, uint32_t height, int j);

// Rows a still texture is stored with when it cannot be used in place: a
// wrapped one as many as its masks reach (at least its height), so that the
// rasterizer's wrap repeats it; an unwrapped narrow one its height. 0 when
// the file's bytes serve as they are.
static uint32_t padded_rows_of(int32_t flags, uint32_t width, uint32_t height, int j) {
    uint32_t pitch = 1u << j;
    if (width > pitch) return 0;  // wider than any pitch: never padded, never wrapped
    uint32_t mask_rows = uint32_t(v_mask_of(width, height, j) >> j) + 1;
    if (flags & MATERIAL_WRAP) {
        if (width == pitch && height >= mask_rows) return 0;
        return mask_rows > height ? mask_rows : height;
    }
    return width < pitch ? height : 0;
}

// Checks record i and works out its shape; false for inconsistent data.
static bool shape_record(const uint8_t* image, uint32_t size, uint32_t i, RecordShape* s) {
    const uint8_t* rec = image + MTI_HEADER + MTI_RECORD * i;
    memset(s, 0, sizeof *s);
    s->flags = int32_t(blob_u32(rec + 8));
    if (s->flags == MATERIAL_PLAIN)
        return true;
    uint32_t head = blob_u32(rec + 20);
    bool anim = animated(s->flags);
    uint32_t head_bytes = anim ? 8 : 4;
    if (!fits(head, head_bytes, size))
        return false;
    const uint8_t* h = image + head;
    s->frames = anim ? blob_u16(h) : 0;
    s->width = blob_u16(h + head_bytes - 4);
    s->height = blob_u16(h + head_bytes - 2);
    s->texels = head + head_bytes;
    s->log2_width = log2_width_of(s->width);
    if (s->width == 0 || s->height == 0 || (anim && s->frames == 0))
        return false;
    uint64_t frame = uint64_t(s->width) * s->height;
    uint64_t pitch = 1ull << s->log2_width;
    bool narrow = s->width < pitch;  // not a power of two (and below 4096)
    // Animated frames are used in place with rows of their own width; drawn
    // as a texture, the frame shown is read in rows of the pitch, which must
    // stay in the image too.
    uint64_t pitched = narrow ? (s->height - 1) * pitch + s->width : frame;
    if (s->flags & MATERIAL_FILE_DELTA) {
        // The patches address the frame as stored.
        return fits(s->texels, frame > pitched ? frame : pitched, size) &&
               check_delta_block(image, size, s->texels + frame, s->frames, frame);
    }
    if (anim) {
        // Each frame is drawn in rows of the pitch from its own start, so the
        // last one's pitched rows must stay in the image too.
        return fits(s->texels, frame * (s->frames - 1) + pitched, size);
    }
    if (!fits(s->texels, frame, size))
        return false;
    s->padded_rows = padded_rows_of(s->flags, s->width, s->height, s->log2_width);
    s->padded_bytes = uint32_t(pitch * s->padded_rows);
    return true;
}

static int32_t v_mask_of(uint32_t width, uint32_t height, int j) {
    int32_t rows;
    if (width == height)
        rows = (1 << j) - 1;
    else if (height <= 16)
        rows = 15;
    else if (height <= 32)
        rows = 31;
    else if (height <= 64)
        rows = 63;
    else if (height <= 128)
        rows = 127;
    else if (height <= 256)
        rows = 255;
    else if (height <= 512)
        rows = 511;
    else
        rows = 1023;
    return rows << j;
}

int32_t material_mask_rows(int32_t width, int32_t height, int32_t log2_width) {
    return (v_mask_of(uint32_t(width), uint32_t(height), log2_width) >> log2_width) + 1;
}

bool material_wants_wrap_copy(const Material* m) {
    if (!(m->flags & MATERIAL_WRAP) || (uint32_t(m->flags) >> 16) == 0 || m->width <= 0 || m->height <= 0)
        return false;
    int32_t pitch = int32_t(1) << m->log2_width;
    if (m->width > pitch)
        return false;
    return m->width < pitch || material_mask_rows(m->width, m->height, m->log2_width) > m->height;
}

bool check_materials(const uint8_t* image, uint32_t size) {
    if (!image || size < MTI_HEADER)
        return false;
    uint32_t n = blob_u32(image + 16);
    if (!fits(MTI_HEADER, uint64_t(MTI_RECORD) * n, size))
        return false;
    uint64_t padded = 0;
    RecordShape s;
    for (uint32_t i = 0; i < n; i++) {
        if (!shape_record(image, size, i, &s))
            return false;
        padded += s.padded_bytes;
    }
    return uint64_t(n) * sizeof(Material) + padded <= 0x7FFFFFFF;
}

static void fill_record(const uint8_t* image, uint32_t i, const RecordShape& s, Material* m, uint8_t** pad) {
    const uint8_t* rec = image + MTI_HEADER + MTI_RECORD * i;
    memcpy(m->name, rec, 8);
    if (s.flags == MATERIAL_PLAIN) {
        m->flags = MATERIAL_PLAIN;
        m->height = int32_t(blob_u32(rec + 12));
        return;
    }
    int j = s.log2_width;
    // The upper half holds the frame count that sprite readers take: the
    // count of an animated texture, 0 for a still one (whatever else the
    // file had there). MATERIAL_DELTA_ANIM tells a delta-animated texture,
    // whose frames are patches rather than images, from a frame strip.
    uint32_t low = uint32_t(s.flags) & 0xFFFF & ~uint32_t(MATERIAL_DELTA_ANIM);
    if (s.flags & MATERIAL_FILE_DELTA)
        low |= MATERIAL_DELTA_ANIM;
    int32_t flags = int32_t(low | s.frames << 16);
    m->width = int32_t(s.width);
    m->height = int32_t(s.height);
    m->persp_depth = blob_f32(rec + 12);
    m->persp_ratio = blob_f32(rec + 16);
    m->log2_width = j;
    m->u_mask = (1 << j) - 1;
    m->u_high_mask = -(1 << j);
    m->v_mask = v_mask_of(s.width, s.height, j);
    // A still texture is padded to what its masks reach; an animated one is
    // used in place, and the software back-end draws a wrapped frame that
    // does not fill its masks from a padded copy (material_wants_wrap_copy).
    // Only a texture wider than any pitch cannot wrap.
    uint32_t pitch = 1u << j;
    if ((flags & MATERIAL_WRAP) && s.width > pitch) {
        log_debug_errorf("Texture %.8s is %ux%u: drawn without wrapping", m->name, s.width, s.height);
        flags &= ~MATERIAL_WRAP;
    }
    if ((s.flags & MATERIAL_FILE_DELTA) && s.width < pitch)
        log_debug_errorf("Texture %.8s: delta frames %u wide, read in rows of %u", m->name, s.width, pitch);
    m->flags = flags;
    const uint8_t* texels = image + s.texels;
    if (s.flags & MATERIAL_FILE_DELTA) {
        float position = blob_f32(texels + uint64_t(s.width) * s.height);
        if (!(position >= 0.0f && position < float(s.frames)))
            log_debug_errorf("Texture %.8s: delta position %g out of range, frame 0 shown", m->name, double(position));
    }
    if (s.padded_bytes) {
        // Rows past the height repeat from the top, as the wrap would.
        for (uint32_t y = 0; y < s.padded_rows; y++)
            memcpy(*pad + y * pitch, texels + (y % s.height) * s.width, s.width);
        m->texels = *pad;
        *pad += s.padded_bytes;
    } else {
        m->texels = const_cast<uint8_t*>(texels);
    }
    make_texture(m);
}

void parse_materials(const uint8_t* image, uint32_t size, const char* name, int32_t* count, Material** list,
                     MaterialAllocator alloc) {
    if (!check_materials(image, size))
        fatal_data_error(name);
    uint32_t n = blob_u32(image + 16);
    *count = int32_t(n);
    *list = nullptr;
    if (n == 0)
        return;
    uint64_t padded = 0;
    RecordShape s;
    for (uint32_t i = 0; i < n; i++) {
        shape_record(image, size, i, &s);
        padded += s.padded_bytes;
    }
    uint32_t bytes = uint32_t(n * sizeof(Material) + padded);
    void* block = alloc ? alloc(bytes) : MemAllocFatal(bytes, "matdef", "loadmats", __LINE__);
    if (!block) {
        char text[128];
        snprintf(text, sizeof text, "No memory for %s (%ld bytes)(%s:%d)", "matdef", long(bytes), "loadmats", __LINE__);
        fatal_error(text);
    }
    memset(block, 0, bytes);
    Material* out = static_cast<Material*>(block);
    uint8_t* pad = static_cast<uint8_t*>(block) + n * sizeof(Material);
    for (uint32_t i = 0; i < n; i++) {
        shape_record(image, size, i, &s);
        fill_record(image, i, s, &out[i], &pad);
    }
    *list = out;
}

void load_materials(const char* path, MaterialAllocator alloc) {
    clear_materials();
    void* image = nullptr;
    uint32_t size = read_bin_scratch(path, &image, alloc);
    material_state.level_image = static_cast<uint8_t*>(image);
    parse_materials(material_state.level_image, size, path, &material_state.level_count,
                    &material_state.level_list, alloc);
    material_state.default_material = nullptr;
}

void load_level_materials(const char* path, const char* slot, MaterialAllocator alloc) {
    clear_materials();
    void* image = nullptr;
    uint32_t size = read_bin_slot(path, slot, &image, alloc);
    material_state.level_image = static_cast<uint8_t*>(image);
    parse_materials(material_state.level_image, size, path, &material_state.level_count,
                    &material_state.level_list, alloc);
    material_state.default_material = nullptr;
}

void load_overlay_materials(const uint8_t* section, uint32_t size, const char* name) {
    parse_materials(section, size, name, &material_state.overlay_count, &material_state.overlay_list, nullptr);
}

void clear_materials() {
    for (int32_t i = 0; i < material_state.level_count; i++)
        free_texture(&material_state.level_list[i]);
    material_state.face_materials = nullptr;
    material_state.level_list = nullptr;
    material_state.level_count = 0;
    material_state.overlay_list = nullptr;
    material_state.overlay_count = 0;
    material_state.level_image = nullptr;
    material_state.default_material = nullptr;
}

void free_overlay_materials() {
    for (int32_t i = 0; i < material_state.overlay_count; i++)
        free_texture(&material_state.overlay_list[i]);
    if (material_state.overlay_list)
        MemFree(material_state.overlay_list, "loadmats", __LINE__);
    material_state.overlay_list = nullptr;
    material_state.overlay_count = 0;
}

// Names are compared as terminated texts of at most eight characters (a
// record's reserved word ends a full name).
static Material* find_in(Material* list, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; i++)
        if (match_name(list[i].name, name))
            return &list[i];
    return nullptr;
}

Material* find_material(const char* name) {
    Material* m = find_in(material_state.level_list, material_state.level_count, name);
    if (!m)
        fatal_find_error(name);
    return m;
}

Material* lookup_material(const char* name) {
    Material* m = find_in(material_state.level_list, material_state.level_count, name);
    return m ? m : find_in(material_state.overlay_list, material_state.overlay_count, name);
}

Material* get_material(const char* name) {
    Material* m = lookup_material(name);
    if (!m) {
        log_debug_errorf("Texture %s not in material list", name);
        m = material_state.default_material;
    }
    return m;
}

ref32<Material>* map_face_materials(int n, const char* names, ref32<Material>* table, int report) {
    if (n <= 0)
        return nullptr;
    if (!table)
        table = static_cast<ref32<Material>*>(
            MemAllocFatal(sizeof(ref32<Material>) * size_t(n), "matlkup", "loadmats", __LINE__));
    if (material_state.level_count == 0) {
        memset(static_cast<void*>(table), 0, sizeof(ref32<Material>) * size_t(n));
        return table;
    }
    for (int i = 0; i < n; i++) {
        char name[MATERIAL_NAME_SLOT + 1];
        memcpy(name, names + MATERIAL_NAME_SLOT * i, MATERIAL_NAME_SLOT);
        name[MATERIAL_NAME_SLOT] = 0;
        Material* m = find_in(material_state.level_list, material_state.level_count, name);
        if (!m)
            m = find_in(material_state.overlay_list, material_state.overlay_count, name);
        if (!m) {
            if (report)
                log_debug_errorf("Texture %s not in material list", name);
            m = material_state.default_material;
        }
        table[i] = m;
    }
    return table;
}

ref32<Material>* map_face_materials_quiet(int n, const char* names, ref32<Material>* table) {
    return map_face_materials(n, names, table, 0);
}

ref32<Material>* map_face_materials_checked(int n, const char* names, ref32<Material>* table) {
    return map_face_materials(n, names, table, 1);
}
