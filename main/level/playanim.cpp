// The hero's animation state machine. It runs as the hero's draw call-back
// inside the arena drawing, so it advances once per drawn frame by that
// frame's turns: it steps the frame of the state, makes the state changes
// the animations decide (landing, end of a jump, slip into the slide, the
// climb, the lift-off), moves the hero during the climb, plays footsteps and
// parachute sounds, throws at the throw frame, and draws the sprite with an
// optional muzzle flash.
#include <bit>
#include <cmath>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/forcefb.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/camera.h"
#include "main/level/levelhelp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/player.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "main/render/stereo.h"
#include "share/bytes.h"

// The order is fixed: bind_player_animations puts the list of name i into player_anims[i], and the
// rules ask for it by its Q_ index. The first PLAYER_BUNDLE_ANIMS names are looked up in the
// bundle and the rest in the sound set, so a name moved across that border is sought in the wrong
// place.
const char* const PLAYER_ANIM_NAMES[PLAYER_ANIM_COUNT] = {
    "Q_BANG", "Q_BFLIP", "Q_CHUTE", "Q_CHUTEC", "Q_CRASHL", "Q_FALL", "Q_FLOATC", "Q_HANG",
    "Q_IDLE", "Q_JUMP", "Q_LAND", "Q_LOOKD", "Q_LOOKU", "Q_MUZZF", "Q_RJMP", "Q_RUN",
    "Q_RUNFIR", "Q_SHOT", "Q_SIDE", "Q_SPWEP", "Q_STILL", "Q_TAKEOF", "Q_TRN45",
    "Q_BSLIDE", "Q_FSLIDE", "Q_SLIDE", "Q_SLIP", "Q_SURF", "Q_SURFJ",
};

// The entries point into the loaded bundle and sound set and copy nothing, so they must be bound
// again whenever that data is replaced.
PlayerAnimList player_anims[PLAYER_ANIM_COUNT];
// Both frames outlast the rule that chose them: the second eye of a stereo view draws them again,
// and a state without a rule leaves the hero's last picture up.
const RleSprite* player_frame;
const RleSprite* muzzle_frame;
int32_t footstep_toggle;
float hero_sprite_depth;

namespace {

int32_t muzzle_x, muzzle_y;
int32_t muzzle_selector;

// A list must hold at least one frame, and its offsets and every sprite
// header must lie inside the blob that holds it.
void check_anim_list(const uint8_t* list) {
    const RleLimit limit = rle_limit(list);
    rle_need(limit, list, 4);
    const int32_t count = blob_i32(list);
    if (count < 1) fatal_data_error(limit.name);
    // The count is capped before the multiplication because the product is 32 bits wide. A count
    // of 1 << 30 would otherwise wrap to 0 bytes and pass, while the cap asks for 1 << 30 bytes.
    rle_need(limit, list + 4, 4u * uint32_t(count > (1 << 28) ? (1 << 28) : count));
    const uint64_t room = uint64_t(limit.end - list);
    for (int32_t i = 0; i < count; i++) {
        const int32_t offset = blob_i32(list + 4 + 4 * i);
        if (offset < 0 || uint64_t(offset) + sizeof(RleSprite) > room) fatal_data_error(limit.name);
    }
}

const uint8_t* find_anim_list(int i) {
    const char* name = PLAYER_ANIM_NAMES[i];
    if (i < PLAYER_BUNDLE_ANIMS) {
        uint32_t* words;
        get_bundle_words(name, &words);
        return reinterpret_cast<const uint8_t*>(words);
    }
    uint8_t* data = find_sound_set_data(name, nullptr);
    if (!data) fatal_find_error(name);
    return data;
}

}  // namespace

// Run this once the bundle and the sound set are loaded. Each list is checked before it is stored,
// which is why anim_frame can use counts and offsets without testing them. The reset at the end
// drops frame pointers into the lists bound before.
void bind_player_animations() {
    for (int i = 0; i < PLAYER_ANIM_COUNT; i++) {
        const uint8_t* list = find_anim_list(i);
        check_anim_list(list);
        player_anims[i] = PlayerAnimList{list, blob_i32(list)};
    }
    reset_player_anim();
}

// An unbound list counts as one frame, so the remainders taken by turn_on_spot and
// step_anim_frame_by_speed never divide by zero.
int anim_count(int anim) { return player_anims[anim].list ? player_anims[anim].count : 1; }

