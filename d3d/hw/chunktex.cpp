// Strip textures and billboards of the hardware programs.
#include "d3d/hw/chunktex.h"

#include <cmath>
#include <cstring>

#include "d3d/hw/billboard.h"
#include "d3d/hw/textures.h"
#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "platform/space.h"

// Packs animation strips, whose frames lie one after another, into grids that are each registered
// as one texture, and draws single frames of them as billboards. Fixed strips are packed together
// by make_chunk_textures, while get_chunk_texture packs a named material on its first request and
// finds it again by its address. The drawing calls look up the packed set, project the centre
// through the camera, pick a frame from the table and hand draw_billboard a size and a texel
// rectangle. All sets share one store that is allocated once and kept; exit_chunks frees the
// images but not the store.
static const char SOURCE[] = "main\\chunks";

namespace {

// The projection of a billboard's centre: false when it lies nearer than
// the near plane or beyond the reach of any screen (nothing is drawn).
bool project_billboard(const Vector* centre, ScreenVertex* out) {
    if (!camera) return false;
    const Matrix view = camera->view_matrix;
    transform_vertex(&view, centre, out);
    return out->z >= BILLBOARD_NEAR && screen_reachable(out->sx, out->sy);
}

// Frame-table room of each set: the trail, the five sprite sets, the two
// bubble sets, then the on-demand slots.
constexpr int FRAME_ROOM[CHUNK_TEXTURES] = {16, 32, 32, 32, 32, 32, 8, 8, 32, 32, 32, 32, 32, 32, 32, 32};
// The strips come first in FRAME_ROOM, as 1 + 5 + 2 sets, and the demand slots follow.
// make_chunk_textures pairs sets and strips by index, so the order matters.
static_assert(CHUNK_STRIPS == 8);

// The frames array is one pool that make_store deals out in FRAME_ROOM order, so its size has to
// equal the sum of that table.
struct ChunkStore {
    ChunkTexture textures[CHUNK_TEXTURES];
    ChunkFrame frames[16 + 5 * 32 + 2 * 8 + CHUNK_DEMAND_SLOTS * 32];
};

// In the game space: the material table is read through references.
ChunkStore* store;
// Demand slots fill in order; those below this count are searched by get_chunk_texture.
int demand_count;
bool demand_full_logged;

void make_store() {
    if (store) return;
    store = static_cast<ChunkStore*>(space_calloc(sizeof(ChunkStore)));
    ChunkFrame* f = store->frames;
    for (int i = 0; i < CHUNK_TEXTURES; i++) {
        store->textures[i].frames = f;
        store->textures[i].frame_room = FRAME_ROOM[i];
        f += FRAME_ROOM[i];
    }
}

void free_chunk_texture(ChunkTexture* t) {
    // The texels pointer tells whether the set holds an image. The texture goes before the pixels
    // because its record points into them; the set's share of the frame table is kept for reuse.
    if (!t->image.texels) return;
    free_texture(&t->image);
    MemFree(t->image.texels.get(), SOURCE, __LINE__);
    t->image.texels = nullptr;
    t->frame_count = 0;
    t->source = nullptr;
}

}  // namespace

ChunkTexture* chunk_texture(int i) { return store && i >= 0 && i < CHUNK_TEXTURES ? &store->textures[i] : nullptr; }

