// The execute buffer's batches and the primitives that fill them.
#include "d3d/device/execbuf.h"

#include <cstring>

#include "d3d/device/device.h"
#include "d3d/device/polystate.h"
#include "d3d/device/texture.h"
#include "d3d/hw/codes.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "main/app/config.h"
#include "main/render/arena.h"
#include "main/render/clip.h"
#include "main/render/sky.h"

// Collects transformed vertices and the instructions that draw them in one locked buffer, then has
// the device run the whole batch. A draw call first reserves vertex and instruction room, which
// may flush the full batch and open another, then selects its render state, fills the vertices,
// commits them and adds triangle or line records that index them. The primitives write to
// whichever buffer was opened last and drop their work when it is not locked. The rectangle tint
// at the end takes no part in this and changes pixels of the locked screen directly.
ExecBuffer exec_buffer;
ExecBuffer* current_exec_buffer;

namespace {

constexpr uint32_t HEADER = sizeof(D3dInstruction);
// The most one state selection writes: the texture handle and every changed
// state (texture blend, handle 0, shade mode, stippled alpha and enable).
constexpr uint32_t STATE_RUN_BYTES = HEADER + 6 * sizeof(D3dState);
// What a primitive adds beside its triangles or line: the process-vertices
// instruction, the filler, the list's header and the exit that ends the batch.
constexpr uint32_t FIXED_BYTES = HEADER + sizeof(D3dProcessVertices) + HEADER + HEADER + HEADER;

// Appends a bare instruction header. Where the number of records is not known yet, callers pass
// count 0, keep the header's address and raise the count later with add_count.
void put_header(ExecBuffer* eb, uint8_t op, uint8_t size, uint16_t count) {
    D3dInstruction i{op, size, count};
    memcpy(eb->instruction_at, &i, sizeof i);
    eb->instruction_at += sizeof i;
}

void put(ExecBuffer* eb, const void* p, size_t n) {
    memcpy(eb->instruction_at, p, n);
    eb->instruction_at += n;
}

// The 16-bit count sits at byte 2 of the header, after the one-byte op and size. It is copied out
// and back because the header is only a byte address in the buffer.
void add_count(uint8_t* header, uint32_t n) {
    uint16_t count;
    memcpy(&count, header + 2, 2);
    count = uint16_t(count + n);
    memcpy(header + 2, &count, 2);
}

// Triangle and line data start on an 8-byte boundary of the buffer.
void put_filler(ExecBuffer* eb) {
    // The empty triangle list is 4 bytes of padding. At offset 32776, a multiple of 8, a list
    // header alone would put its data at 32780; with the filler first, the data starts at 32784.
    // At 32780 the list header itself brings the data to 32784 and no filler is needed. This works
    // because everything in the stream is a multiple of 4 bytes long.
    if ((eb->instruction_at - eb->vertex_base) % 8 == 0) put_header(eb, D3D_OP_TRIANGLE, sizeof(D3dTriangle), 0);
}

// Forgets the saved instruction addresses as well as the write positions, since they point into
// the finished batch and a count added through them would corrupt the new one.
void start_batch(ExecBuffer* eb) {
    eb->vertex_at = eb->vertex_base;
    eb->instruction_at = eb->instruction_base;
    eb->open_triangles = nullptr;
    eb->process_record = nullptr;
    eb->state_run = nullptr;
    eb->vertex_count = 0;
}

bool writable(const ExecBuffer* eb) { return eb && eb->locked; }

// Room for n more vertices and instruction_bytes more instructions, by a
// flush and a new batch when the batch has not got it; then the batch's
// process-vertices instruction when it has none. The first of the n
// vertices, or null when nothing may be written.
D3dTlVertex* reserve_vertices(uint32_t n, uint32_t instruction_bytes) {
    // Call this before selecting state or adding triangles. A flush in here starts a new
    // instruction stream, so anything the primitive had already written would be executed without
    // its vertices.
    ExecBuffer* eb = current_exec_buffer;
    // A primitive of 1024 or more vertices can fit no batch and is dropped here, before it causes
    // a useless flush.
    if (!writable(eb) || n >= EXEC_VERTEX_CAPACITY) return nullptr;
    uint32_t room = uint32_t(eb->vertex_base + eb->size - eb->instruction_at);
    // The test is >=, so a batch holds at most 1023 vertices: with 1020 committed, 3 more fit and
    // 4 more start a new batch. FIXED_BYTES is added to every request, which keeps room for the
    // exit instruction that flush_exec_buffer writes without a check.
    if (eb->vertex_count + n >= EXEC_VERTEX_CAPACITY || room < instruction_bytes + FIXED_BYTES) {
        flush_exec_buffer(eb);
        open_exec_buffer(eb);
        if (!writable(eb)) return nullptr;
    }
    // Written once per batch, with a count of 0 that commit_vertices raises. It has to precede the
    // triangles and lines that index the vertices it copies.
    if (eb->vertex_count == 0) {
        put_header(eb, D3D_OP_PROCESS_VERTICES, sizeof(D3dProcessVertices), 1);
        eb->process_record = eb->instruction_at;
        D3dProcessVertices p{D3D_PROCESS_COPY, 0, 0, 0, 0};
        put(eb, &p, sizeof p);
    }
    D3dTlVertex* v = reinterpret_cast<D3dTlVertex*>(eb->vertex_at);
    // The write position moves on here, but vertex_count only changes in commit_vertices. A caller
    // that got a pointer must therefore commit the same n, or later indices no longer match the
    // vertices.
    eb->vertex_at += n * sizeof(D3dTlVertex);
    return v;
}

// Step 5's bookkeeping once the vertices are filled.
uint32_t commit_vertices(uint32_t n) {
    // Keeps two totals in step: vertex_count, from which the triangle indices are made, and the
    // count in the process-vertices record, which tells the device how many vertices to copy. The
    // result is the index of the first new vertex, so with 10 committed and 3 added it returns 10
    // and the total becomes 13.
    ExecBuffer* eb = current_exec_buffer;
    uint32_t first = eb->vertex_count;
    eb->vertex_count += n;
    uint32_t count;
    memcpy(&count, eb->process_record + offsetof(D3dProcessVertices, count), 4);
    count += n;
    memcpy(eb->process_record + offsetof(D3dProcessVertices, count), &count, 4);
    return first;
}

void add_triangle(uint16_t a, uint16_t b, uint16_t c, uint16_t flags) {
    ExecBuffer* eb = current_exec_buffer;
    // While a list is open its records must be the last thing in the stream, because each new
    // triangle is simply appended and counted in the list's header. Whoever writes another
    // instruction has to set open_triangles to null, as write_render_state and draw_line do.
    if (!eb->open_triangles) {
        put_filler(eb);
        eb->open_triangles = eb->instruction_at;
        put_header(eb, D3D_OP_TRIANGLE, sizeof(D3dTriangle), 0);
    }
    D3dTriangle t{a, b, c, flags};
    put(eb, &t, sizeof t);
    add_count(eb->open_triangles, 1);
}

// A fan from the first vertex: the first triangle starts it, the others
// carry the fan flag.
void add_fan(uint32_t first, int count) {
    // Five vertices starting at index 10 give the triangles 10 11 12, 10 12 13 and 10 13 14, the
    // last two with the fan flag. There are always count - 2 of them, the number the callers
    // reserved room for.
    for (int i = 3; i <= count; i++)
        add_triangle(uint16_t(first), uint16_t(first + i - 2), uint16_t(first + i - 1),
                     i == 3 ? 0 : D3D_TRIANGLE_FAN);
}

// Vertices arrive relative to the view, while the device draws on the whole screen surface, so the
// view's origin is added here.
void fill_position(D3dTlVertex* d, const ScreenVertex* v, uint32_t colour) {
    d->sx = float(view_origin.x) + v->sx;
    d->sy = float(view_origin.y) + v->sy;
    d->sz = v->z;
    d->colour = colour;
    d->specular = 0;
}

// The textured primitives' vertex: by the texture record's scales, the sky
// by the background's scroll, untextured with w 1.
void fill_textured(D3dTlVertex* d, const ScreenVertex* v, const TexCoord* t, TextureRecord* tex, int code,
                   uint32_t colour) {
    fill_position(d, v, colour);
    if (!tex) {
        // Texture coordinates are not set here and keep the zeros from the clear in
        // open_exec_buffer.
        d->rhw = 1.0f;
    } else if (code >= CODE_SKY_FIRST && code <= CODE_SKY_LAST) {
        d->rhw = 1.0f;
        sky_tex_coords(tex, code, v, &d->tu, &d->tv);
    } else {
        // The reciprocal depth gives perspective-correct texturing, so z must not be 0 when a
        // vertex gets here.
        d->rhw = 1.0f / v->z;
        d->tu = t->u * tex->u_scale;
        d->tv = t->v * tex->v_scale;
    }
}

void fill_shaded(D3dTlVertex* d, const ScreenVertex* v, uint32_t colour) {
    fill_position(d, v, colour);
    d->rhw = 1.0f / v->z;
}

uint32_t triangle_bytes(int triangles) { return STATE_RUN_BYTES + uint32_t(triangles) * sizeof(D3dTriangle); }

}  // namespace