// An index outside the list gives the nearest end, so a rule may overshoot and still get a
// picture. The result is null only while the list is unbound.
const RleSprite* anim_frame(int anim, int i) {
    const PlayerAnimList& a = player_anims[anim];
    if (!a.list) return nullptr;
    if (i < 0) i = 0;
    if (i >= a.count) i = a.count - 1;
    return reinterpret_cast<const RleSprite*>(a.list + blob_i32(a.list + 4 + 4 * i));
}

void reset_player_anim() {
    footstep_toggle = 0;
    player_frame = nullptr;
    muzzle_frame = nullptr;
    muzzle_selector = 0;
}

// ---- frame steppers ----

int step_anim_frame(int anim, int direction, int* old_position) {
    Damp* hero = hero_record();
    const int count = anim_count(anim);
    int pos = hero->anim_frame;
    // A state not yet drawn starts at 0 with an old position of 0, so callers comparing old and
    // new see no movement on its first frame.
    if (hero->anim_state != hero->drawn_state) {
        pos = 0;
        *old_position = 0;
    } else {
        *old_position = pos;
        // Overshoot is dropped at either end and not carried over. With 10 frames, position 9 and
        // 2 turns forward gives 0, not 1; position 0 and 2 turns back gives 9.
        if (direction > 0) {
            pos += game_timer.turns;
            if (pos >= count || pos < 0) pos = 0;
        } else {
            pos -= game_timer.turns;
            if (pos < 0 || pos >= count) pos = count - 1;
        }
    }
    hero->anim_frame = pos;
    return pos;
}

// The exact position lives in run_frame as a fraction and anim_frame gets its whole part. Stepping
// anim_frame alone would lose the slow rates, which move less than a frame at a time.
int step_anim_frame_by_speed(int anim, int* old_position) {
    Damp* hero = hero_record();
    const float count = float(anim_count(anim));
    if (hero->anim_state != hero->drawn_state) {
        hero->run_frame = 0;
        hero->anim_frame = 0;
        *old_position = 0;
        return 0;
    }
    // The pieces join without a jump: at v = 2/3, b is 1 and both formulas give 1 frame per unit
    // of time. Below that the rate falls towards 0.25, so the legs keep moving at a crawl; above
    // it the rate grows more slowly, 1.125 at v = 1. Negative speeds mirror this.
    const float v = hero->forward_speed, b = 1.5f * v;
    float rate;
    if (v > 0.6666667f) {
        rate = 0.25f * b + 0.75f;
    } else if (v > 0) {
        rate = 0.75f * b + 0.25f;
    } else if (v >= -0.6666667f) {
        rate = 0.75f * b - 0.25f;
    } else {
        rate = 0.25f * b - 0.75f;
    }
    float at = hero->run_frame;
    // Written as a negated range test so that a NaN fails it too and restarts the cycle.
    if (!(at >= 0 && at < count)) at = 0;  // a position read from a save
    *old_position = int(at);
    at += rate * game_timer.smoothed_factor;
    // fmod keeps the sign of its first argument, so running backwards needs the count added: with
    // 26 frames, -0.5 becomes 25.5. The last test catches a tiny negative value whose sum rounds
    // up to the count itself, and a NaN.
    at = std::fmod(at, count);
    if (at < 0) at += count;
    if (!(at >= 0 && at < count)) at = 0;
    hero->run_frame = at;
    hero->anim_frame = int(at);
    return hero->anim_frame;
}

// ---- the rules per state ----

namespace {

// Built anew for each animated frame before the rule runs. The rules that use the two steppers let
// them overwrite old, and footsteps and take_off then read it.
struct AnimStep {
    Damp* hero;
    bool same;     // the state is the one last drawn
    int old;       // the position before this frame
    int turns;
};

bool on_ground(const Damp* hero) { return hero->ground_flags & GROUND_ON_GROUND; }
// Ground contact alone is not enough: a hero flagged on the ground but still moving vertically has
// not landed.
bool landed(const Damp* hero) { return hero->vertical_speed == 0 && on_ground(hero); }
void show(int anim, int i) { player_frame = anim_frame(anim, i); }
SoundSample* sample(int slot) { return LevelSamples[slot]; }
bool is_d3d() { return program_kind == PROGRAM_D3D; }

// A rule that changes the state must also set the position and the picture. animate_hero records
// the new state as drawn in the same frame, so the next rule sees it as already running and does
// not reset anything itself.
void start_landing(Damp* hero) {
    SOUND_PlayFlat(sample(SAMPLE_LAND));
    if (is_d3d()) ff_signal_land();
    hero->anim_state = ST_LAND;
    hero->anim_priority = 2;
    hero->anim_frame = 0;
    show(Q_LAND, 0);
}

// Once through, holding the last frame (end = count - 1) or ending at the
// count (end = count), then the priority drops.
void once_through(const AnimStep& s, int anim, int end) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        pos = 0;
    } else {
        pos += s.turns;
        // With 10 frames, end = 9 drops the priority as soon as frame 9 comes up, while end = 10
        // lets frame 9 stand for a turn first. Either way the position is set back to 9, so the
        // rule can keep running until another state takes over.
        if (pos >= end) {
            pos = anim_count(anim) - 1;
            hero->anim_priority = 0;
        }
    }
    show(anim, pos);
}

