/*
 * Writes a level data blob in two passes: dti_image first computes where each section will lie
 * from the element counts, then appends the sections in that same order. The offsets are not
 * patched afterwards, so the put functions must write exactly the sizes that the first pass
 * assumes.
 */
#include "tools/zefdata/dti.h"

#include "tools/zefdata/blob.h"

DtiHotspot dti_box_hotspot(int32_t type, int32_t value, int32_t kind, const float min[3], const float max[3]) {
    DtiHotspot h;
    h.type = type;
    h.value = value;
    h.kind = kind;
    for (int i = 0; i < 3; i++) {
        h.f[i] = min[i];
        h.f[3 + i] = max[i];
    }
    return h;
}

// The name must not be null. An empty one makes put_hotspot write a box whose last three floats
// are 0.
DtiHotspot dti_point_hotspot(int32_t type, int32_t value, const float at[3], const char* name) {
    DtiHotspot h;
    h.type = type;
    h.value = value;
    for (int i = 0; i < 3; i++) h.f[i] = at[i];
    h.name = name;
    return h;
}

// Both forms take 36 bytes: 12 for the integers, then 24 of floats or 12 of floats and 12 of name.
static void put_hotspot(Bytes& b, const DtiHotspot& h) {
    put_i32(b, h.type);
    put_i32(b, h.value);
    put_i32(b, h.kind);
    if (h.name.empty()) {
        for (float v : h.f) put_f32(b, v);
        return;
    }
    for (int i = 0; i < 3; i++) put_f32(b, h.f[i]);
    if (h.name.size() == 12)
        put_bytes(b, h.name.data(), 12);
    else
        put_name(b, h.name.c_str(), 12);
}

// Has to add up to DTI_START_SECTION: 4 + 12 + 4 + 32 + 64 = 116.
static void put_start_section(Bytes& b, const DtiLevel& l) {
    put_u32(b, l.start_arena);
    for (float v : l.start) put_f32(b, v);
    put_f32(b, l.heading);
    for (int32_t v : {l.sky_top, l.sky_bottom, l.sky_y_offset, l.sky_x_offset, l.sky_width, l.sky_height,
                      l.reflection_top, l.reflection_bottom})
        put_i32(b, v);
    for (const auto& r : l.ramps)
        for (int32_t v : r) put_i32(b, v);
}

Bytes dti_image(const char* file_name, const DtiLevel& l, DtiOffsets* where) {
    DtiOffsets o;
    o.start = DTI_HEADER;
    o.teleports = o.start + DTI_START_SECTION;
    // With one teleport and one arena of two hotspots, teleports is 152, arenas 180, the list 200,
    // palette 276 and sky 1048.
    o.arenas = o.teleports + 4 + 24 * uint32_t(l.teleports.size());
    uint32_t lists = o.arenas + 4 + 16 * uint32_t(l.arenas.size());
    std::vector<uint32_t> list_at;
    for (const DtiArena& a : l.arenas) {
        list_at.push_back(lists);
        lists += 4 + DTI_HOTSPOT * uint32_t(a.hotspots.size());
    }
    o.palette = lists;
    o.sky = o.palette + 4 + 768;
    o.end = o.sky + uint32_t(l.sky_pixels.size());

    Bytes b;
    put_name(b, blob_base_name(file_name), BLOB_NAME_FIELD);
    for (uint32_t v : {o.start, o.teleports, o.arenas, o.palette, o.sky}) put_u32(b, v);
    put_start_section(b, l);
    put_u32(b, uint32_t(l.teleports.size()));
    for (const DtiTeleport& t : l.teleports) {
        put_i32(b, t.number);
        put_i32(b, t.arena);
        for (float v : {t.x, t.y, t.z, t.heading}) put_f32(b, v);
    }
    put_u32(b, uint32_t(l.arenas.size()));
    for (size_t i = 0; i < l.arenas.size(); i++) {
        const DtiArena& a = l.arenas[i];
        put_name(b, a.name.c_str(), 8);
        // A given offset changes only this field; the arena's own list is still laid out below and
        // takes its space.
        put_u32(b, a.hotspot_offset ? a.hotspot_offset : list_at[i]);
        put_f32(b, a.camera_pitch);
    }
    for (const DtiArena& a : l.arenas) {
        put_u32(b, uint32_t(a.hotspots.size()));
        for (const DtiHotspot& h : a.hotspots) put_hotspot(b, h);
    }
    put_u32(b, l.level_colours);
    Bytes pal = l.palette;
    // Works on a copy and also cuts a longer palette, since o.sky counts on exactly 768 bytes.
    pal.resize(768, 0);
    put_bytes(b, pal);
    put_bytes(b, l.sky_pixels);
    if (where) *where = o;
    return b;
}

Bytes dti_file(const char* file_name, const DtiLevel& l) { return make_blob(dti_image(file_name, l)); }
