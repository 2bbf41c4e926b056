// Texture memory allocator and texture cache of the Glide program.
#include "3dfx/texture.h"
#include <cstring>
#include "3dfx/polygon.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "platform/space.h"
#include "share/loadmats.h"

// ---- texture memory ----

static TexMemBlock nodes[TEXMEM_NODES];
// Nodes that describe no block at present, chained through next alone. Each block, whether free or
// holding a texture, takes one node of the 512, so a finely split range can use up the nodes
// before the memory.
static TexMemBlock* spare;
// The free list: circular through its head, in increasing address order.
static TexMemBlock free_head = {&free_head, &free_head, 0, 0};

static void spare_node(TexMemBlock* b) {
    b->next = spare;
    b->prev = nullptr;
    spare = b;
}


// Threads the array backwards so that nodes[0] is handed out first, then enters the whole range as
// a single free block. Blocks handed out earlier lose their meaning, since their nodes return to
// the spare chain too.
void texmem_init(uint32_t start, uint32_t size) {
    spare = nullptr;
    for (int i = TEXMEM_NODES - 1; i >= 0; i--) spare_node(&nodes[i]);
    free_head.next = free_head.prev = &free_head;
    TexMemBlock* b = texmem_take_node();
    b->start = start;
    b->size = size;
    list_link_after(b, &free_head);
}

TexMemBlock* texmem_take_node() {
    TexMemBlock* b = spare;
    if (!b) return nullptr;
    spare = b->next;
    *b = TexMemBlock{};
    return b;
}

// First fit: walks up from the lowest address and stops at the first block of at least n bytes.
// The returned node is in no list and belongs to the caller until texmem_free.
TexMemBlock* texmem_alloc(uint32_t n) {
    for (TexMemBlock* b = free_head.next; b != &free_head; b = b->next) {
        // An exact fit hands over the free block's own node, so no block of size 0 is left in the
        // list.
        if (b->size == n) {
            list_unlink(b);
            b->next = b->prev = nullptr;
            return b;
        }
        if (b->size > n) {
            TexMemBlock* piece = texmem_take_node();
            // Checked before b is changed, so running out of nodes leaves the free list intact.
            if (!piece) return nullptr;
            // The piece comes off the low end. With b at 1000 of size 500 and n 200, the piece is
            // 1000 to 1199 and b becomes 1200 of size 300, which keeps its place in the address
            // order.
            piece->start = b->start;
            piece->size = n;
            b->start += n;
            b->size -= n;
            return piece;
        }
    }
    texmem_dump();
    log_debug_error("fail");
    return nullptr;
}

// Puts a block back in address order and merges it with the neighbours it touches, so two
// adjoining free blocks never stay separate. The node may go back to the spare chain here, so the
// caller must drop its pointer.
void texmem_free(TexMemBlock* b) {
    if (!b) return;
    TexMemBlock* p = &free_head;   // the last free block starting at or before b
    while (p->next != &free_head && p->next->start <= b->start) p = p->next;
    TexMemBlock* after = p->next;
    if (p != &free_head && p->start + p->size == b->start) {
        p->size += b->size;
        spare_node(b);
        // The grown block may now reach the next one. Free blocks 0 (size 100) and 300 (size 100)
        // with 100 (size 200) freed between them become one block 0 of size 400, and two nodes
        // return to the spare chain.
        if (after != &free_head && after->start == p->start + p->size) {
            p->size += after->size;
            list_unlink(after);
            spare_node(after);
        }
        return;
    }
    if (after != &free_head && after->start == b->start + b->size) {
        // Only the upper neighbour touches. Moving its start down keeps the list sorted, because b
        // lies between p and after.
        after->start = b->start;
        after->size += b->size;
        spare_node(b);
        return;
    }
    list_link_after(b, p);
}

void texmem_dump() {
    log_debug_error("+--------------------+");
    log_debug_error("| Texture memory map |");
    log_debug_error("+--------------------+");
    for (TexMemBlock* b = free_head.next; b != &free_head; b = b->next)
        log_debug_errorf("%d bytes at %d", int(b->size), int(b->start));
}

// The count goes on past max, so a result above max tells the caller that the copy was cut short.
int texmem_free_blocks(TexMemBlock* out, int max) {
    int n = 0;
    for (TexMemBlock* b = free_head.next; b != &free_head; b = b->next, n++)
        if (n < max) out[n] = *b;
    return n;
}

// ---- slots and their lists ----

uint32_t texture_palette[256];
static TextureSlot* slots;          // TEXTURE_SLOTS of them, then the three list heads
// A slot in use is in one of these lists at a time: free_list when unregistered, registered
// without a block, resident with one.
static TextureSlot* free_list;
static TextureSlot* registered;
static TextureSlot* resident;       // least recently used next to the head
// Scratch space shared by all loads; its contents matter only from fill_upload to the download.
static uint8_t* upload;