// On by step frames from the previous one, holding the last; the priority
// stays.
void hold_last(const AnimStep& s, int anim, int step) {
    int& pos = s.hero->anim_frame;
    if (!s.same) {
        pos = 0;
    } else {
        pos = s.old + step;
        if (pos > anim_count(anim) - 1) pos = anim_count(anim) - 1;
    }
    show(anim, pos);
}

// Loops, wrapping to 0 at count - 1.
void loop_short(const AnimStep& s, int anim) {
    int& pos = s.hero->anim_frame;
    if (!s.same) {
        pos = 0;
    } else {
        pos += s.turns;
        // The last frame of the list is never shown: 8 frames play 0 to 6.
        if (pos >= anim_count(anim) - 1) pos = 0;
    }
    show(anim, pos);
}

// Loops, the count taken off at the end.
void loop_full(const AnimStep& s, int anim) {
    int& pos = s.hero->anim_frame;
    const int count = anim_count(anim);
    if (!s.same) {
        pos = 0;
    } else {
        pos += s.turns;
        // The excess is kept, so 8 frames at position 7 with 2 turns give 1. The second test
        // covers more turns than one list length and positions that were out of range to begin
        // with.
        if (pos >= count) pos -= count;
        if (pos >= count || pos < 0) pos = 0;
    }
    show(anim, pos);
}

// The picture follows the heading and not the time, and half a circle runs through the whole list.
// With 8 frames, 45 degrees gives 2, 270 gives 12 and so 4, and -45 gives -2 and so 6.
void turn_on_spot(const AnimStep& s) {
    const int count = anim_count(Q_TRN45);
    int pos = trunc_i32(s.hero->heading * (1.0f / 180.0f) * float(count));
    if (pos == INT32_MIN) pos = 0;
    pos %= count;
    if (pos < 0) pos += count;
    s.hero->anim_frame = pos;
    show(Q_TRN45, pos);
}

// Force feedback hears of the step with the hero's speeds as they are.
void signal_footstep(const Damp* hero, int32_t step) {
    if (!is_d3d()) return;
    float a = hero->forward_speed, b = hero->side_speed;
    // The speeds travel as their raw float bits, not as converted integers: 1.0 is passed as
    // 0x3F800000.
    ff_signal_footstep(step, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b));
}

// The toggle flips only after the second foot, so two strides forward from a reset play FOOT3,
// FOOT4, FOOT1, FOOT2. The old position must be the one the stepper has just written, so the
// stepper runs first.
void footsteps(const AnimStep& s, int pos, int first, int second) {
    Damp* hero = s.hero;
    const int dir = hero->run_direction;
    if (frame_passed(float(first), dir, float(s.old), float(pos))) {
        SOUND_PlayFlat(sample(footstep_toggle ? SAMPLE_FOOT1 : SAMPLE_FOOT3));
        signal_footstep(hero, 1);
    }
    if (frame_passed(float(second), dir, float(s.old), float(pos))) {
        SOUND_PlayFlat(sample(footstep_toggle ? SAMPLE_FOOT2 : SAMPLE_FOOT4));
        footstep_toggle = !footstep_toggle;
        signal_footstep(hero, 2);
    }
}

void run(AnimStep& s) {
    const int pos = step_anim_frame_by_speed(Q_RUN, &s.old);
    footsteps(s, pos, 0, 13);
    show(Q_RUN, pos);
}

void run_firing(AnimStep& s) {
    // Firing steps by whole turns in the run direction, whatever the speed, unlike the plain run.
    const int pos = step_anim_frame(Q_RUNFIR, s.hero->run_direction, &s.old);
    footsteps(s, pos, 4, 17);
    show(Q_RUNFIR, pos);
}

