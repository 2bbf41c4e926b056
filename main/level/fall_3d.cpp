// The free fall: entering and leaving, the opening, the fall clock, the
// camera, the palette effects, the timers that start objects, the backdrop
// and the wind. The objects themselves are fallobj.cpp's.
#include "main/app/forcefb.h"
#include "main/level/fall_3d.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/colour.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/messages.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/spanlist.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/camera.h"
#include "main/level/fallobj.h"
#include "main/level/hud.h"
#include "main/level/pickups.h"
#include "main/render/chunks.h"
#include "main/render/clip.h"
#include "main/render/maths.h"
#include "main/render/sortlist.h"
#include "main/render/stereo.h"
#include "main/render/trails.h"
#include "share/allocenm.h"
#include "share/loadmats.h"
#include "share/setupob.h"

// Shared by the whole fall. Many of its pointers lead into level memory, so they are good only
// between start_fall and the clear_level_mem at the end of end_fall.
FallState fall_state;
// Is 1 only while draw_both_eyes runs its draw for the second eye. Code that steps an animation
// inside a draw must test it, or the stereo view would run that animation at twice the speed.
int32_t fall_second_pass;

// Indexed by FallSample, so the order here must follow that enum; the static_assert there checks
// only the count. FS_Q_HIT1 is 9 and the seven Q_HIT names fill 9 to 15, which puts Q_FINISH at
// 16.
const char* const FALL_SAMPLE_NAMES[FALL_SAMPLES] = {
    "EXPLODE1", "EXPLODE2", "R_START", "R_MOVE", "M_PASS",   "M_LNCH",   "P_CHUTE",  "P_COLL",
    "P_FALL",   "Q_HIT1",   "Q_HIT2",  "Q_HIT3", "Q_HIT4",   "Q_HIT5",   "Q_HIT6",   "Q_HIT7",
    "Q_FINISH", "Q_COLL1",  "Q_COLL2", "Q_SEEN", "WINDLOOP", "C_GRIND",  "BONES",
};

