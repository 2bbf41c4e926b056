// game_soft's ends of the clipper: draw_triangle's dispatch by ColorCode to
// the fills, the fan of a clipped polygon, and the clipped lines.
#include "main/app/debuglog.h"
#include "main/app/profile.h"
#include "main/app/viewbuf.h"
#include "main/render/clip.h"
#include "share/loadmats.h"
#include "soft/fills.h"

// A colour table beyond the current block draws as a flat colour; said once
// while the same block of tables is in use, so the log is not filled a
// triangle at a time.
static const uint8_t* colour_table(int index) {
    static const uint8_t* reported_block;
    // Needed beside the block pointer: that pointer starts null, which is also its value when no
    // tables are loaded, so without this flag a miss with no tables would never be logged.
    static bool reported;
    // Only the upper bound is tested. Callers subtract a code from the top of its range after
    // checking it is no higher, so index is not negative here.
    if (level_colour_tables && index < level_colour_table_count)
        return level_colour_tables + 256 * index;
    if (!reported || reported_block != level_colour_tables) {
        log_debug_errorf("Colour table %d beyond the %d of this block", index, level_colour_table_count);
        reported = true;
        reported_block = level_colour_tables;
    }
    return nullptr;
}

static void draw_material_triangle(int index, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                                   const TexCoord* ta, const TexCoord* tb, const TexCoord* tc) {
    const Material* m = latched_face_materials ? latched_face_materials[index].get() : nullptr;
    if (m && m->texels) {
        draw_textured_triangle(m, a, b, c, ta, tb, tc);
        return;
    }
    // Only a material that exists but has no texels is logged; a null entry or an unset table goes
    // to the flat fill silently.
    if (m)
        log_debug_errorf("Bad OBA/OB3/BSP color %.8s", m->name);
    fill_flat_triangle(FLAT_NO_MATERIAL, a, b, c);
}

// Without a table the fill takes the low byte of -code, so a -code of 1000 would give colour 232.
static void draw_remap_or_flat(int index, int code, const ScreenVertex* a, const ScreenVertex* b,
                               const ScreenVertex* c) {
    const uint8_t* table = colour_table(index);
    if (table)
        fill_remap_triangle(table, a, b, c);
    else
        fill_flat_triangle(uint8_t(-code), a, b, c);
}

static void dispatch_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                              const TexCoord* ta, const TexCoord* tb, const TexCoord* tc, int code) {
    // Top first: the fills walk the triangle downwards.
    const ScreenVertex* v[3] = {a, b, c};
    const TexCoord* t[3] = {ta, tb, tc};
    // Swaps neighbours i and i + 1 when out of order, moving each texture coordinate with its
    // vertex. Only the local pointers move; the caller's vertices stay as they are.
    auto order = [&](int i) {
        if (v[i]->sy > v[i + 1]->sy) {
            const ScreenVertex* sv = v[i];
            v[i] = v[i + 1];
            v[i + 1] = sv;
            const TexCoord* st = t[i];
            t[i] = t[i + 1];
            t[i + 1] = st;
        }
    };
    // Three passes sort three entries: sy of 30, 20, 10 becomes 20, 30, 10, then 20, 10, 30, then
    // 10, 20, 30.
    order(0);
    order(1);
    order(0);
    // Codes from 0 up are material indices and -1 to -255 are plain colours, -5 being colour 5.
    // The CODE_REMAP_HIGH test has no lower limit, so it must stay after the bounded ranges.
    if (code >= 0)
        draw_material_triangle(code, v[0], v[1], v[2], t[0], t[1], t[2]);
    else if (code >= -255)
        fill_flat_triangle(uint8_t(-code), v[0], v[1], v[2]);
    else if (code >= CODE_SKY_FIRST && code <= CODE_SKY_LAST)
        draw_sky_triangle(code - CODE_SKY_CENTRE, v[0], v[1], v[2]);
    else if (code >= CODE_REMAP_FIRST && code <= CODE_REMAP_LAST)
        draw_remap_or_flat(CODE_REMAP_LAST - code, code, v[0], v[1], v[2]);
    else if (code == CODE_WOBBLE)
        draw_wobble_triangle(v[0], v[1], v[2]);
    else if (code <= CODE_REMAP_HIGH)
        draw_remap_or_flat(CODE_REMAP_HIGH - code, code, v[0], v[1], v[2]);
    else
        fill_flat_triangle(uint8_t(-code), v[0], v[1], v[2]);
}

void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code) {
    uint32_t* counter = profile_current_counter;
    if (!counter) {
        dispatch_triangle(a, b, c, ta, tb, tc, code);
        return;
    }
    // The 32-bit unsigned difference stays right if the counter wraps once during the draw.
    uint32_t start = read_cycle_counter();
    dispatch_triangle(a, b, c, ta, tb, tc, code);
    *counter += read_cycle_counter() - start;
}

void draw_clipped_polygon(const ScreenVertex* v, const TexCoord* t, int n, int code) {
    // Five vertices give 0-1-2, 0-2-3 and 0-3-4; fewer than three draw nothing. The fan covers the
    // polygon correctly only if it is convex.
    for (int i = 1; i + 1 < n; i++)
        draw_triangle(&v[0], &v[i], &v[i + 1], &t[0], &t[i], &t[i + 1], code);
}

void draw_clipped_line(const ScreenVertex* a, const ScreenVertex* b, int code) {
    int x0 = int(a->sx), y0 = int(a->sy), x1 = int(b->sx), y1 = int(b->sy);
    // The comparison comes first so that the table index cannot be negative.
    if (code < CODE_REMAP_LAST + 1 && colour_table(CODE_REMAP_LAST - code))
        draw_remap_line(CODE_REMAP_LAST - code, x0, y0, x1, y1);
    else
        draw_flat_line(code, x0, y0, x1, y1);
}

void draw_clipped_shaded_line(const ScreenVertex* a, const ScreenVertex* b, int colour_a, int colour_b) {
    // Both colours go through as given, with no table lookup, each paired with its own end.
    draw_shaded_line(colour_a, colour_b, int(a->sx), int(a->sy), int(b->sx), int(b->sy));
}
