#include "main/aliens/anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"
#include "main/level/arena.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/render/overlay.h"
#include "share/loadmats.h"
#include "share/setupob.h"
#include "share/bytes.h"

namespace {

constexpr uint32_t ANIM_SOUND_MODE = 0x1000E;
constexpr int ANIM_SOUND_DISTANCE = 50;

struct AnimView {
    const uint8_t* record;
    int32_t tracks;                     // T
    int32_t frames;                     // F
    const uint8_t* track(int i) const { return record + 4 + uint32_t(blob_i32(record + 12 + 4 * size_t(i))); }
    const uint8_t* root(int f) const { return record + 12 + 4 * size_t(tracks) + 12 * size_t(f); }
    uint32_t ref_count() const { return uint32_t(blob_i32(root(frames))); }
    const uint8_t* ref(int i, int f) const { return root(frames) + 4 + 12 * (size_t(frames) * size_t(i) + size_t(f)); }
};

AnimView view_of(const uint8_t* record) { return {record, blob_i32(record + 4), blob_i32(record + 8)}; }

bool names_equal(const char* part_name, const uint8_t* track_name) {
    size_t n = strnlen(part_name, sizeof ModelPart::name);
    return strnlen(reinterpret_cast<const char*>(track_name), 16) == n && memcmp(part_name, track_name, n) == 0;
}

// The first track driving the part, or null.
const uint8_t* track_for(const AnimView& a, const ModelPart& part) {
    for (int i = 0; i < a.tracks; i++)
        if (names_equal(part.name, a.track(i))) return a.track(i);
    return nullptr;
}

// A matrix track's header: the delta track's and its two shift bytes.
constexpr size_t ANIM_MATRIX_TRACK_HEADER_BYTES = ANIM_TRACK_HEADER_BYTES + 2;

// The track of a part with V vertices ends within limit bytes of the track.
bool track_fits(const uint8_t* track, size_t limit, int32_t v, int32_t frames) {
    if (v < 0) return false;
    const size_t base = 12 * size_t(v);
    if (blob_f32(track + 16) == 0.0f) {
        if (track[20] > ANIM_MAX_SHIFT || track[21] > ANIM_MAX_SHIFT) return false;
        return ANIM_MATRIX_TRACK_HEADER_BYTES + base + 24 * size_t(frames) <= limit;
    }
    size_t at = ANIM_TRACK_HEADER_BYTES + base;
    const size_t key = 2 + 3 * size_t(v);
    while (true) {
        if (at + 2 > limit) return false;
        if (blob_i16(track + at) < 0) return true;
        at += key;
    }
}

// A track's scale and base pose are numbers (its keys and matrices are
// integers): they become the part's vertices.
bool track_floats_finite(const uint8_t* track, int32_t v) {
    const float scale = blob_f32(track + 16);
    const size_t base = scale == 0.0f ? ANIM_MATRIX_TRACK_HEADER_BYTES : ANIM_TRACK_HEADER_BYTES;
    return std::isfinite(scale) && blob_floats_finite(track + base, 3 * uint64_t(v));
}

void play_at(const char* name, const Vector* where) {
    SoundSample* s = SOUND_Find(name);
    const float p[3] = {where->x, where->y, where->z};
    if (s) SOUND_Play(nullptr, s, ANIM_SOUND_MODE, p, nullptr, nullptr, 0x7FFF, 1.0f, ANIM_SOUND_DISTANCE);
}

void recompute_box(ModelPart* part) {
    const Vector* v = part->vertices;
    float box[6] = {1.0e29f, 1.0e29f, 1.0e29f, -1.0e29f, -1.0e29f, -1.0e29f};
    for (int32_t i = 0; i < part->vertex_count; i++) {
        const float c[3] = {v[i].x, v[i].y, v[i].z};
        for (int k = 0; k < 3; k++) {
            if (c[k] < box[k]) box[k] = c[k];
            if (c[k] > box[k + 3]) box[k + 3] = c[k];
        }
    }
    if (part->vertex_count > 0) memcpy(part->local_box, box, sizeof box);
}

// Frame f of a delta track: frame 0 the base pose, else the key of that
// frame added on the current pose.
void apply_delta_track(int f, ModelPart* part, const uint8_t* track) {
    const int32_t v = part->vertex_count;
    Vector* out = part->vertices;
    const uint8_t* base = track + ANIM_TRACK_HEADER_BYTES;
    if (f == 0) {
        memcpy(static_cast<void*>(out), base, 12 * size_t(v));
        recompute_box(part);
        return;
    }
    const float scale = blob_f32(track + 16);
    const size_t key = 2 + 3 * size_t(v);
    for (const uint8_t* k = base + 12 * size_t(v);; k += key) {
        int16_t frame = blob_i16(k);
        if (frame < 0 || frame > f) return;
        if (frame < f) continue;
        const int8_t* d = reinterpret_cast<const int8_t*>(k + 2);
        for (int32_t i = 0; i < v; i++) {
            out[i].x += float(d[3 * i]) * scale;
            out[i].y += float(d[3 * i + 1]) * scale;
            out[i].z += float(d[3 * i + 2]) * scale;
        }
        recompute_box(part);
        return;
    }
}

const uint8_t* last_bad_record;

bool in_overlay_area(const uint8_t* p) {
    const uint8_t* area = get_overlay_data();
    return area && p >= area && p < area + overlay_area_size();
}

// An animation inside the overlay area plays only while the area holds the
// complete block of the alien's arena: another arena's block, or one still
// streaming, lies where its records were.
bool anim_playable(const Alien* alien, const uint8_t* record) {
    if (!in_overlay_area(record)) return true;
    const Damp* hero = hero_record();
    return overlay_block_size() > 0 && hero->overlay_owner.get() == alien->arena.get();
}

bool is_record0(const Alien* alien) { return EnemyTypeTable && alien->type.get() == &EnemyTypeTable[0]; }

void step_record0(Alien* alien) {
    const EnemyType* type = alien->type;
    const Material* m = type->face_materials ? type->face_materials[0].get() : nullptr;
    const float count = float(material_frame_count(m ? m->flags : 0));
    alien->anim_time += game_timer.smoothed_factor;
    if (alien->flag_word & ALIEN_HOLDS_LAST) {
        alien->anim_frame = int16_t(alien->anim_time < count ? trunc_i32(alien->anim_time) : int32_t(count) - 1);
        return;
    }
    if (alien->anim_time >= count) {
        remove_alien(alien);
        return;
    }
    alien->anim_frame = int16_t(trunc_i32(alien->anim_time));
}

void root_motion(Alien* alien, const AnimView& a, int f) {
    if (alien->flag_word & ALIEN_REBUILDING) return;
    const float seconds = game_timer.seconds;
    if (!(seconds > 0.0f)) return;
    Vector v;
    memcpy(&v, a.root(f), sizeof v);
    const Matrix w = alien->world_matrix;
    rotate_vector(&w, &v, &v);
    alien->push.x += v.x / seconds;
    alien->push.y += v.y / seconds;
    alien->push.z += v.z / seconds;
}

bool at_stop(Alien* alien) {
    if (alien->anim_stop >= 0 && alien->anim_frame == alien->anim_stop) {
        alien->anim_time = alien->anim_frame;
        return true;
    }
    return false;
}

}  // namespace