namespace {

constexpr const char* FALL_BUNDLE = "FALL3D\\FALL3D.BNI";
constexpr const char* FALL_SOUNDS = "FALL3D\\FALL3D.SNI";
constexpr int PALETTE_BYTES = 768;
constexpr float FALL_ZOOM = 2.4f;
// Tied to the braking in update_fall_eye: gaining 33.333333 a second brings this to 0 in two
// seconds, and times -0.015 it gives about 1, the full zoom level.
constexpr float START_DESCENT = -66.666664f;
constexpr float RADAR_BASE_SPEED = 117.64706f;
// Planet texels for each world unit of sideways eye movement.
constexpr float PLANET_SCALE = 0.36f;
// FALL_START_Z plus the 10 units the eye keeps above the hero, so the planet is drawn at scale 1
// when the fall proper begins.
constexpr float CAMERA_START_Z = 5280.0f;

char material_path[32];
// Set early in start_fall, so end_fall also cleans up after a partly finished load, and cleared
// first in end_fall, so a second call does nothing.
bool fall_started;

// ---- loading and its checks ----

// The bytes from an item to the end of the current bundle.
uint32_t bundle_tail(const uint8_t* item) {
    // The item must lie inside the current bundle; one beyond its end would wrap to a huge
    // unsigned size and pass the room checks made with it.
    return uint32_t(current_bundle + current_bundle_size - item);
}

// Returns the palette in place in the bundle after checking that all 768 bytes are there. Colour 0
// is forced to black in that same memory.
uint8_t* fall_palette_item(const char* name) {
    uint8_t* item = get_bundle_item(name);
    if (bundle_tail(item) < PALETTE_BYTES) fatal_data_error(FALL_BUNDLE);
    item[0] = item[1] = item[2] = 0;
    return item;
}

void fall_image(const char* name, FallImage* im) {
    int count;
    get_bundle_image(name, &im->width, &im->height, &count, &im->pixels);
}

uint8_t* chunk_texture(const char* name, ChunkStrip* strip) {
    uint8_t* texels;
    find_chunk_texture(name, &texels, strip);
    return texels;
}

void load_planet(int n) {
    FallState& f = fall_state;
    char name[32];
    ChunkStrip strip;
    snprintf(name, sizeof name, "LEVEL%d", n);
    f.planet = chunk_texture(name, &strip);
    // The width must match exactly because rows are addressed with the fixed pitch; extra rows do
    // no harm, so the height is only a minimum.
    if (strip.width != FALL_PLANET_PITCH || strip.height < FALL_PLANET_ROWS) fatal_data_error(material_path);
    snprintf(name, sizeof name, "POD%d", n);
    f.pod = chunk_texture(name, &strip);
    if (strip.width != FALL_POD_PITCH || strip.height < FALL_PLANET_ROWS) fatal_data_error(material_path);
    // One past the last row, so the first stamp_pod_streak fills everything from the landing site
    // down to the bottom of the planet.
    f.last_stamped_row = FALL_PLANET_ROWS;
}

void load_landing_frames(int n) {
    FallState& f = fall_state;
    for (int i = 0; i < FALL_LANDING_FRAMES; i++) {
        char name[32];
        ChunkStrip strip;
        snprintf(name, sizeof name, "L%d_C%04d", n, i + 1);
        f.landing[i] = chunk_texture(name, &strip);
        // The first frame sets the size that the other frames must share, since the landing sprite
        // is built from one width and height whichever frame is shown.
        if (i == 0) {
            f.landing_width = strip.width;
            f.landing_height = strip.height;
        }
        if (strip.width != f.landing_width || strip.height != f.landing_height ||
            strip.height > FALL_MAX_LANDING_HEIGHT)
            fatal_data_error(material_path);
    }
}

void load_pictures(int n) {
    FallState& f = fall_state;
    f.space_palette = fall_palette_item("SPACEPAL");
    fall_image("SPACE", &f.space);
    if (f.space.width != VIEW_WIDTH || f.space.height != VIEW_HEIGHT) fatal_data_error(FALL_BUNDLE);
    fall_image("MOON", &f.moon);
    fall_image("EARTH", &f.earth);
    load_landing_frames(n);
    fall_image("PICK", &f.pick);
    for (int i = 0; i < 4; i++) {
        char name[32];
        snprintf(name, sizeof name, "FLARE%d", i + 1);
        fall_image(name, &f.flare[i]);
    }
    // A flare pixel picks the table 10 + brightness + p of the block.
    const FallImage& flare = f.flare[3];
    for (int i = 0; i < flare.width * flare.height; i++)
        if (flare.pixels[i] > FALL_MAX_FLARE_PIXEL) fatal_data_error(FALL_BUNDLE);
    fall_image("SKULL", &f.skull);
    get_bundle_words("BANG", &f.bang);
}

void load_fall_types() {
    for (int slot = 1; slot < FALL_TYPE_COUNT; slot++) {
        EnemyType* type = &EnemyTypeTable[slot];
        snprintf(type->name, sizeof type->name, "%s", FALL_TYPES[slot].name);
        // The radar type has no bundle item; build_radar_model is called for it after this loop.
        // It still gets its name, because end_fall frees the types whose name is not empty.
        if (slot == FALL_TYPE_RADAR) continue;
        uint8_t* item = get_bundle_item(FALL_TYPES[slot].name);
        setup_object(item + BNI_ITEM_HEADER, bundle_tail(item) - BNI_ITEM_HEADER, FALL_TYPES[slot].multi_part, type,
                     FALL_BUNDLE);
        finish_enemy_type(type);
    }
    // The explosion is drawn frame by frame from its first material's strip
    // (a delta animation holds one frame only).
    EnemyType* explode = &EnemyTypeTable[FALL_TYPE_COUNT - 1];
    const Material* m = explode->material_count > 0 ? explode->face_materials[0].get() : nullptr;
    if (!m || !m->texels || (m->flags >> 16) < 1 || (m->flags & MATERIAL_DELTA_ANIM)) fatal_data_error(material_path);
}

// Checks the record against the parts of the type that will play it, so load_fall_types must have
// filled that slot first.
uint8_t* fall_anim(const char* name, int type_slot) {
    uint8_t* record;
    get_bundle_payload(name, &record);
    if (!check_anim_record(record, anim_record_room(record), &EnemyTypeTable[type_slot]))
        fatal_data_error(FALL_BUNDLE);
    return record;
}

void load_pickup_list(int n) {
    FallState& f = fall_state;
    char name[32];
    snprintf(name, sizeof name, "FALLPU_%d", n);
    get_bundle_payload(name, &f.pickup_list);
    const uint32_t room = bundle_tail(f.pickup_list);
    int32_t count = 0;
    for (;; count++) {
        // The room for an entry is checked before it is read, and the empty closing entry counts
        // too: three names need 48 bytes.
        if (uint64_t(count + 1) * 12 > room) fatal_data_error(FALL_BUNDLE);
        const char* entry = reinterpret_cast<const char*>(f.pickup_list) + 12 * count;
        if (!entry[0]) break;
        // Each name must hold its own terminator, since drop_fall_pickup is handed a bare pointer
        // into the list.
        if (!memchr(entry, 0, 12)) fatal_data_error(FALL_BUNDLE);
    }
    f.pickup_count = count;
}

void load_zoom_frames() {
    FallState& f = fall_state;
    for (int i = 0; i < FALL_ZOOM_FRAMES; i++) {
        char name[32];
        snprintf(name, sizeof name, "ZOOM%4.4d", i);
        get_bundle_payload(name, &f.zoom[i]);
        const uint32_t room = bundle_tail(f.zoom[i]);
        // The walk below follows the group counts stored in the list, so the list's structure has
        // to be proved before any weight is read.
        if (!check_span_list(f.zoom[i], room)) fatal_data_error(FALL_BUNDLE);
        // Weights above the limit would read past the blend block.
        const uint8_t* p = f.zoom[i];
        for (int k = 0; k < SPAN_LIST_RECORDS; k++) {
            SpanListRecord r;
            next_span_record(&p, &r);
            // Each group is four weights. The limit of 36 comes from the block's layout: the blend
            // base is table 4, the zoom level adds up to 12 and the weight up to 36, which reaches
            // table 52, the last of 53.
            for (uint32_t j = 0; j < 4 * r.left_groups; j++)
                if (r.left[j] > FALL_MAX_ZOOM_WEIGHT) fatal_data_error(FALL_BUNDLE);
            for (uint32_t j = 0; j < 4 * r.right_groups; j++)
                if (r.right[j] > FALL_MAX_ZOOM_WEIGHT) fatal_data_error(FALL_BUNDLE);
        }
    }
    f.zoom_index = 0;
}

void set_difficulty() {
    FallState& f = fall_state;
    const FallDifficulty d = fall_difficulty(config.Skill, game_state.level_index);
    f.radar_speed = d.radar_speed;
    f.missile_spread = d.missile_spread;
    f.missiles_per_sighting = d.missiles_per_sighting;
    f.missile_gap = d.missile_gap;
    f.radar_gap = d.radar_gap;
}

void set_fall_view() {
    Camera* c = camera;
    c->zoom = c->projection = FALL_ZOOM;
    c->view_width = VIEW_WIDTH;
    c->view_height = VIEW_HEIGHT;
    c->centre_x = VIEW_WIDTH / 2;
    c->centre_y = VIEW_HEIGHT / 2;
    c->window_left = c->window_top = 0;
    set_projection(0);
}

// ---- palette ----

// The palette step of a frame of the fall proper; 1 when the death fade has
// reached black. *skull gets the skull's size.
int fall_palette_step(int* skull) {
    FallState& f = fall_state;
    const float seconds = game_timer.seconds;
    *skull = 0;
    // The order of the cases is their priority: the fade in from white hides everything during the
    // first second, then death wins over the closing fade, and the closing fade over the flicker.
    // The opening ends on white, so starting at factor 0 here joins up without a jump.
    if (f.fall_time < 1.0f) {
        f.palette_factor = f.fall_time;
        fall_fade_white(f.fall_time, f.fall_palette, 1);
        f.palette_target = 1.0f;
        // So high that the factor reaches its target in a single frame, until another case sets a
        // slower rate.
        f.palette_rate = 100000.0f;
    } else if (player_stats_record()->health <= 0) {
        f.palette_factor -= seconds;
        if (f.palette_factor <= 0.0f) {
            f.palette_factor = 0.0f;
            fall_fade_black(0.0f, f.fall_palette);
            return 1;
        }
        if (f.palette_factor < 1.0f) {
            fall_fade_black(f.palette_factor, f.fall_palette);
            *skull = 256;
        } else {
            // While the factor is still 1 or more, the red byte of colours 1 to 254 rises by 5 a
            // turn. This changes the stored palette itself, so the fade to black that follows
            // starts from the reddened colours. The skull grows with the smallest red value and is
            // full size once that passes 255.
            const int rise = 5 * game_timer.turns;
            int smallest = 256;
            for (int i = 1; i <= 254; i++) {
                const int sum = f.fall_palette[3 * i] + rise;
                if (sum < smallest) smallest = sum;
                f.fall_palette[3 * i] = uint8_t(sum > 255 ? 255 : sum);
            }
            *skull = smallest;
            set_palette(0, 256, f.fall_palette);
        }
    } else if (f.fall_time > FALL_FADE_TIME) {
        // Falls from 1 at 31 seconds to 0 at 33 seconds, just when run_fall_frame reports the end.
        f.palette_factor = 1.0f - (f.fall_time - FALL_FADE_TIME) * 0.5f;
        fall_fade_black(f.palette_factor, f.fall_palette);
    } else if (f.palette_factor != f.palette_target) {
        // Moves the factor towards the target and stops exactly on it. The exact stop matters,
        // because the equality tests of this chain decide when the next movement may begin.
        const float step = f.palette_rate * seconds;
        if (f.palette_factor < f.palette_target)
            f.palette_factor = f.palette_factor + step < f.palette_target ? f.palette_factor + step : f.palette_target;
        else
            f.palette_factor = f.palette_factor - step > f.palette_target ? f.palette_factor - step : f.palette_target;
        fall_fade_white(f.palette_factor, f.fall_palette, 0);
    } else if (f.palette_target != 1.0f) {
        // A dip has arrived, so head back to the plain palette; at 0.5 a second a return from 0.9
        // takes 0.2 seconds.
        f.palette_target = 1.0f;
        f.palette_rate = 0.5f;
    } else if ((zef_rand() & 31) == 0) {
        // At rest, about one frame in 32 starts a small brightening towards white.
        f.palette_target = 0.9f;
        f.palette_rate = 0.5f;
    }
    return 0;
}

// ---- timers ----

// Counts the timer down by the frame's turns; true when it ran out now.
bool timer_ran_out(int32_t* timer) {
    // Zero means the timer is off. A caller must store 0 or a new delay after it runs out; left
    // below zero, it would report true again on every later frame.
    if (*timer == 0) return false;
    *timer -= game_timer.turns;
    return *timer <= 0;
}

void run_fall_timers() {
    FallState& f = fall_state;
    if (timer_ran_out(&f.radar_timer)) {
        start_radar_beam();
        f.radar_timer = 0;
    }
    if (timer_ran_out(&f.pickup_timer)) {
        // The list is used from its end: with three names, entry 2 drops first, then 1, then 0,
        // after which the timer is switched off.
        f.pickup_count -= 1;
        if (f.pickup_count >= 0)
            drop_fall_pickup(reinterpret_cast<const char*>(f.pickup_list) + 12 * f.pickup_count);
        // The next pick-up comes 31 to 158 turns later.
        f.pickup_timer = f.pickup_count <= 0 ? 0 : (zef_rand() & 127) + 31;
    }
    if (timer_ran_out(&f.missile_timer)) {
        launch_fall_missile();
        // Each launch brightens the picture through the palette target, with 0.5 as the floor so
        // that a salvo cannot wash it out completely.
        f.palette_target -= 0.2f;
        if (f.palette_target < 0.5f) f.palette_target = 0.5f;
        f.missiles_left -= 1;
        f.missile_timer = f.missiles_left <= 0 ? 0 : (zef_rand() & 31) + f.missile_gap;
    }
}

// ---- camera and drawing ----

void update_fall_eye() {
    FallState& f = fall_state;
    const Alien* hero = f.objects;
    const float seconds = game_timer.seconds;
    Vector eye = camera->eye;
    if (hero) {
        // The eye follows only 85 percent of the sideways movement, so the hero drifts off the
        // centre of the view towards the edges.
        eye.x = 0.85f * hero->position.x;
        eye.y = 0.85f * hero->position.y;
    }
    if (f.fall_time <= FALL_FINISH_TIME) {
        if (hero) eye.z = hero->position.z + 10.0f;
    } else {
        // From 30 seconds on the eye no longer follows the hero's height but glides on by itself
        // and brakes to a stop in about two seconds.
        eye.z += f.descent_speed * seconds;
        f.descent_speed += 33.333333f * seconds;
        if (f.descent_speed > 0.0f) f.descent_speed = 0.0f;
        // Ties the zoom blend to the braking: about 3072 at full speed, about 1536 at half, 0 at
        // rest. The wind's volume is taken from the same value, so it dies away too.
        f.zoom_level = int32_t(f.descent_speed * -0.015f * float(FALL_ZOOM_LEVEL_MAX));
    }
    set_fall_camera(&eye);
}

// The sound code reads the listener straight out of the camera from axes onwards, so the layout of
// Camera from that member must agree with SoundListener.
const SoundListener* listener() { return reinterpret_cast<const SoundListener*>(&camera->axes); }

// Draws the frame once, or once per eye with the stereo view on; the second
// eye's pass advances nothing.
template <class Draw>
void draw_both_eyes(Draw draw) {
    if (game_state.stereo_view) {
        save_camera();
        shift_camera_eye(-1);
        fall_second_pass = 0;
        draw();
        // Puts the camera back in the middle, so the second shift is measured from there and not
        // from the first eye. The second shift stays in place after the call; both frame routines
        // rebuild the camera with set_fall_camera before they draw again.
        restore_camera();
        shift_camera_eye(1);
        fall_second_pass = 1;
    } else {
        fall_second_pass = 0;
    }
    draw();
    fall_second_pass = 0;
}

void draw_skull(int size) {
    const FallImage& s = fall_state.skull;
    if (size <= 0 || !s.pixels) return;
    ScaledSprite sp{};
    sp.x = VIEW_WIDTH / 2;
    sp.y = VIEW_HEIGHT / 2;
    sp.x_scale = sp.y_scale = size;
    sp.width = s.width;
    sp.height = s.height;
    sp.pixels = s.pixels;
    sp.span = span_copy_transparent;
    draw_scaled_sprite(&sp);
}

void draw_fall_image(const FallImage& im, int x, int y, int x_scale, int y_scale) {
    ScaledSprite sp{};
    sp.x = x;
    sp.y = y;
    sp.x_scale = x_scale;
    sp.y_scale = y_scale;
    sp.width = im.width;
    sp.height = im.height;
    sp.pixels = im.pixels;
    sp.span = span_copy_transparent;
    draw_scaled_sprite(&sp);
}

// The hero's flight into view during the opening.
void place_intro_hero(int left) {
    Alien* hero = fall_state.objects;
    // The hero is made at the first draw that needs him; if that fails, the next draw tries again.
    if (!hero) {
        create_fall_hero();
        hero = fall_state.objects;
        if (!hero) return;
    }
    if (!fall_second_pass) step_alien_anim(hero);
    float u = float(90 - left) / 60.0f;
    if (u > 1.0f) u = 1.0f;
    // Slows the flight towards its end. At 60 turns left u is 0.5 and w 0.75, giving the position
    // (-7.5, -2.5, -7.5); from 30 turns left he rests at (0, 0, -10).
    const float w = 1.0f - (1.0f - u) * (1.0f - u);
    hero->position = Vector{30.0f * w - 30.0f, 10.0f * w - 10.0f, -10.0f * w};
    // The matrix holds its own copy of the position in its translation cells, so both have to be
    // changed together.
    hero->world_matrix.m[3] = hero->position.x;
    hero->world_matrix.m[7] = hero->position.y;
    hero->world_matrix.m[11] = hero->position.z;
}

void draw_intro_frame(int left, float p) {
    draw_fall_picture();
    draw_fall_moon(p);
    draw_fall_earth(p);
    FallState& f = fall_state;
    if (left < 120) {
        // Dividing before multiplying by 256 keeps the level on whole table rows: 119 turns left
        // give row 0, 115 give row 1, 61 give row 11, and from 60 down it is the maximum, row 12.
        f.zoom_level = left >= 61 ? ((1440 - 12 * left) / 60) * 256 : FALL_ZOOM_LEVEL_MAX;
        const uint8_t* list = f.zoom[f.zoom_index];
        if (!fall_second_pass) f.zoom_index = (f.zoom_index + 1) % FALL_ZOOM_FRAMES;
        // The hardware programs' screen is not the view buffer: no zoom blend.
        if (program_kind == PROGRAM_SOFT) shade_span_list(ViewBuffer, list, fall_zoom_table());
    }
    if (left < 90) {
        place_intro_hero(left);
        draw_fall_scene();
    }
}

void end_intro() {
    FallState& f = fall_state;
    f.start_countdown = 0;
    // The tables built in start_fall match the space palette; from here on the picture uses the
    // fall's palette, and the remaps depend on it.
    build_fall_colour_tables(f.fall_palette);
    f.radar_timer = (zef_rand() & 15) + 7;
    if (f.pickup_count) f.pickup_timer = (zef_rand() & 31) + 31;
    // Moves the hero from his place near the origin to the top of the fall; update_fall_eye then
    // sets the eye 10 units above him.
    if (f.objects) f.objects->position.z = FALL_START_Z;
    f.zoom_level = FALL_ZOOM_LEVEL_MAX;
    if (f.late_fall) create_fall_bones();
}

}  // namespace