// ---- the buffer ----

void init_exec_buffer(ExecBuffer* eb, D3dExecuteBuffer* buffer, uint32_t size) {
    // The record is about to be wiped, so the primitives must not go on using it. Nothing is
    // unlocked or released here; that has to happen before.
    if (current_exec_buffer == eb) current_exec_buffer = nullptr;
    *eb = ExecBuffer{};
    eb->buffer = buffer;
    eb->size = size;
}

void open_exec_buffer(ExecBuffer* eb) {
    current_exec_buffer = eb;
    // A buffer that is already locked keeps its batch, so opening it again just continues after
    // what was written.
    if (!eb->buffer || eb->locked) return;
    eb->desc = D3dExecuteBufferDesc{};
    eb->desc.size = sizeof eb->desc;
    DdResult r = d3d_execute_buffer_lock(eb->buffer, &eb->desc);
    if (r != DD_OK) return log_dx_error("Cannot lock execute buffer", r);
    eb->vertex_base = eb->desc.data.get();
    // Clears vertices and instructions alike. Size must exceed EXEC_VERTEX_BYTES, since the
    // instructions begin that far into the buffer.
    memset(eb->vertex_base, 0, eb->size);
    eb->instruction_base = eb->vertex_base + EXEC_VERTEX_BYTES;
    start_batch(eb);
    eb->locked = true;
    eb->pending = true;
}