int32_t material_frame_count(int32_t flags) {
    int32_t n = int32_t(uint32_t(flags) >> 16);
    return n < 1 ? 1 : n;
}

bool check_anim_record(const uint8_t* record, size_t size, const EnemyType* type) {
    if (!record || size < ANIM_HEADER_BYTES) return false;
    // A speed that is no number would hold a looping record's time at NaN.
    if (!std::isfinite(blob_f32(record))) return false;
    const AnimView a = view_of(record);
    if (a.tracks < 0 || a.frames < 1 || size_t(a.tracks) > (size - ANIM_HEADER_BYTES) / 4) return false;
    const size_t roots = ANIM_HEADER_BYTES + 4 * size_t(a.tracks);
    if (size_t(a.frames) > (size - roots) / 12 || roots + 12 * size_t(a.frames) + 4 > size) return false;
    const size_t refs_at = roots + 12 * size_t(a.frames) + 4;
    uint32_t r = a.ref_count() < MAX_REF_POINTS ? a.ref_count() : MAX_REF_POINTS;
    if (12 * size_t(r) * size_t(a.frames) > size - refs_at) return false;
    // The root motion pushes the alien and the reference points place
    // sounds and shots: numbers, or the record is bad.
    if (!blob_floats_finite(record + roots, 3 * uint64_t(a.frames)) ||
        !blob_floats_finite(record + refs_at, 3 * uint64_t(r) * uint64_t(a.frames)))
        return false;
    for (int i = 0; i < a.tracks; i++) {
        uint32_t off = uint32_t(blob_i32(record + 12 + 4 * size_t(i)));
        if (off > size - 4 || size - 4 - off < ANIM_TRACK_HEADER_BYTES + 2) return false;
    }
    if (!type || !type->parts) return true;
    for (int32_t p = 0; p < type->part_count; p++) {
        const ModelPart& part = type->parts[p];
        const uint8_t* t = track_for(a, part);
        if (t && (!track_fits(t, size - size_t(t - record), part.vertex_count, a.frames) ||
                  !track_floats_finite(t, part.vertex_count)))
            return false;
    }
    return true;
}

