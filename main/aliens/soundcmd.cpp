// Sound commands: a sound played at the alien, at one of its reference
// points, at a point of its frame or at a fixed point, flat or positional;
// and the alien's running sound.
#include "main/aliens/actions.h"
#include "main/aliens/alien.h"
#include "main/aliens/script.h"
#include "main/app/debuglog.h"
#include "main/app/sound.h"

namespace {

constexpr uint32_t SOUND_BASE_MODE = 0x0000E;
constexpr int SOUND_VOLUME = 0x7FFF;
constexpr int SOUND_LAST_FACTOR = 50;

// The low two bits hold a PlayAction number; the rest are separate flags. For example, 0x25 is a
// restart (1), owned (0x04), at a reference point (0x20).
enum PlayBits : uint32_t {
    PLAY_ACTION = 0x03, PLAY_OWNED = 0x04, PLAY_FRAME_POINT = 0x10, PLAY_REF_POINT = 0x20, PLAY_FIXED = 0x40,
    PLAY_FLAT = 0x80,
};
enum PlayAction { PLAY = 0, PLAY_RESTART = 1, PLAY_UNLESS_PLAYING = 2, PLAY_STOP = 3 };

}  // namespace

int op_play_sound(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const uint32_t f = c.op[0].u;
    uint32_t mode = SOUND_BASE_MODE;
    float copied[3];
    // The followed point and the frame stay inside the packed record, at
    // any alignment: the sound manager copies their bytes out when it reads
    // them.
    const void* followed;
    // Counts the operands used so far, as each kind of place takes a different number: three for a
    // frame or fixed point, one for a reference point, none for the alien itself.
    int next = 1;
    // If several place bits are set, the first match in this order wins: frame point, reference
    // point, fixed point.
    if (f & PLAY_FRAME_POINT) {
        for (int k = 0; k < 3; k++) copied[k] = c.op[next++].f;
        mode |= SND_ATTACHED;
        followed = &a->position;
    } else if (f & PLAY_REF_POINT) {
        const uint32_t i = c.op[next++].u;
        if (i >= MAX_REF_POINTS) {
            // Only eight reference points: nothing to play at.
            log_debug_errorf("%s #%d sound at reference point %u", call_type_name(call), a->instance_id, unsigned(i));
            return STEP_CONTINUE;
        }
        const Vector r = a->ref_points[i];
        copied[0] = r.x, copied[1] = r.y, copied[2] = r.z;
        mode |= SND_POINT;
        followed = &a->ref_points[i];
    } else if (f & PLAY_FIXED) {
        for (int k = 0; k < 3; k++) copied[k] = c.op[next++].f;
        mode |= SND_FIXED;
        followed = nullptr;
    } else {
        const Vector p = a->position;
        copied[0] = p.x, copied[1] = p.y, copied[2] = p.z;
        // Without its own place bits, an owned sound goes as a point, any other as a fixed place
        // at the alien's present position.
        mode |= f & PLAY_OWNED ? SND_POINT : SND_FIXED;
        followed = &a->position;
    }
    // The name follows the place operands: it is operand 4 after three coordinates, 2 after a
    // reference point and 1 otherwise.
    const char* name = c.op[next].name;
    ref32<SoundVoice>* owner = nullptr;
    if (f & PLAY_OWNED) {
        // An owned sound is given the alien's voice field, the same one op_set_loop_sound stops
        // and clears, and its name becomes the loop sound.
        owner = &a->voice;
        a->loop_sound = blob_name(name);
    }
    SoundSample* s = SOUND_Find(name);
    if (!s) log_debug_errorf("%s #%d sfx not found: %s", call_type_name(call), a->instance_id, name);
    const int action = int(f & PLAY_ACTION);
    // Flat sounds use neither the place nor the frame, so they are handled before the positional
    // calls.
    if (f & PLAY_FLAT) {
        if (action == PLAY) SOUND_PlayFlat(s);
        if (action == PLAY_RESTART || action == PLAY_UNLESS_PLAYING) SOUND_PlayOnce(s, action == PLAY_RESTART);
        return STEP_CONTINUE;
    }
    const void* frame = &a->world_matrix;
    switch (action) {
    case PLAY: SOUND_Play(owner, s, mode, copied, followed, frame, SOUND_VOLUME, 1.0f, SOUND_LAST_FACTOR); break;
    case PLAY_RESTART:
        SOUND_Restart(owner, s, mode, copied, followed, frame, SOUND_VOLUME, 1.0f, SOUND_LAST_FACTOR);
        break;
    case PLAY_UNLESS_PLAYING:
        // The search is by sample alone, so a voice started for another alien also keeps this one
        // from starting.
        if (!SOUND_FindVoice(s))
            SOUND_Restart(owner, s, mode, copied, followed, frame, SOUND_VOLUME, 1.0f, SOUND_LAST_FACTOR);
        break;
    // The two-bit mask leaves only PLAY_STOP for this case. It stops by sample, not by this
    // alien's voice.
    default: SOUND_StopSample(s); break;
    }
    return STEP_CONTINUE;
}

int op_set_loop_sound(ScriptCall& call, ScriptCommand& c) {
    Alien* a = call.alien;
    const char* name = c.op[0].name;
    a->loop_sound = blob_name(name);
    // The old voice is stopped before the name is tested, so an empty name serves to silence the
    // alien. The field is cleared so that it does not keep naming a stopped voice.
    if (a->voice) {
        SOUND_StopVoice(a->voice);
        a->voice = nullptr;
    }
    if (!name[0]) return STEP_CONTINUE;
    const Vector p = a->position;
    const float copied[3] = {p.x, p.y, p.z};
    SOUND_Play(&a->voice, SOUND_Find(name), SOUND_BASE_MODE | SND_POINT, copied, &a->position, nullptr,
               SOUND_VOLUME, 1.0f, SOUND_LAST_FACTOR);
    return STEP_CONTINUE;
}