void fall(const AnimStep& s) {
    Damp* hero = s.hero;
    if (!s.same) {
        hero->anim_frame = 0;
        if (is_d3d()) ff_signal_fall();
    }
    // Landing is tested from the second frame of the state on. The jump latch is cleared only if
    // the jump key is up; a key still held leaves it as it was.
    if (s.same && landed(hero)) {
        start_landing(hero);
        if (!controls.jump) hero->jump_latch = 0;
        return;
    }
    loop_full(s, Q_FALL);
}

// One position serves three phases: 0 to 4 opens the canopy from Q_CHUTE, then Q_CHUTEC swings
// while the hero glides, and once gliding ends Q_CHUTE plays on to its last frame. That closing
// part starts from wherever the swing left the position.
void parachute(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        SOUND_PlayFlat(sample(SAMPLE_CHUTEOUT));
        if (is_d3d()) ff_signal_chute();
        pos = 0;
        show(Q_CHUTE, 0);
        return;
    }
    if (pos <= 3) {
        pos += s.turns;
        if (pos > 4) pos = 4;
        show(Q_CHUTE, pos);
        return;
    }
    if (hero->gliding) {
        const int loop = anim_count(Q_CHUTEC);
        pos += s.turns;
        if (pos >= 2 * loop + 2) pos = 4;
        // The swing runs up the list and back without doubling the end frames. With 5 frames,
        // positions 4 to 8 show 0 to 4, positions 9 to 11 show 3, 2, 1, and 12 wraps to 4, which
        // is frame 0 again.
        show(Q_CHUTEC, pos < loop + 4 ? pos - 4 : 2 * loop - pos + 2);
        SOUND_PlayOnce(sample(SAMPLE_CHUTEON), 0);
        return;
    }
    // The glide sound still playing serves as the mark that the closing has just begun; stopping
    // it makes the closing sound play once.
    if (SOUND_IsPlaying(sample(SAMPLE_CHUTEON))) {
        SOUND_StopSample(sample(SAMPLE_CHUTEON));
        SOUND_PlayFlat(sample(SAMPLE_CHUTEIN));
    }
    const int last = anim_count(Q_CHUTE) - 1;
    pos += s.turns;
    if (pos >= last) {
        pos = last;
        hero->anim_priority = 0;
    }
    show(Q_CHUTE, pos);
}

// The vertical speed at or below which the jump's frame moves on.
const float JUMP_SPEEDS[16] = {25, 26, 27, 20, 15, 13, 9, 6.6f, 4, 0.2f, -3, -6.3f, -10, -14, -17, -20};

// 702 (first 10, fall at 16) and 703 (first 7, fall at 12).
void jump(const AnimStep& s, int anim, int first, int fall_at, int frame_shift) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        pos = 0;
    } else if (pos < first) {
        // The opening frames advance one per drawn frame regardless of turns. After them the
        // vertical speed alone decides, and several frames may pass at once: at position 10 a
        // speed of -3.5 is below -3 but not below -6.3, so the position stops at 11.
        pos += 1;
    } else {
        while (pos >= 0 && pos < fall_at && hero->vertical_speed <= JUMP_SPEEDS[pos]) pos++;
        if (pos >= fall_at) {
            hero->anim_priority = 7;
            hero->anim_state = ST_FALL;
            pos = 0;
            show(Q_FALL, 0);
        }
        if (hero->vertical_speed <= 0) hero->air_time += 1.0f;
    }
    // Tested last, so a touchdown overrides a change to falling made just above in the same frame.
    if (landed(hero)) {
        start_landing(hero);
        return;
    }
    // A change to falling has already chosen its picture. For the running jump the shift is 4, so
    // position 0 shows frame 4 of Q_RJMP.
    if (hero->anim_state != ST_FALL) show(anim, pos + frame_shift);
}

// The climb's height and forward steps per half frame of Q_HANG.
const float CLIMB_Z[16] = {0.374f, 0.326f, 0.292f, 0.311f, 0.677f, 1.263f, 2.754f, 4.172f,
                           4.903f, 5.343f, 5.711f, 6.001f, 6.212f, 6.345f, 6.406f, 6.417f};
// The entries are running offsets, so the climb moves by the difference of two neighbours.
const float CLIMB_F[16] = {0.685f, 0.383f, 0.167f, 0.254f, 0.635f, 1.053f, 0.847f, 0.514f,
                           0.17f, -0.125f, -0.501f, -0.825f, -1.066f, -1.221f, -1.293f, -1.305f};