// ---- difficulty ----

FallDifficulty fall_difficulty(int skill, int level) {
    // Higher levels shorten the gaps and narrow the spread. At skill 2 and level 4 the missile gap
    // is 32 - 20 = 12, the radar gap 63 - 36 = 27 and the spread 1.5, so all stay positive within
    // levels 0 to 4.
    const float l = float(level);
    switch (skill) {
    case 0: return {RADAR_BASE_SPEED * (1.0f + 0.1f * l), 7.5f - l, level / 5 + 2, 32 - level, 63 - 3 * level};
    case 1: return {RADAR_BASE_SPEED * (1.0f + 0.2f * l), 6.5f - l, level / 3 + 2, 32 - 3 * level, 63 - 7 * level};
    case 2: return {RADAR_BASE_SPEED * (1.0f + l / 3.0f), 5.5f - l, level / 2 + 2, 32 - 5 * level, 63 - 9 * level};
    default: return {};
    }
}

// ---- palettes ----

void fall_fade_black(float factor, const uint8_t* palette) {
    // Scaling to 256 rather than 255 makes factor 1 return the palette unchanged after the shift.
    const int k = int(clamp_unit(factor) * 256.0f);
    uint8_t out[PALETTE_BYTES];
    for (int i = 0; i < PALETTE_BYTES; i++) out[i] = uint8_t((k * palette[i]) >> 8);
    set_palette(0, 256, out);
}