size_t anim_record_room(const uint8_t* record) {
    if (!record) return 0;
    if (ScriptBlob && record >= ScriptBlob && record < ScriptBlob + script_blob_size)
        return size_t(ScriptBlob + script_blob_size - record);
    const uint8_t* area = get_overlay_data();
    const uint32_t block = overlay_block_size();
    if (area && record >= area && record < area + block) return size_t(area + block - record);
    return bundle_item_room(record);
}

int32_t anim_record_frames(const uint8_t* record) { return record ? view_of(record).frames : 0; }

void start_alien_anim(Alien* alien, uint8_t* record) {
    const EnemyType* type = alien->type;
    if (!type && EnemyTypeTable && alien->type_index < MAX_ENEMY_TYPES) type = &EnemyTypeTable[alien->type_index];
    if (record && !check_anim_record(record, anim_record_room(record), type)) {
        if (record != last_bad_record) log_debug_errorf("Bad animation record %p", static_cast<void*>(record));
        last_bad_record = record;
        record = nullptr;
    }
    alien->anim = record;
    alien->anim_frame = -1;
    alien->anim_time = -1.0f;
    alien->anim_stop = -1;
}

void apply_matrix_track(int f, ModelPart* part, const uint8_t* track) {
    const float rdiv = float(32768 >> track[20]), tdiv = float(32768 >> track[21]);
    const int32_t v = part->vertex_count;
    const uint8_t* base = track + ANIM_MATRIX_TRACK_HEADER_BYTES;
    const uint8_t* mp = base + 12 * size_t(v) + 24 * size_t(f);
    float m[12];
    for (int i = 0; i < 12; i++) m[i] = float(blob_i16(mp + 2 * i)) / ((i & 3) == 3 ? tdiv : rdiv);
    Vector* out = part->vertices;
    for (int32_t i = 0; i < v; i++) {
        Vector b;
        memcpy(&b, base + 12 * size_t(i), sizeof b);
        out[i] = {m[0] * b.x + m[1] * b.y + m[2] * b.z + m[3], m[4] * b.x + m[5] * b.y + m[6] * b.z + m[7],
                  m[8] * b.x + m[9] * b.y + m[10] * b.z + m[11]};
    }
    recompute_box(part);
}

void advance_alien_anim(Alien* alien, int n, const uint8_t* record) {
    if (!record || n <= 0) return;
    const AnimView a = view_of(record);
    EnemyType* type = alien->type;
    for (int step = 0; step < n; step++) {
        if (at_stop(alien)) return;
        bool wrapped = false;
        alien->anim_frame = int16_t(alien->anim_frame + 1);
        if (alien->anim_frame >= a.frames) {
            alien->anim_frame = 0;
            wrapped = true;
        }
        const int f = alien->anim_frame;
        if (f > 0 || wrapped) root_motion(alien, a, f);
        if (type) {
            uint32_t r = a.ref_count() < MAX_REF_POINTS ? a.ref_count() : MAX_REF_POINTS;
            for (uint32_t i = 0; i < r; i++) memcpy(&type->ref_points[i], a.ref(int(i), f), sizeof(Vector));
            for (int32_t p = 0; type->parts && p < type->part_count; p++) {
                ModelPart* part = &type->parts[p];
                const uint8_t* t = track_for(a, *part);
                if (!t || !part->vertices) continue;
                if (blob_f32(t + 16) == 0.0f)
                    apply_matrix_track(f, part, t);
                else
                    apply_delta_track(f, part, t);
            }
        }
        if (at_stop(alien)) return;
    }
}

namespace {

// The names of sprite materials found missing in this level, each logged
// once: a sprite alien looks its material up every step and every draw.
// Past the table's end one line says so and the rest go unlogged.
constexpr int MISSING_NAMES = 32;
char missing_names[MISSING_NAMES][sizeof(AlienSprite::material) + 1];
int missing_count = 0;
bool missing_overflow = false;

void log_missing_material(const char* name) {
    for (int i = 0; i < missing_count; i++)
        if (strcmp(missing_names[i], name) == 0) return;
    if (missing_count == MISSING_NAMES) {
        if (!missing_overflow) log_debug_errorf("More textures not in material list");
        missing_overflow = true;
        return;
    }
    snprintf(missing_names[missing_count++], sizeof missing_names[0], "%s", name);
    log_debug_errorf("Texture %s not in material list", name);
}

}  // namespace