void pack_chunk_texture(ChunkTexture* t, const uint8_t* pixels, const ChunkStrip& strip) {
    const int32_t w = strip.width, h = strip.height;
    int32_t n = strip.frame_count < 1 ? 1 : strip.frame_count;
    if (n > t->frame_room) {
        log_debug_errorf("CHUNK: %d frames cut to %d", n, t->frame_room);
        n = t->frame_room;
    }
    // Leaves the set as it was. The callers have emptied it beforehand, so a frame_count of 0
    // tells them that nothing was packed.
    if (w <= 0 || h <= 0 || !pixels) return;
    // Aims at a nearly square grid: the root is rounded up to give the columns, then spare rows
    // are dropped. Five frames give 3 columns and at first 3 rows; as two rows already hold 6, one
    // row goes and the grid is 3 x 2.
    int32_t columns = int32_t(std::sqrt(double(n)));
    if (columns * columns != n) columns++;
    int32_t rows = columns;
    while (columns * (rows - 1) > n) rows--;
    Material& m = t->image;
    m = Material{};
    m.width = columns * w;
    m.height = rows * h;
    m.flags = MATERIAL_MASKED;
    // Rows of the packed width, registered with that pitch: a power-of-two
    // pitch would waste up to half the block, and any cap on it would let
    // wide strips' rows overlap.
    const int32_t pitch = m.width;
    memcpy(m.name, "CHUNK", 5);
    const size_t bytes = size_t(pitch) * size_t(m.height);
    uint8_t* block = static_cast<uint8_t*>(MemAllocFatal(bytes, "CHUNK blit", SOURCE, __LINE__));
    // Cells without a frame stay at index 0, which a masked picture treats as transparent.
    memset(block, 0, bytes);
    ChunkFrame* table = t->frames;
    for (int32_t k = 0; k < n; k++) {
        // Frames fill the grid row by row: with 3 columns, frame 4 starts at x = w, y = h.
        const int32_t x = (k % columns) * w, y = (k / columns) * h;
        table[k] = ChunkFrame{float(x), float(y)};
        const uint8_t* frame = pixels + size_t(k) * size_t(w) * size_t(h);
        for (int32_t r = 0; r < h; r++) memcpy(block + size_t(y + r) * size_t(pitch) + size_t(x), frame + size_t(r) * size_t(w), size_t(w));
    }
    m.texels = block;
    t->frame_count = n;
    t->frame_width = w;
    t->frame_height = h;
    make_texture_pitched(&m, pitch);
}

void make_chunk_textures() {
    make_store();
    for (int i = 0; i < CHUNK_STRIPS; i++) {
        ChunkTexture* t = &store->textures[i];
        free_chunk_texture(t);
        ChunkStrip strip{};
        const uint8_t* texels = chunk_strip(i, &strip);
        if (texels) pack_chunk_texture(t, texels, strip);
    }
    // This only marks the demand slots as unused. Their old images are freed when
    // get_chunk_texture takes the slot again, or by exit_chunks.
    demand_count = 0;
    demand_full_logged = false;
}

void exit_chunks() {
    if (!store) return;
    for (ChunkTexture& t : store->textures) free_chunk_texture(&t);
    demand_count = 0;
}

ChunkTexture* get_chunk_texture(const char* name) {
    const Material* m = get_material(name);
    if (!m || !m->texels || m->flags == MATERIAL_PLAIN) return nullptr;
    make_store();
    for (int k = 0; k < demand_count; k++) {
        ChunkTexture* t = &store->textures[CHUNK_SET_DEMAND + k];
        // A material whose packing failed still owns its slot, so later requests get null at once
        // without another try or another slot.
        if (t->source.get() == m) return t->frame_count ? t : nullptr;
    }
    if (demand_count >= CHUNK_DEMAND_SLOTS) {
        if (!demand_full_logged) log_debug_errorf("CHUNK: no slot left for %.8s", m->name);
        demand_full_logged = true;
        return nullptr;
    }
    ChunkTexture* t = &store->textures[CHUNK_SET_DEMAND + demand_count++];
    free_chunk_texture(t);
    pack_chunk_texture(t, m->texels, ChunkStrip{m->width, m->height, material_frame_count(m->flags)});
    // Set after the packing because free_chunk_texture may clear it.
    t->source = m;
    return t->frame_count ? t : nullptr;
}