void fall_fade_white(float factor, const uint8_t* palette, int all) {
    const int k = int(clamp_unit(factor) * 256.0f);
    uint8_t out[PALETTE_BYTES];
    // 65280 is 255 * 256, so the sum never goes below zero. Factor 0 gives 255 and factor 1 the
    // palette value; at one half, 55 becomes (128 * -200 + 65280) >> 8 = 155.
    for (int i = 0; i < PALETTE_BYTES; i++) out[i] = uint8_t((k * (palette[i] - 255) + 65280) >> 8);
    if (!all) memcpy(out, palette, 3);
    set_palette(0, 256, out);
}

FallSlot fall_slot(int s) {
    static const int green_weights[5] = {48, 64, 80, 96, 128};
    static const int white_weights[24] = {0,  0,  0,   0,   0,   0,   0,   0,   3,   6,   12,  18,
                                          24, 48, 72,  96,  120, 144, 168, 192, 215, 230, 245, 255};
    // Slots below 0 are treated as 0 and slots past the end as the last one, so the table lookups
    // stay in range.
    if (s < 5) return {0, 255, 0, green_weights[s < 0 ? 0 : s]};
    if (s < 29) return {255, 255, 255, white_weights[s - 5]};
    const int i = s < FALL_SLOTS ? s - 29 : 7;
    // The blue part falls from 255 to 31 over the eight slots while the weight climbs from 215 to
    // 250, running from white to a strong yellow.
    return {255, 255, uint8_t((2040 - 255 * i) >> 3), ((8 - i) * 215 + 255 * i) >> 3};
}