void hang(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        SOUND_StopSample(sample(SAMPLE_CHUTEON));
        if (is_d3d()) ff_signal_hang();
        pos = 0;
    } else if (hero->hanging == 2) {
        // The hero moves only while hanging is 2; otherwise the position stands still. Two
        // positions share a picture, and the end at 2 x count - 1 halves to the last frame.
        const int end = 2 * anim_count(Q_HANG) - 1;
        float sn, cs;
        sin_cos_deg(hero->heading, &sn, &cs);
        for (int t = 0; t < s.turns; t++) {
            if (pos < 0) pos = 0;
            pos += 1;
            // Each k serves two positions, 1 and 2 giving k = 1, hence the factor 0.5. For k = 6
            // the rise is (4.172 - 2.754) x 0.7083333 x 0.5, about 0.502 per turn. The limit of 15
            // keeps k + 1 inside the tables. Stepping turn by turn makes the path independent of
            // the frame rate.
            const int k = (pos + 1) / 2;
            if (k < 15) {
                hero->position.z += (CLIMB_Z[k + 1] - CLIMB_Z[k]) * 0.7083333f * 0.5f;
                const float d = (CLIMB_F[k + 1] - CLIMB_F[k]) * 0.7083333f * 0.5f;
                hero->position.x -= d * cs;
                hero->position.y -= d * sn;
            }
            if (pos >= end) {
                pos = end;
                hero->anim_priority = 0;
                hero->hanging = 0;
                break;
            }
        }
    }
    show(Q_HANG, pos / 2);
}

void surf_end(Damp* hero) {
    hero->anim_state = ST_SURF;
    hero->anim_priority = 2;
    hero->camera_height = 4.5f;
}

void surf_jump(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    const int count = anim_count(Q_SURFJ), half = count / 2;
    if (!s.same) {
        pos = 0;
    } else if (pos <= half) {
        pos += s.turns;
        if (pos > half) pos = half;
        hero->camera_height = 4.5f - 0.2f * float(pos);
    } else {
        pos += s.turns;
        hero->camera_height += game_timer.seconds;
        if (hero->camera_height > 4.5f) hero->camera_height = 4.5f;
        if (pos >= count) {
            pos = count - 1;
            surf_end(hero);
        }
    }
    // With 12 frames the middle is 6: a floor at positions 0 to 4 ends the jump at once, at 5 or 6
    // it skips to 7 to play the landing half, and later positions just run out. The state is
    // tested because surf_end may already have run above.
    if (hero->player_floor && hero->anim_state == ST_SURF_JUMP) {
        if (pos <= half - 2) {
            surf_end(hero);
        } else if (pos < half + 1) {
            pos = half + 1;
        }
    }
    show(Q_SURFJ, pos);
}

void raise_rifle(const AnimStep& s) {
    Damp* hero = s.hero;
    if (!s.same) {
        hero->anim_frame = 0;
        SOUND_PlayOnce(sample(SAMPLE_SNIPERON), 1);
        hero->camera_distance = 0;
        // The offset must be worked out before camera_height becomes 4.0, as it depends on the
        // height held until now.
        hero->sprite_offset = trunc_i32(std::round(float(hero->pixels_per_unit) * hero->camera_height + 29.0f));
        hero->camera_height = 4.0f;
        if (hero->scope_phase == 0) {
            SOUND_SetViewMode();
            hero->scope_phase = 1;
        }
    }
    show(Q_STILL, 0);
}

// The look offset is scaled over the span left by the arena's pitch. With pitch 0 and 7 frames, an
// offset of -30 is half of -60 and shows frame 3 of Q_LOOKU. An offset of 0 ends the state by
// dropping the priority.
void look(const AnimStep& s) {
    Damp* hero = s.hero;
    const float o = hero->look_offset;
    const Arena* arena = hero->current_arena;
    const float pitch = arena ? arena->camera_pitch : 0;
    int pos = 0;
    if (o < 0) {
        pos = trunc_i32(o / (-60.0f - pitch) * float(anim_count(Q_LOOKU) - 1));
        show(Q_LOOKU, pos);
    } else if (o > 0) {
        pos = trunc_i32(o / (90.0f - pitch) * float(anim_count(Q_LOOKD) - 1));
        show(Q_LOOKD, pos);
    } else {
        hero->anim_priority = 0;
        show(Q_LOOKU, 0);
    }
    hero->anim_frame = pos == INT32_MIN ? 0 : pos;
}