void flush_exec_buffer(ExecBuffer* eb) {
    D3dBackEnd& b = d3d_back_end;
    if (eb->locked) {
        // Ends the instruction stream. It must go in before the unlock, after which the memory may
        // no longer be written.
        put_header(eb, D3D_OP_EXIT, 0, 0);
        eb->locked = false;
        // From here on primitives are dropped until a buffer is opened again, even if the unlock
        // fails.
        if (current_exec_buffer == eb) current_exec_buffer = nullptr;
        DdResult r = d3d_execute_buffer_unlock(eb->buffer);
        if (r != DD_OK) {
            eb->pending = false;
            return log_dx_error("Cannot unlock execute buffer", r);
        }
    }
    if (!eb->pending) return;
    // Cleared before the device calls, so a batch that fails is given up and not tried again by
    // the next flush.
    eb->pending = false;
    D3dExecuteData d{};
    d.size = sizeof d;
    d.vertex_count = eb->vertex_count;
    d.instruction_offset = uint32_t(eb->instruction_base - eb->vertex_base);
    d.instruction_length = uint32_t(eb->instruction_at - eb->instruction_base);
    DdResult r = d3d_execute_buffer_set_data(eb->buffer, &d);
    if (r != DD_OK) return log_dx_error("Error setting execute data", r);
    // Unclipped execution leaves clipping to the program: the vertices must already lie within the
    // viewport.
    r = d3d_device_execute(b.device, eb->buffer, b.viewport, D3D_EXECUTE_UNCLIPPED);
    if (r != DD_OK) log_dx_error("Error executing execute buffer", r);
}

void begin_state_run() {
    if (current_exec_buffer) current_exec_buffer->state_run = nullptr;
}

void write_render_state(uint32_t type, uint32_t value) {
    ExecBuffer* eb = current_exec_buffer;
    if (!writable(eb)) return;
    // The first state of a selection closes the triangle list, so triangles already written keep
    // the old state. A selection that changes nothing never gets here, and its triangles join the
    // open list. Without begin_state_run beforehand, a state would be counted in an earlier header
    // that its bytes do not follow.
    if (!eb->state_run) {
        eb->open_triangles = nullptr;
        eb->state_run = eb->instruction_at;
        put_header(eb, D3D_OP_STATE_RENDER, sizeof(D3dState), 0);
    }
    D3dState s{type, value};
    put(eb, &s, sizeof s);
    add_count(eb->state_run, 1);
}