void init_textures() {
    if (!slots) slots = static_cast<TextureSlot*>(space_calloc(sizeof(TextureSlot) * (TEXTURE_SLOTS + 3)));
    if (!slots) fatal_error("No memory for texture slots");
    free_list = &slots[TEXTURE_SLOTS];
    registered = &slots[TEXTURE_SLOTS + 1];
    resident = &slots[TEXTURE_SLOTS + 2];
    list_make_empty(free_list);
    list_make_empty(registered);
    list_make_empty(resident);
    for (int i = 0; i < TEXTURE_SLOTS; i++) {
        slots[i] = TextureSlot{};
        // Linking before the head appends at the tail, so slots are first handed out in index
        // order.
        list_link_after(&slots[i], free_list->prev);
    }
    uint32_t low = grTexMinAddress(GR_TMU0), high = grTexMaxAddress(GR_TMU0);
    texmem_init(low, high - low);
    if (!upload)
        upload = static_cast<uint8_t*>(MemAllocFatal(TEXTURE_UPLOAD_BYTES, "texture upload space", __FILE__, __LINE__));
}

// Each release unlinks the first slot, which is what ends the loops. The slot array is kept for
// the next init_textures, but without the upload space load_texture returns 0 until then.
void release_all_textures() {
    if (slots) {
        while (resident->next != resident) release_texture_record(resident->next);
        while (registered->next != registered) release_texture_record(registered->next);
    }
    if (upload) MemFree(upload, __FILE__, __LINE__);
    upload = nullptr;
}

void set_texture_palette(const uint8_t* data, int step) {
    for (int i = 0; i < 256; i++) {
        if (step == 3) {
            const uint8_t* c = data + 3 * i;
            texture_palette[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        } else {
            uint32_t e;
            // Copied rather than read through a cast pointer, since data need not be aligned to 4
            // bytes.
            memcpy(&e, data + 4 * i, 4);
            texture_palette[i] = e;
        }
    }
    texture_palette[0] = 0;
    // Forgets the sourced texture, so that the next glide_source_texture sends the new palette
    // even for the same address.
    glide_state.texture_address = -1;
}

TextureSlot* material_texture(const Material* m) {
    return m && m->texture ? ref32<TextureSlot>::raw(m->texture).get() : nullptr;
}

// The result is the slot's offset in the game address space, the form material_texture turns back
// into a pointer; 0 means that no slot was registered.
uint32_t register_material_texture(const Material* m, int32_t pitch) {
    TextureSlot* s = register_texture(m->texels.get(), texture_palette, m->width, m->height, uint32_t(m->flags), pitch);
    return s ? space_offset_of(s) : 0;
}

void release_material_texture(uint32_t texture) { release_texture_record(ref32<TextureSlot>::raw(texture).get()); }

// The slots stay registered and are downloaded again by a later load_texture, so their texels must
// remain valid.
void unload_textures() {
    if (!slots) return;
    while (resident->next != resident) unload_texture(resident->next);
}

TextureSlot* register_texture(const uint8_t* texels, const uint32_t* palette, int32_t width, int32_t height,
                              uint32_t flags, int32_t pitch) {
    if (!slots || free_list->next == free_list || width < 1 || height < 1) return nullptr;
    TextureSlot* s = free_list->next;
    list_unlink(s);
    *s = TextureSlot{};
    list_link_after(s, registered);
    s->source_width = width;
    s->source_height = height;
    s->flags = flags;
    s->source_pitch = pitch;
    // Only the pointer is kept, and it is read at every download, including those after an
    // eviction. The texels must outlive the registration.
    s->texels = texels;
    s->palette = palette;
    set_texture_scale(s);
    return s;
}

// The texels at the texture's size: one to one when the sizes match, else
// resampled in 16.16 steps.
static void fill_upload(const TextureSlot* s) {
    int32_t sw = s->source_width, sh = s->source_height, tw = s->texture_width, th = s->texture_height;
    size_t pitch = size_t(s->source_pitch);
    if (sw == tw && sh == th) {
        for (int32_t y = 0; y < th; y++) memcpy(upload + size_t(y) * size_t(tw), s->texels + size_t(y) * pitch, size_t(tw));
        return;
    }
    // Rounding the step down keeps the index inside the source. For 300 texels onto 256 the step
    // is 76800 (about 1.17), and the last column reads texel 298.
    uint32_t step_s = uint32_t(65536.0 * sw / tw), step_t = uint32_t(65536.0 * sh / th);
    uint8_t* out = upload;
    uint32_t t = 0;
    for (int32_t y = 0; y < th; y++, t += step_t) {
        const uint8_t* row = s->texels + size_t(t >> 16) * pitch;
        uint32_t u = 0;
        for (int32_t x = 0; x < tw; x++, u += step_s) *out++ = row[u >> 16];
    }
}

static void make_most_recent(TextureSlot* s) {
    list_unlink(s);
    list_link_after(s, resident->prev);
}

// Returns 1 once the texture is in texture memory and 0 when it can't be placed. A resident slot
// is only marked as used.
int load_texture(TextureSlot* s) {
    if (!s || !upload) return 0;
    if (s->block) {
        touch_texture(s);
        return 1;
    }
    // Fills in info, which the size query needs, and clears its data pointer, so it has to come
    // before both.
    set_texture_scale(s);
    uint32_t size = grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &s->info);
    fill_upload(s);
    s->info.data = upload;
    for (int retries = 0;; retries++) {
        TexMemBlock* b = texmem_alloc(size);
        if (b) {
            grTexDownloadMipMap(GR_TMU0, b->start, GR_MIPMAPLEVELMASK_BOTH, &s->info);
            // What was sourced at this address may have been another texture.
            glide_state.texture_address = -1;
            s->block = b;
            make_most_recent(s);
            s->stamp = glide_state.frame_stamp;
            return 1;
        }
        TextureSlot* oldest = resident->next;
        // The list runs from least recently used, so if its first slot was used this frame, all
        // were, and evicting one would take a texture the scene still needs. At most eight are
        // evicted for one load.
        if (retries == 8 || oldest == resident || oldest->stamp == glide_state.frame_stamp) return 0;
        unload_texture(oldest);
    }
}