void throw_item(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        player_stats_record()->bar_timer = 60;
        pos = 0;
    } else {
        pos += s.turns;
        // Testing the crossing rather than equality throws exactly once even when turns skip frame
        // 8: from 7 with 3 turns the position is 10 and the item still leaves the hand.
        if (s.old < 8 && pos >= 8) {
            player_stats_record()->bar_timer = 60;
            throw_inventory_item();
            if (is_d3d()) ff_set_special(1);
        }
        const int last = anim_count(Q_SPWEP) - 1;
        if (pos >= last) {
            pos = last;
            hero->anim_priority = 0;
        }
    }
    show(Q_SPWEP, pos);
}

void crash(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        pos = 0;
    } else {
        pos += s.turns;
        const bool in_air = !hero->player_floor && hero->vertical_speed <= 0 && !hero->gliding;
        const int end = 2 * anim_count(Q_CRASHL);
        // In the air the position is held at 8, which is frame 4, until a floor, a glide or an
        // upward speed releases it; the rest of the list then plays out at half speed.
        if (s.old <= 8 && pos > 7 && in_air) {
            pos = 8;
        } else if (pos >= end) {
            pos = end - 1;
            hero->anim_priority = 0;
        }
    }
    show(Q_CRASHL, pos / 2);
}

void slip(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    if (!s.same) {
        pos = 0;
        show(Q_SLIP, 0);
        return;
    }
    pos += 1;
    if (pos < anim_count(Q_SLIP)) {
        show(Q_SLIP, pos);
        return;
    }
    // The slide takes over from frame 0 with the priority unchanged. The slip itself moves one
    // frame per drawn frame, not by turns.
    hero->anim_state = ST_SLIDE;
    pos = 0;
    show(Q_SLIDE, 0);
}

void brake(const AnimStep& s) { hold_last(s, Q_BSLIDE, 1); }

void lower_rifle(const AnimStep& s) {
    Damp* hero = s.hero;
    if (!s.same) {
        SOUND_StopSample(sample(SAMPLE_BREATH));
        hero->anim_frame = 0;
        SOUND_PlayOnce(sample(SAMPLE_SNIPEROFF), 1);
        hero->camera_distance = 8.0f;
    } else {
        // The fade and the drop in priority wait for the second frame of the state; the first only
        // stops the breath, plays the sound and restores the camera.
        fade_palette_in(8, game_palette);
        hero->scope_faded = 0;
        hero->anim_priority = 0;
        hero->camera_distance = 8.0f;
        hero->anim_frame += s.turns;
    }
    hero->camera_height = 4.5f;
    hero->sprite_offset = -101;
    show(Q_STILL, 0);
}

void knocked_down(const AnimStep& s) {
    Damp* hero = s.hero;
    int& pos = hero->anim_frame;
    // The two lists are played as one. With 5 and 10 frames, positions 0 to 4 show Q_BANG, 5 to 14
    // show Q_BFLIP, and 14 is the last. The push from the hit is cancelled once the second list
    // begins.
    const int bang = anim_count(Q_BANG), last = bang + anim_count(Q_BFLIP) - 1;
    if (!s.same) {
        SOUND_StopSample(sample(SAMPLE_BREATH));
        pos = 0;
    } else {
        pos = s.old + s.turns;
        if (pos >= last) {
            pos = last;
            hero->anim_priority = 0;
        }
    }
    if (pos < bang) {
        show(Q_BANG, pos);
    } else {
        hero->knockback[0] = hero->knockback[1] = 0;
        show(Q_BFLIP, pos - bang);
    }
}

void take_off(AnimStep& s) {
    Damp* hero = s.hero;
    const int pos = step_anim_frame(Q_TAKEOF, 1, &s.old);
    // The stepper wraps to 0 at the end of the list, so a position below the old one means the
    // list has run through and the hero is off the ground.
    if (pos < s.old) {
        hero->anim_frame = 0;
        hero->anim_state = ST_FLOAT;
        hero->lifted_off = 1;
        show(Q_FLOATC, 0);
        return;
    }
    show(Q_TAKEOF, pos);
}

void dying(const AnimStep& s) {
    if (!s.same) SOUND_StopSample(sample(SAMPLE_BREATH));
    hold_last(s, Q_BANG, s.turns);
}