void build_fall_colour_tables(const uint8_t* palette) {
    static ColourTree tree;
    // The palette is stored red first, but the colour tree is given four-byte entries with blue
    // first, so the channels are swapped here.
    uint8_t bgr[256][4] = {};
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) bgr[i][c] = palette[3 * i + 2 - c];
    build_colour_tree(&tree, &bgr[0][0]);
    uint8_t* out = level_colour_tables;
    if (!out) return;
    for (int s = 0; s < FALL_SLOTS; s++) {
        const FallSlot f = fall_slot(s);
        const uint8_t colour[3] = {f.blue, f.green, f.red};
        make_remap_table(&tree, colour, f.weight, out + 256 * s);
    }
}

// ---- camera ----

void set_fall_camera(const Vector* eye) {
    Camera* c = camera;
    // Reads the zoom, so set_fall_view must have run before. With a zoom of 2.4 the scales are
    // about 0.83 across and 1.39 down.
    const float sx = 1.0f / (0.5f * c->zoom), sy = 1.0f / (0.3f * c->zoom);
    // The last row gives depth as eye z minus point z, so things below the eye lie in front of it.
    // The axes matrix is the same view without the scales.
    c->view_matrix = Matrix{{sx, 0, 0, -sx * eye->x, 0, -sy, 0, sy * eye->y, 0, 0, -1, eye->z}};
    c->axes = Matrix{{1, 0, 0, -eye->x, 0, -1, 0, eye->y, 0, 0, -1, eye->z}};
    c->eye = *eye;
}

