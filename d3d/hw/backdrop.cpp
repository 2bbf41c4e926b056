// The backdrop's scroll, the sky background's texture and the explosion
// frames' textures, made through the back-end's texture registration.
#include "d3d/hw/backdrop.h"

#include <climits>
#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/memblock.h"
#include "main/level/camera.h"
#include "main/render/maths.h"
#include "main/render/sky.h"

// ---- the scroll ----


static int32_t wrap_into(int64_t v, int32_t n) {
    // The remainder takes the sign of v, so a negative one is lifted by n: -3 with n = 720 gives
    // 717. n must be above 0.
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

void update_sky_scroll(int32_t w, int32_t h) {
    SkyPicture& s = sky_picture;
    float heading = camera ? camera->yaw : 0.0f;
    if (heading < 0.0f) heading += 360.0f;
    if (s.width > 0) {
        // Five columns a degree, so a full turn spans 1800. Half the target's width is then taken
        // off to centre the heading: at 90 degrees with no offset and a width of 1800, column 450
        // gives a scroll_x of 150 for a 600-pixel target.
        int32_t column = wrap_into(int64_t(trunc_i32(heading * 5.0f)) + s.x_offset, s.width);
        s.scroll_x = wrap_into(int64_t(column) - (w / 2), s.width);
    } else {
        s.scroll_x = 0;
    }
    s.pitch_rows = trunc_i32(float(s.height) * (camera ? camera->frame_pitch_sin : 0.0f));
    int64_t top = int64_t(s.pitch_rows) + s.y_offset - h / 2;
    // The sum is made in 64 bits and held within 2^30 either way, so the cast back to 32 bits
    // cannot wrap.
    const int64_t far = int64_t(1) << 30;
    s.scroll_y = int32_t(top < -far ? -far : top > far ? far : top);
}

// ---- textures ----

Material bg_texture_picture;
Material** explosion_frames;
int32_t explosion_frame_count;

void make_bg_texture() {
    Material& m = bg_texture_picture;
    const SkyPicture& sky = sky_picture;
    // Must precede the reset, which would wipe the reference to the old texture.
    free_bg_texture();
    m = Material{};
    if (!sky.pixels || sky.width <= 0 || sky.height <= 0) return;
    m.width = sky.width + 4;
    m.height = sky.height;
    // The texels are the sky picture's own memory, so that picture has to outlive this texture.
    m.texels = const_cast<uint8_t*>(sky.pixels);
    memcpy(m.name, "BG", 2);
    make_texture_pitched(&m, sky.width + 4);
}

void free_bg_texture() { free_texture(&bg_texture_picture); }

void make_explosion_textures() {
    // Cleared first, so that each early return leaves explosion_frame_texture answering null.
    explosion_frames = nullptr;
    explosion_frame_count = 0;
    Material* m = nullptr;
    for (int32_t i = 0; i < material_state.level_count && !m; i++)
        if (strncmp(material_state.level_list[i].name, "EXPLODE", 8) == 0) m = &material_state.level_list[i];
    if (!m) return log_debug_error("D3D :- Explosion texture not found");
    // The upper 16 bits of the flags hold the frame count; the unsigned shift keeps a set top bit
    // from making it negative.
    int32_t n = int32_t(uint32_t(m->flags) >> 16);
    if (n <= 0) return;
    // A delta animation stores its first frame only: the frames past it are
    // not in the texels, so it is drawn as that one frame.
    if (m->flags & MATERIAL_DELTA_ANIM) {
        log_debug_error("D3D :- Explosion texture is a delta animation");
        n = 1;
    }
    explosion_frames = static_cast<Material**>(alloc_level_mem(uint32_t(n) * sizeof(Material*)));
    Material* copies = n > 1 ? static_cast<Material*>(alloc_level_mem(uint32_t(n - 1) * sizeof(Material))) : nullptr;
    explosion_frames[0] = m;
    for (int32_t j = 1; j < n; j++) {
        Material* f = &copies[j - 1];
        memcpy(f, m, sizeof *f);
        f->texels = m->texels.get() + size_t(j) * size_t(m->width) * size_t(m->height);
        // The copied reference belongs to frame 0; cleared, each copy registers and later frees a
        // texture of its own.
        f->texture = 0;
        make_texture(f);
        explosion_frames[j] = f;
    }
    explosion_frame_count = n;
}

void free_explosion_textures() {
    // Starts at 1 because frame 0 is the level's own material, whose texture was not made here.
    for (int32_t j = 1; j < explosion_frame_count; j++) free_texture(explosion_frames[j]);
    explosion_frame_count = 0;
}

Material* explosion_frame_texture(int frame) {
    if (explosion_frame_count <= 0) return nullptr;
    if (frame < 0) frame = 0;
    return explosion_frames[frame < explosion_frame_count ? frame : explosion_frame_count - 1];
}