// The list each state draws from. The rules only ever add turns to the
// position, so one outside the reach of its list never comes back.
struct StateList {
    int32_t state;
    int anim;
};
// Used only to bound restored positions. A state given a rule in run_state_rule also needs a row
// here, or a restored game restarts its animation from the beginning.
const StateList STATE_LISTS[] = {
    {ST_STAND, Q_STILL},       {ST_IDLE, Q_IDLE},        {ST_LAND, Q_LAND},          {ST_SURF, Q_SURF},
    {ST_SHOOT, Q_SHOT},        {ST_SIDE, Q_SIDE},        {ST_TURN, Q_TRN45},         {ST_RUN, Q_RUN},
    {ST_RUN_FIRE, Q_RUNFIR},   {ST_FALL, Q_FALL},        {ST_CHUTE, Q_CHUTEC},       {ST_JUMP, Q_JUMP},
    {ST_RUN_JUMP, Q_RJMP},     {ST_HANG, Q_HANG},        {ST_SURF_JUMP, Q_SURFJ},    {ST_SNIPER_UP, Q_STILL},
    {ST_LOOK, Q_LOOKD},        {ST_THROW, Q_SPWEP},      {ST_CRASH, Q_CRASHL},       {ST_SLIP, Q_SLIP},
    {ST_SLIDE, Q_SLIDE},       {ST_SLIDE_PUSH, Q_FSLIDE}, {ST_SLIDE_BRAKE, Q_BSLIDE}, {ST_SNIPER_DOWN, Q_STILL},
    {ST_KNOCKED, Q_BANG},      {ST_TAKEOFF, Q_TAKEOF},   {ST_FLOAT, Q_FLOATC},       {ST_DYING, Q_BANG},
};

// The furthest position a state's rule reaches: twice its list for the
// half-speed ones (hang, crash); the parachute's loop runs its list there
// and back after 4 opening frames; the knock-down plays a second list.
int state_reach(const StateList& l) {
    const int count = anim_count(l.anim);
    // The limit is looser than the loop itself: with 5 frames it allows 14, while the swing stays
    // within 4 to 11.
    if (l.state == ST_CHUTE) return 2 * count + 4;
    if (l.state == ST_KNOCKED) return 2 * (count + anim_count(Q_BFLIP));
    return 2 * count;
}

void run_state_rule(AnimStep& s) {
    switch (s.hero->anim_state) {
    case ST_STAND: return once_through(s, Q_STILL, anim_count(Q_STILL) - 1);
    case ST_IDLE: return once_through(s, Q_IDLE, anim_count(Q_IDLE) - 1);
    case ST_LAND: return once_through(s, Q_LAND, anim_count(Q_LAND));
    case ST_SURF:
        s.hero->camera_height = 4.5f;
        return loop_short(s, Q_SURF);
    case ST_SHOOT: return loop_short(s, Q_SHOT);
    case ST_SIDE: return loop_short(s, Q_SIDE);
    case ST_TURN: return turn_on_spot(s);
    case ST_RUN: return run(s);
    case ST_RUN_FIRE: return run_firing(s);
    case ST_FALL: return fall(s);
    case ST_CHUTE: return parachute(s);
    case ST_JUMP: return jump(s, Q_JUMP, 10, 16, 0);
    case ST_RUN_JUMP: return jump(s, Q_RJMP, 7, 12, 4);
    case ST_HANG: return hang(s);
    case ST_SURF_JUMP: return surf_jump(s);
    case ST_SNIPER_UP: return raise_rifle(s);
    case ST_LOOK: return look(s);
    case ST_THROW: return throw_item(s);
    case ST_CRASH: return crash(s);
    case ST_SLIP: return slip(s);
    case ST_SLIDE: return loop_full(s, Q_SLIDE);
    case ST_SLIDE_PUSH: return loop_full(s, Q_FSLIDE);
    case ST_SLIDE_BRAKE: return brake(s);
    case ST_SNIPER_DOWN: return lower_rifle(s);
    case ST_KNOCKED: return knocked_down(s);
    case ST_TAKEOFF: return take_off(s);
    case ST_FLOAT: {
        const int pos = step_anim_frame(Q_FLOATC, 1, &s.old);
        return show(Q_FLOATC, pos);
    }
    case ST_DYING: return dying(s);
    default:
        log_debug_error("Unknown Damp Animation");
        s.hero->anim_priority = 0;  // the last frame stays up until a known state takes over
        return;
    }
}