// ---- sounds ----

void start_fall_wind() {
    FallState& f = fall_state;
    // Started silent; run_fall_frame sets the volume each frame, during the opening as well.
    f.wind_voice = SOUND_PlayOnce(f.samples[FS_WINDLOOP], 0);
    if (f.wind_voice) SOUND_SetVolume(f.wind_voice, 0);
}

void update_fall_grind() {
    FallState& f = fall_state;
    if (!f.grind_voice) f.grind_voice = SOUND_PlayOnce(f.samples[FS_C_GRIND], 0);
    const float t = f.fall_time < FALL_FINISH_TIME ? f.fall_time : FALL_FINISH_TIME;
    // Rises from two thirds of full volume to full at 30 seconds: 21844 at the start, 27305 at 15
    // seconds, 32767 from 30 on.
    if (f.grind_voice) SOUND_SetVolume(f.grind_voice, int((t / FALL_FINISH_TIME + 2.0f) / 3.0f * 32767.0f));
}

// ---- entering and leaving ----

void start_fall() {
    FallState& f = fall_state;
    const int n = game_state.level_index + 1;
    clear_level_mem();
    clear_messages();
    // Clears every pointer left from an earlier fall, whose level memory has just been released.
    f = FallState{};
    reset_alien_pool();
    f.late_fall = game_state.level_index >= 4;
    init_trails();
    fall_started = true;

    snprintf(material_path, sizeof material_path, "FALL3D\\FALL3D_%d.MTI", n);
    // Materials and bundle must both be in before the loads below: the planet, pod and landing
    // frames are looked up among the textures, the other pictures in the bundle.
    load_materials(material_path, alloc_level_mem);
    load_bundle_scratch(FALL_BUNDLE);
    load_pickup_pictures();

    char name[32];
    snprintf(name, sizeof name, "FALLP%d", n);
    f.fall_palette = fall_palette_item(name);
    load_planet(n);
    load_pictures(n);

    load_fall_types();
    build_radar_model();
    load_hud_images(HUD_SEQUENCE_IMAGES);

    load_level_sound_set(FALL_SOUNDS);
    for (int i = 0; i < FALL_SAMPLES; i++) f.samples[i] = SOUND_Find(FALL_SAMPLE_NAMES[i]);
    f.wind_voice = f.grind_voice = nullptr;

    f.hero_anim = fall_anim("VOSKANIM", FALL_TYPE_HERO);
    f.hit_anim = fall_anim("VOSK_HIT", FALL_TYPE_HERO);
    f.bones_anim = fall_anim("BONESANM", 5);
    load_pickup_list(n);

    f.descent_speed = START_DESCENT;
    f.fall_time = 0.0f;
    load_zoom_frames();

    game_state.game_mode = MODE_FALL;
    reset_frame_timer(&game_timer);
    level_colour_tables = static_cast<uint8_t*>(alloc_level_mem(FALL_COLOUR_TABLE_BYTES));
    // build_fall_colour_tables fills only the first 37 of the 53 tables, so the rest keep the
    // zeros written here.
    memset(level_colour_tables, 0, FALL_COLOUR_TABLE_BYTES);
    level_colour_table_count = FALL_COLOUR_TABLES;
    f.translucency = level_colour_tables + FALL_TRANSLUCENCY;
    build_fall_colour_tables(f.space_palette);
    f.start_countdown = FALL_START_TURNS;

    set_fall_view();
    start_fall_wind();
    set_difficulty();
    clear_screen();
    set_picture_palette(f.space_palette);
    enter_fall_display();

    if (game_state.level_index == 0) post_message("FALL_T1", 1, 3.0f);
    set_sort_mode(0);
    if (game_state.stereo_view) set_eye_separation(2);
}