void begin_frame_states(ExecBuffer* eb) {
    open_exec_buffer(eb);
    // The cache records what was last sent to the device. The block below sets the handle,
    // blending and shading afresh, so old entries would make later selections skip changes that
    // are needed.
    poly_state_cache = PolyStateCache{};
    if (!writable(eb)) return;
    uint32_t filter = (D3DOptions & D3DOPT_BILINEAR) && (d3d_caps & D3DCAP_BILINEAR) ? D3D_FILTER_MODE_LINEAR
                                                                                      : D3D_FILTER_MODE_NEAREST;
    uint32_t subpixel = (d3d_caps & D3DCAP_SUBPIXEL) ? 1 : 0;
    const D3dState frame[] = {
        {D3D_STATE_LINE_PATTERN, 0x0010FFFF},
        {D3D_STATE_TEXTURE_HANDLE, 0},
        {D3D_STATE_TEXTURE_MAP_BLEND, D3D_MAP_MODULATE},
        {D3D_STATE_BLEND_ENABLE, 0},
        {D3D_STATE_STIPPLED_ALPHA, 0},
        {D3D_STATE_STIPPLE_ENABLE, 0},
        {D3D_STATE_SPECULAR_ENABLE, 0},
        {D3D_STATE_FILL_MODE, D3D_FILL_SOLID},
        {D3D_STATE_SHADE_MODE, D3D_SHADE_FLAT},
        {D3D_STATE_Z_ENABLE, 0},
        {D3D_STATE_Z_WRITE_ENABLE, 0},
        {D3D_STATE_CULL_MODE, D3D_CULL_NONE},
        {D3D_STATE_TEXTURE_PERSPECTIVE, 1},
        {D3D_STATE_DITHER_ENABLE, 0},
        {D3D_STATE_ANTIALIAS, 0},
        {D3D_STATE_TEXTURE_MAG, filter},
        {D3D_STATE_TEXTURE_MIN, filter},
        {D3D_STATE_SUBPIXEL, subpixel},
        {D3D_STATE_SUBPIXEL_X, subpixel},
    };
    put_header(eb, D3D_OP_STATE_RENDER, sizeof(D3dState), uint16_t(sizeof frame / sizeof frame[0]));
    put(eb, frame, sizeof frame);
    // The pair mixes source times alpha with screen times one minus alpha, so alpha 128 gives
    // about half of each. It has no effect until a selection enables blending, which the block
    // above turns off.
    const D3dState blend[] = {{D3D_STATE_DEST_BLEND, D3D_BLEND_INVERSE_SOURCE_ALPHA},
                              {D3D_STATE_SOURCE_BLEND, D3D_BLEND_SOURCE_ALPHA}};
    put_header(eb, D3D_OP_STATE_RENDER, sizeof(D3dState), 2);
    put(eb, blend, sizeof blend);
    D3dState light{D3D_LIGHT_MATERIAL, d3d_back_end.material_handle};
    put_header(eb, D3D_OP_STATE_LIGHT, sizeof(D3dState), 1);
    put(eb, &light, sizeof light);
    // Runs the states at once and leaves no current buffer, so an open must follow before anything
    // is drawn.
    flush_exec_buffer(eb);
}

// ---- primitives ----

void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code) {
    if (code == CODE_WOBBLE) return;
    D3dTlVertex* d = reserve_vertices(3, triangle_bytes(1));
    if (!d) return;
    TextureRecord* tex;
    uint32_t colour;
    // State comes after the reservation, which may change batch, and before the triangle, which
    // must follow it in the stream. It also yields the texture and colour that the vertices need.
    select_poly_state(code, &tex, &colour, false);
    fill_textured(&d[0], a, ta, tex, code, colour);
    fill_textured(&d[1], b, tb, tex, code, colour);
    fill_textured(&d[2], c, tc, tex, code, colour);
    uint32_t first = commit_vertices(3);
    add_triangle(uint16_t(first), uint16_t(first + 1), uint16_t(first + 2), 0);
}

void draw_gouraud_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, int code,
                           const uint32_t* colour_a, const uint32_t* colour_b, const uint32_t* colour_c) {
    if (code == CODE_WOBBLE) return;
    D3dTlVertex* d = reserve_vertices(3, triangle_bytes(1));
    if (!d) return;
    uint32_t unused;
    // No texture is asked for, and the single colour is ignored because each corner brings its
    // own.
    select_poly_state(code, nullptr, &unused, false);
    fill_shaded(&d[0], a, *colour_a);
    fill_shaded(&d[1], b, *colour_b);
    fill_shaded(&d[2], c, *colour_c);
    uint32_t first = commit_vertices(3);
    add_triangle(uint16_t(first), uint16_t(first + 1), uint16_t(first + 2), 0);
}