// The flash's place from the hero's anchor, by state; false for states
// that show none.
bool muzzle_base(const Damp* hero, int* x, int* y) {
    switch (hero->anim_state) {
    case ST_SURF: *x = -42, *y = 12; return true;
    case ST_TURN: case ST_SIDE: case ST_JUMP: *x = 0, *y = 0; return true;
    case ST_FALL: *x = 40, *y = 6; return true;
    // The place is filled in either way, but the flash shows only while gliding, not as the canopy
    // opens or closes.
    case ST_CHUTE: *x = 20, *y = 0; return hero->gliding != 0;
    case ST_RUN_JUMP: *x = 0, *y = -10; return true;
    default: return false;
    }
}

void choose_muzzle_flash(const Damp* hero) {
    int bx, by;
    // Only odd values of the frame counter show a flash, which makes it flicker while the hero
    // fires.
    if (!hero->player_firing || !(hero->frame_counter & 1) || !muzzle_base(hero, &bx, &by)) return;
    // Adding 1 to 3 modulo 4 can never give the same picture twice running: after 2 comes 3, 0 or
    // 1.
    muzzle_selector = (muzzle_selector + random_below(3) + 1) % 4;
    muzzle_frame = anim_frame(Q_MUZZF, muzzle_selector);
    const int rx = random_below(5);
    const int ry = random_below(5);
    muzzle_x = bx + rx;
    muzzle_y = by + ry;
}

// The anchor and the offset are words a mid-level save brings back as any:
// their sum is taken whole, and an anchor far off the view is kept far off,
// short of the range where the hot-spot and muzzle sums would overflow.
int sprite_anchor(int64_t v) {
    constexpr int64_t FAR_OFF = int64_t(SCREEN_REACH);
    return int(v < -FAR_OFF ? -FAR_OFF : v > FAR_OFF ? FAR_OFF : v);
}

}  // namespace

void animate_hero() {
    Damp* hero = hero_record();
    // In a stereo view the hero is drawn twice per frame. The pass with a positive shift skips the
    // rules and reuses the chosen frames and flash, or the animation would run at double speed and
    // the eyes would differ.
    const bool second_eye = game_state.stereo_view && eye_pixel_shift > 0;
    if (!second_eye) {
        AnimStep s{hero, hero->anim_state == hero->drawn_state, hero->anim_frame, game_timer.turns};
        muzzle_frame = nullptr;
        run_state_rule(s);
        choose_muzzle_flash(hero);
        // Set after the rule, so a state the rule itself switched to counts as drawn and goes on
        // from the position the rule gave it.
        hero->drawn_state = hero->anim_state;
    }
    // The rules have run by now, so sounds, throws and state changes happen even in frames that
    // are not drawn.
    if (!draw_this_frame || !player_frame) return;
    // A held camera hides the hero, except in sniper mode before the scope reaches phase 2.
    if (camera_hold && !(hero->sniper_mode && hero->scope_phase < 2)) return;
    // The sum is widened to 64 bits before it is clamped; as a plain int, extreme restored values
    // could overflow.
    draw_rle_sprite_pair(sprite_anchor(hero->sprite_x), sprite_anchor(int64_t(hero->sprite_y) + hero->sprite_offset),
                         player_frame, muzzle_frame, muzzle_x, muzzle_y);
}

void bound_restored_anim(Damp* hero) {
    for (const StateList& l : STATE_LISTS) {
        if (l.state != hero->anim_state) continue;
        // Clearing drawn_state as well as the position makes the next frame count as the state's
        // first, so its entry steps run again. run_frame is left alone because its stepper checks
        // it on each use.
        if (hero->anim_frame < 0 || hero->anim_frame > state_reach(l)) {
            hero->anim_frame = 0;
            hero->drawn_state = 0;  // no state: the rule starts afresh
        }
        return;
    }
    // A state no rule knows checks no position; the first request may name
    // the drawn state, whose rule would go on from it.
    hero->anim_frame = 0;
    hero->drawn_state = 0;
}

void animate_player(ViewObject* o) {
    // Stored before the drawing below, so the depth already belongs to this frame when the sprite
    // goes out.
    hero_sprite_depth = o->depth;
    animate_hero();
    if (hero_record()->dev_boxes) {
        const Vector min{o->box[0], o->box[1], o->box[2]}, max{o->box[3], o->box[4], o->box[5]};
        draw_debug_box(&min, &max);
    }
}