void end_fall() {
    if (!fall_started) return;
    fall_started = false;
    leave_fall_display();
    exit_hud();
    clear_materials();
    forget_bundle();
    // An unused slot has an empty name and is skipped.
    for (int slot = 0; slot < MAX_ENEMY_TYPES; slot++)
        if (EnemyTypeTable[slot].name[0]) free_enemy_type_data(&EnemyTypeTable[slot]);
    SOUND_StopAll();
    SOUND_FreeAll();
    forget_level_sound_set();
    menu_load_push_sound();
    while (fall_state.objects) free_fall_object(fall_state.objects);
    fall_state.wind_voice = fall_state.grind_voice = nullptr;
    // The tables are in level memory, so the shared pointer and count are reset before that memory
    // is cleared.
    level_colour_tables = nullptr;
    level_colour_table_count = 0;
    clear_screen();
    restore_game_palette();
    clear_level_mem();
}

// ---- the frame ----

void run_fall_intro() {
    FallState& f = fall_state;
    const int c = f.start_countdown;
    const int left = c - game_timer.turns;
    f.start_countdown = left;
    // Progress is measured from the count before this frame's turns are taken off, so the first
    // frame draws moon and earth at exactly 0.
    const float p = 1.0f - float(c) / float(FALL_START_TURNS);
    if (left >= 91) {
        // Fades in from black over the first 60 turns: 150 left gives 0, 120 gives one half.
        fall_fade_black(1.0f - float(left - 90) / 60.0f, f.space_palette);
    } else if (left >= 60) {
        // The factor starts at 0, so the plain palette is set once on entering this stretch and
        // not again on every frame.
        if (f.palette_factor != 1.0f) {
            f.palette_factor = 1.0f;
            set_picture_palette(f.space_palette);
        }
    } else {
        fall_fade_white(1.0f - float(60 - left) / 60.0f, f.space_palette, 1);
    }
    const Vector origin{0, 0, 0};
    set_fall_camera(&origin);
    draw_both_eyes([&] { draw_intro_frame(left, p); });
    present_view();
    SOUND_Update(listener());
    sync_frame();
    if (left < 1) end_intro();
}

void draw_fall_frame(int skull) {
    draw_fall_tunnel();
    draw_fall_scene();
    update_messages(1);
    draw_hud();
    draw_inventory_bar();
    draw_skull(skull);
}

void draw_fall_moon(float p) {
    const FallImage& m = fall_state.moon;
    int x = VIEW_WIDTH / 2;
    if (game_state.stereo_view) x = int((0.8f - 0.1f * p) * float(eye_pixel_shift) + 300.0f);
    const int scale = int(64.0f + 256.0f * p);
    draw_fall_image(m, x, int(270.0f - 90.0f * p), scale, scale);
}

void draw_fall_earth(float p) {
    const FallImage& e = fall_state.earth;
    int x = VIEW_WIDTH / 2;
    if (game_state.stereo_view) x = int((0.6f - 0.1f * p) * float(eye_pixel_shift) + 300.0f);
    draw_fall_image(e, x, int(488.0f - 224.0f * p), int(300.0f + 128.0f * p), int(100.0f + 42.0f * p));
}

int run_fall_frame() {
    FallState& f = fall_state;
    if (f.wind_voice) SOUND_SetVolume(f.wind_voice, f.zoom_level * 20480 / FALL_ZOOM_LEVEL_MAX);
    if (f.start_countdown > 0) {
        run_fall_intro();
        return 0;
    }
    update_fall_grind();
    // Kept as a fraction so that the landing animation keeps its pace at any frame rate; the loop
    // wraps it even after a long frame.
    f.landing_frame += 0.5f * game_timer.smoothed_factor;
    while (f.landing_frame >= float(FALL_LANDING_FRAMES)) f.landing_frame -= float(FALL_LANDING_FRAMES);
    int skull;
    // A finished death fade ends the fall at once, before timers, objects or drawing run again.
    if (fall_palette_step(&skull)) return 1;
    run_fall_timers();
    f.fall_time += game_timer.seconds;
    // The inventory keys read the controls, which only the hero update of
    // level play fills otherwise.
    map_controls();
    update_fall_objects();
    update_fall_eye();
    draw_both_eyes([&] { draw_fall_frame(skull); });
    present_view();
    SOUND_Update(listener());
    if (program_kind == PROGRAM_D3D) ff_update();
    sync_frame();
    return f.fall_time > FALL_SECONDS ? 1 : 0;
}