void forget_missing_materials() {
    missing_count = 0;
    missing_overflow = false;
}

const Material* sprite_alien_material(const Alien* alien) {
    char name[sizeof alien->sprite.material + 1] = {};
    memcpy(name, alien->sprite.material, sizeof alien->sprite.material);
    // A missing name gives no material: nothing to show.
    const Material* m = lookup_material(name);
    if (!m) log_missing_material(name);
    return m && m->texels ? m : nullptr;
}

void wrap_sprite_frame(Alien* alien, int32_t frame, int32_t count) {
    if (frame >= count) {
        // Whole strips at once; the loop of single subtractions gives the same.
        int32_t strips = frame / count;
        frame -= strips * count;
        alien->anim_time -= float(strips) * float(count);
    }
    if (frame < 0) {
        frame = 0;
        alien->anim_time = 0.0f;
    }
    alien->anim_frame = int16_t(frame);
}

void step_sprite_anim(Alien* alien) {
    alien->anim_time += game_timer.seconds * alien->anim_rate;
    const Material* m = sprite_alien_material(alien);
    if (!m) {
        alien->anim_frame = 0;
        alien->anim_time = 0.0f;
        return;
    }
    wrap_sprite_frame(alien, trunc_i32(alien->anim_time), material_frame_count(m->flags));
}

void step_alien_anim(Alien* alien) {
    if (alien->type_index == ALIEN_SPRITE_TYPE) {
        step_sprite_anim(alien);
        return;
    }
    if (alien->type && is_record0(alien)) {
        step_record0(alien);
        return;
    }
    if ((alien->anim_stop >= 0 && alien->anim_frame == alien->anim_stop) || alien->anim_stop == -256) {
        alien->anim_time = alien->anim_frame;
        return;
    }
    const uint8_t* record = alien->anim;
    if (!record || !anim_playable(alien, record)) return;
    const AnimView a = view_of(record);
    const float advance = blob_f32(record) * alien->anim_rate * game_timer.seconds;
    if (alien->anim_sound && alien->anim_sound.get()[0]) {
        float f = float(alien->anim_sound_frame);
        if (alien->anim_time < f && alien->anim_time + advance >= f) {
            const Vector at = alien->position;
            play_at(alien->anim_sound, &at);
            alien->anim_sound = nullptr;
        }
    }
    alien->anim_time += advance;
    // The integer part is compared as a float: a time past the 32-bit range
    // has reached the stop too.
    if (alien->anim_stop >= 0 && alien->anim_frame < alien->anim_stop &&
        std::trunc(alien->anim_time) >= float(alien->anim_stop))
        alien->anim_time = alien->anim_stop;
    // A speed times a rate past the f32 range makes the time infinite (and
    // NaN after the wrap): the animation starts again from the first frame.
    if (!std::isfinite(alien->anim_time)) alien->anim_time = 0.0f;
    const float last = float(a.frames - 1);
    float ahead;
    if (alien->anim_time < last) {
        ahead = alien->anim_time - float(alien->anim_frame);
    } else if (alien->flag_word & ALIEN_ANIM_LOOPS) {
        ahead = alien->anim_time - float(alien->anim_frame);
        // Whole cycles at once: a large speed factor would otherwise leave
        // the time further ahead each step (within one cycle the same as
        // taking F off once).
        if (alien->anim_time >= float(a.frames)) alien->anim_time = std::fmod(alien->anim_time, float(a.frames));
    } else {
        alien->anim_time = last;
        ahead = last - float(alien->anim_frame);
    }
    // A long frame (or a time far ahead) shows at most one whole cycle;
    // capped before the conversion, which a time past the 32-bit range
    // would saturate to a negative count.
    if (ahead > float(a.frames)) ahead = float(a.frames);
    advance_alien_anim(alien, trunc_i32(ahead), record);
    if (!alien->in_use) return;
    if (alien->anim_frame == a.frames - 1 && !(alien->flag_word & ALIEN_ANIM_LOOPS) &&
        alien->anim_frame != alien->anim_stop)
        alien->anim_stop = -256;
}