void draw_polygon(const ScreenVertex* v, const TexCoord* t, int code, int count) {
    // Fewer than 3 points make no triangle, and count - 2 would turn into a huge unsigned size
    // below 2.
    if (code == CODE_WOBBLE || count < 3) return;
    D3dTlVertex* d = reserve_vertices(uint32_t(count), triangle_bytes(count - 2));
    if (!d) return;
    TextureRecord* tex;
    uint32_t colour;
    select_poly_state(code, &tex, &colour, false);
    for (int i = 0; i < count; i++) fill_textured(&d[i], &v[i], &t[i], tex, code, colour);
    add_fan(commit_vertices(uint32_t(count)), count);
}

void draw_gouraud_polygon(const ScreenVertex* v, const uint32_t* colours, int code, int count) {
    if (code == CODE_WOBBLE || count < 3) return;
    D3dTlVertex* d = reserve_vertices(uint32_t(count), triangle_bytes(count - 2));
    if (!d) return;
    uint32_t unused;
    select_poly_state(code, nullptr, &unused, false);
    for (int i = 0; i < count; i++) fill_shaded(&d[i], &v[i], colours[i]);
    add_fan(commit_vertices(uint32_t(count)), count);
}

void draw_line(const ScreenVertex* a, const ScreenVertex* b, int code_a, int code_b) {
    // The two end codes may each cause a state selection, hence room for two state runs.
    D3dTlVertex* d = reserve_vertices(2, 2 * STATE_RUN_BYTES + sizeof(D3dLine));
    if (!d) return;
    uint32_t colour_a, colour_b;
    select_line_state(select_poly_state, code_a, code_b, &colour_a, &colour_b);
    fill_shaded(&d[0], a, colour_a);
    fill_shaded(&d[1], b, colour_b);
    uint32_t first = commit_vertices(2);
    ExecBuffer* eb = current_exec_buffer;
    // The line instruction comes after any open triangle list, so the next triangle has to start a
    // new list.
    eb->open_triangles = nullptr;
    put_filler(eb);
    put_header(eb, D3D_OP_LINE, sizeof(D3dLine), 1);
    D3dLine l{uint16_t(first), uint16_t(first + 1)};
    put(eb, &l, sizeof l);
}

// ---- the arena's batch ----

void begin_arena_batch() { open_exec_buffer(&exec_buffer); }
void end_arena_batch() { flush_exec_buffer(&exec_buffer); }

// ---- tint_rect ----

namespace {

struct Rgb {
    int red, green, blue;
};

// Spreads a 16-bit pixel to 8 bits a channel, leaving the low bits 0. In 565 form 0xFFFF gives
// 248, 252, 248; in 555 form all three become 248.
Rgb expand_pixel(uint16_t p, bool is_565) {
    if (is_565) return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xF8};
    return {(p >> 7) & 0xF8, (p >> 2) & 0xF8, (p << 3) & 0xF8};
}

int add_clamped(int c, uint32_t add) {
    int v = c + int(add & 0xFF);
    return v > 255 ? 255 : v;
}

}  // namespace

// Adds a table colour to each pixel, red from the low byte, then green, then blue; the top byte is
// not used. A red of 200 with 100 added stops at 255. The corners are inclusive, relative to the
// view and not clipped here, so the caller must keep them inside it.
void tint_rect(int tint, int left, int top, int right, int bottom) {
    if (tint < 0 || tint > 3) return;
    uint32_t entry = translucent_colours[tint];
    uint16_t* pixels;
    int32_t pitch;
    if (lock_screen(&pixels, &pitch) != 0) return;
    bool is_565 = screen_green_mask == 0x07E0;
    for (int y = top; y <= bottom; y++) {
        uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + ptrdiff_t(y) * pitch);
        for (int x = left; x <= right; x++) {
            Rgb c = expand_pixel(row[x], is_565);
            row[x] = pack_pixel(uint8_t(add_clamped(c.red, entry)), uint8_t(add_clamped(c.green, entry >> 8)),
                                uint8_t(add_clamped(c.blue, entry >> 16)));
        }
    }
    unlock_screen();
}