// The strip's texel address serves as the key, so a chunk finds its packed set without storing a
// reference to it.
ChunkTexture* chunk_texture_of_strip(const uint8_t* texels) {
    if (!store || !texels) return nullptr;
    for (int i = 0; i < CHUNK_STRIPS; i++) {
        ChunkStrip strip;
        if (chunk_strip(i, &strip) == texels && store->textures[i].frame_count) return &store->textures[i];
    }
    return nullptr;
}

// ---- billboards ----

void draw_chunk_billboard(ViewObject* o) {
    Chunk* c = static_cast<Chunk*>(o->object);
    ChunkTexture* t = chunk_texture_of_strip(c->sprite.texels);
    const Vector p{c->matrix.m[3], c->matrix.m[7], c->matrix.m[11]};
    ScreenVertex v;
    if (!t || !project_billboard(&p, &v)) return;
    // The scale in 1/256 pixels per texel, shrinking with depth and zoom. At s = 512 a frame 32
    // texels wide gets a half width of 32 pixels and steps 0.5 texels a pixel.
    const int32_t s = trunc_i32(float(camera->view_width) * c->sprite.size / (v.z * camera->zoom));
    if (s <= 0) return;
    const int32_t n = t->frame_count;
    // The remainder is brought into 0..n-1 and then counted from the end, so a falling life plays
    // the strip forwards. With 8 frames, life times rate of 10 gives k = 2 and frame 5, and a life
    // of 0 shows the last frame.
    int32_t k = trunc_i32(float(c->life) * c->sprite.frame_rate) % n;
    if (k < 0) k += n;
    const ChunkFrame f = t->frames[(n - 1) - k];
    const float texels_a_pixel = 256.0f / float(s);
    // The size may be any positive int (a depth near the plane, a small
    // zoom): the half sizes are made in 64 bits.
    const float half_width = float((int64_t(t->frame_width) * s) >> 9);
    const float half_height = float((int64_t(t->frame_height) * s) >> 9);
    draw_billboard(Billboard{v.sx, v.sy, v.z, half_width, half_height, f.u,
                             f.v, f.u + float(t->frame_width), f.v + float(t->frame_height), texels_a_pixel,
                             texels_a_pixel},
                   &t->image);
}

void draw_sprite_chunk(ViewObject* o) { draw_chunk_billboard(o); }

void draw_sprite_alien(ViewObject* o) {
    Alien* a = static_cast<Alien*>(o->object);
    const Material* m = sprite_alien_material(a);
    if (!m) return;
    // The box type took its strip's texture when it was made.
    ChunkTexture* t = a->type ? reinterpret_cast<ChunkTexture*>(a->type->material_names.get()) : nullptr;
    if (!t) return;
    // Wraps by the material's own frame count, which can be larger than the number of frames
    // packed.
    wrap_sprite_frame(a, a->anim_frame, material_frame_count(m->flags));
    const Vector p = a->position;
    ScreenVertex v;
    if (!project_billboard(&p, &v)) return;
    const AlienSprite s = a->sprite;
    // Carries 8 fraction bits, so sx and sy are full sizes in 1/256 pixel and a shift by 9 gives
    // half sizes in whole pixels. With sx = 32768 and a 64-texel width, the half width is 64
    // pixels at 0.5 texels a pixel.
    const float k = float(camera->view_width) * 256.0f / (v.z * camera->zoom);
    const int32_t sx = trunc_i32(k * s.width), sy = trunc_i32(k * s.height);
    // Also keeps the divisions by sx and sy below from meeting a zero.
    if (sx <= 0 || sy <= 0) return;
    // A strip cut to the frame table shows its last packed frame past it.
    const int32_t frame = a->anim_frame < t->frame_count ? a->anim_frame : t->frame_count - 1;
    const ChunkFrame f = t->frames[frame];
    draw_billboard(Billboard{v.sx, v.sy, v.z, float(sx >> 9), float(sy >> 9), f.u, f.v, f.u + float(m->width),
                             f.v + float(m->height), float(m->width) * 256.0f / float(sx),
                             float(m->height) * 256.0f / float(sy)},
                   &t->image);
}