// ---- the tunnel's backdrop ----

const uint8_t* next_fall_zoom_frame() {
    FallState& f = fall_state;
    // Steps before reading, so the first eye moves on to a new list and the second eye gets that
    // same list.
    if (!fall_second_pass) f.zoom_index = (f.zoom_index + 1) % FALL_ZOOM_FRAMES;
    return f.zoom[f.zoom_index];
}

const uint8_t* fall_zoom_table() {
    // Masks the low byte so the pointer starts on a table boundary: level 3071 gives 2816, row 11.
    return fall_state.translucency + (fall_state.zoom_level & ~255);
}

namespace {

// The pod streak: pod rows copied into the planet about its column 512,
// from the row the landing site has reached down to the row last stamped.
void stamp_pod_streak(int r) {
    FallState& f = fall_state;
    // Normally only the rows passed since the last call are copied, but at least 24 so that the
    // tapered tip is drawn at its new place even if the site moved by one row or, for a second
    // eye, not at all.
    int count = f.last_stamped_row - r;
    if (count < 24) count = 24;
    if (r + count > FALL_PLANET_ROWS) count = FALL_PLANET_ROWS - r;
    for (int i = 0; i < count; i++) {
        // The half width grows from 16 at the tip to 31 at the 24th row and is 32 after that,
        // which keeps the copy within the pod's 64 columns and the planet's columns 480 to 543.
        const int w = i < 24 ? int(16.0f + 2.0f * float(i) / 3.0f) : 32;
        const uint8_t* from = f.pod + (r + i) * FALL_POD_PITCH + 32 - w;
        memcpy(f.planet + (r + i) * FALL_PLANET_PITCH + 512 - w, from, size_t(2 * w));
    }
    f.last_stamped_row = r;
}

// Drops the fraction beyond 16 bits; the whole part must stay within -32768 to 32767.
int32_t fixed16(float v) { return int32_t(v * 65536.0f); }

}  // namespace

void prepare_fall_tunnel(FallTunnel* t) {
    FallState& f = fall_state;
    const Vector e = camera->eye;
    // Planet texels per screen pixel: 1 at the start and 0.5 at half the height, which doubles the
    // picture. It is divided by below, so the eye must stay above z 0.
    const float s = e.z / CAMERA_START_Z;
    // The planet row of the landing site, moving from 824 to 200 over the 33 seconds.
    const float v = 824.0f - 624.0f * f.fall_time / FALL_SECONDS;
    int r = int(v - float((80 * f.landing_height) >> 8));
    if (r < 0) r = 0;
    stamp_pod_streak(r);
    int k = 0;
    // The offset between the eyes shrinks to half by the end of the fall.
    if (game_state.stereo_view) k = int((1.0f - f.fall_time / 66.0f) * float(eye_pixel_shift));
    // The walk starts 300 + k pixels left of the planet point under the eye, and 180 above it.
    // Sprite and walk must use the same terms: x0 + sprite_x * step comes to column 512 and y0 +
    // sprite_y * step to row v, apart from rounding, so the landing site stays fixed to the planet
    // however the eye moves.
    t->x0 = fixed16(PLANET_SCALE * e.x + 512.0f - (300.0f + float(k)) * s);
    t->y0 = fixed16(v - PLANET_SCALE * e.y - 180.0f * s);
    t->step = fixed16(s);
    // Uses only the whole part of y0; the fraction is passed on separately by
    // set_fall_tunnel_walk.
    t->source = f.planet + (t->y0 >> 16) * FALL_PLANET_PITCH;
    t->span_list = next_fall_zoom_frame();
    t->table = fall_zoom_table();
    t->sprite_x = int(300.0f - PLANET_SCALE * e.x / s) + k;
    t->sprite_y = int(180.0f + PLANET_SCALE * e.y / s);
    t->sprite_scale = int(192.0f / s);
    // The mask works as a wrap because the number of frames is a power of two.
    t->sprite = f.landing[int(f.landing_frame) & (FALL_LANDING_FRAMES - 1)];
}

void fall_landing_sprite(const FallTunnel& t, ScaledSprite* s) {
    *s = ScaledSprite{};
    s->x = t.sprite_x;
    s->y = t.sprite_y;
    s->x_scale = s->y_scale = t.sprite_scale;
    s->width = fall_state.landing_width;
    s->height = fall_state.landing_height;
    s->pixels = t.sprite;
}