void unload_texture(TextureSlot* s) {
    if (!s) return;
    texmem_free(s->block);
    s->block = nullptr;
    list_unlink(s);
    list_link_after(s, registered);
    s->stamp = 0;
}

// Works from either list, as unlinking needs no head. The slot goes to the front of the free list
// and is the next one register_texture hands out.
void release_texture_record(TextureSlot* s) {
    if (!s) return;
    texmem_free(s->block);
    s->block = nullptr;
    s->stamp = 0;
    list_unlink(s);
    list_link_after(s, free_list);
}

void touch_texture(TextureSlot* s) {
    // One move per frame is enough; later uses in the same frame leave the order alone.
    if (!s || !s->block || s->stamp == glide_state.frame_stamp) return;
    make_most_recent(s);
    s->stamp = glide_state.frame_stamp;
}

// The position of the highest set bit, which rounds down: 100 gives 6. Both 0 and 1 give 0.
int int_log2(int32_t n) {
    for (int bit = 30; bit > 0; bit--)
        if (n & (int32_t(1) << bit)) return bit;
    return 0;
}

void fit_texture_size(int32_t w, int32_t h, GrTexInfo* info, int32_t* tw, int32_t* th) {
    w = w < MAX_TEXTURE_SIDE ? w : MAX_TEXTURE_SIDE;
    h = h < MAX_TEXTURE_SIDE ? h : MAX_TEXTURE_SIDE;
    // Sides round down to powers of two: 300x100 is first limited to 256x100, then becomes 256x64.
    int lw = int_log2(w), lh = int_log2(h);
    // Glide has no aspect beyond 8:1: the longer side gives way.
    if (lw > lh + 3) lw = lh + 3;
    // A 16x256 source has logarithms 4 and 8, so the height drops to 7 and the texture is 16x128.
    if (lh > lw + 3) lh = lw + 3;
    *tw = 1 << lw;
    *th = 1 << lh;
    if (!info) return;
    static const int32_t WIDE[4] = {GR_ASPECT_1x1, GR_ASPECT_2x1, GR_ASPECT_4x1, GR_ASPECT_8x1};
    static const int32_t HIGH[4] = {GR_ASPECT_1x1, GR_ASPECT_1x2, GR_ASPECT_1x4, GR_ASPECT_1x8};
    int longer = lw > lh ? lw : lh;
    // Both levels are the same, so there is a single level and no mipmap chain. Glide numbers
    // levels downwards from the 1-texel one as the longer side doubles.
    info->small_lod = info->large_lod = GR_LOD_1 - longer;
    info->aspect = lw > lh ? WIDE[lw - lh] : HIGH[lh - lw];
    info->format = GR_TEXFMT_P_8;
    info->data = nullptr;
}

void set_texture_scale(TextureSlot* s) {
    fit_texture_size(s->source_width, s->source_height, &s->info, &s->texture_width, &s->texture_height);
    float tw = float(s->texture_width), th = float(s->texture_height);
    float sw = float(s->source_width), sh = float(s->source_height);
    // Glide's coordinates span 256 along the longer side whatever the texture's size, and
    // proportionally less along the shorter. A 100x200 source becomes 64x128: both scales are
    // 1.28, so s ends at 128 and t at 256.
    if (s->texture_height >= s->texture_width) {
        s->t_scale = 256.0f / sh;
        s->s_scale = 256.0f * tw / (th * sw);
    } else {
        s->s_scale = 256.0f / sw;
        s->t_scale = 256.0f * th / (tw * sh);
    }
}

int texture_free_count() { return list_count(free_list); }
int texture_registered_count() { return list_count(registered); }
int texture_resident_count() { return list_count(resident); }

int texture_resident(TextureSlot** out, int max) {
    int n = 0;
    if (!slots) return 0;
    for (TextureSlot* s = resident->next; s != resident; s = s->next, n++)
        if (n < max) out[n] = s;
    return n;
}
