// Script blobs from arbitrary bytes: the load check either refuses them or
// every directory walk stays inside; the interpreter runs a few calls of
// aliens from several starting points, in a furnished room with effect
// objects and fans to make, without reading
// outside the blob, then the special steps (doors, swings, pick-ups, thrown
// items, falling bombs) of the aliens they left. An
// input whose first byte is odd is taken as patches (u16 offset, u8 value)
// to the first sample level's script file, so that damage inside real
// command streams is tried early.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/update.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/memblock.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/chunks.h"
#include "main/render/fans.h"
#include "main/render/mesh.h"
#include "platform/space.h"
#include "share/setupob.h"
#include "tests/main/render/effect_textures.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/room.h"

namespace {

// A command that looks up a directory of a blob the load would refuse (the
// set-up of an explosion looks for its entry script) stops with the data
// error: the answer the program gives such data.
jmp_buf stopped;
void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

Bytes input_bytes(const uint8_t* data, size_t size) {
    if (!size || !(data[0] & 1)) return Bytes(data, data + size);
    static const Bytes sample = cmi_image("LEVEL1.CMI", sample_level_script(1));
    Bytes b = sample;
    for (size_t i = 1; i + 3 <= size; i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
    return b;
}

// A room with a pillar and a ramp in the first arena (for the sight tests
// and the probes), hiding and numbered points, a sniper projectile in
// flight, the hero's possessions and a type with two parts.
void furnish(Arena* arenas) {
    static MeshInfo mesh;
    static Hotspot* spots = nullptr;
    static ModelPart* parts = nullptr;
    if (!spots) {
        Room r;
        room_box(r, {0, 0, 0}, {400, 200, 100}, {{-10}});
        room_block(r, {150, 0, 0}, {160, 100, 100}, {-20}, {-21});
        room_ramp(r, {300, 120, 0}, {386.6f, 200, 50}, 0, {-24}, {-25});
        Bytes b = mesh_block(build_room_mesh(r));
        uint8_t* block = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(block, b.data(), b.size());
        unpack_mesh(block, uint32_t(b.size()), "room", &mesh);
        spots = static_cast<Hotspot*>(space_calloc(6 * sizeof(Hotspot)));
        parts = static_cast<ModelPart*>(space_calloc(2 * sizeof(ModelPart)));
        memcpy(parts[0].name, "XG1_BODY", 9);
        memcpy(parts[1].name, "XG1_HEAD", 9);
        if (!bullets) bullets = static_cast<Bullet*>(space_calloc(MAX_BULLETS * sizeof(Bullet)));
    }
    set_arena_mesh(&arenas[0], mesh);
    const Vector points[6] = {{240, 50, 0}, {200, 50, 0}, {120, 100, 0}, {60, 30, 0}, {250, 150, 0}, {330, 40, 0}};
    for (int i = 0; i < 6; i++) {
        spots[i] = Hotspot{};
        spots[i].type = i < 3 ? HOTSPOT_POINT : HOTSPOT_NUMBERED;
        spots[i].value = i;
        spots[i].position = points[i];
    }
    arenas[0].hotspots = spots;
    arenas[0].hotspot_count = 6;
    const float body[6] = {-1, -1, 0, 1, 1, 3}, head[6] = {-0.5f, -0.5f, 3, 0.5f, 0.5f, 4};
    memcpy(parts[0].world_box, body, sizeof body);
    memcpy(parts[1].world_box, head, sizeof head);
    EnemyTypeTable[0].parts = parts;
    EnemyTypeTable[0].part_count = 2;
    memset(static_cast<void*>(bullets), 0, MAX_BULLETS * sizeof(Bullet));
    bullets[1].state = BULLET_FLYING;
    bullets[1].flight_kind = 2;
    bullets[1].position = Vector{100, 100, 5};
    PlayerStats* stats = player_stats_record();
    memset(static_cast<void*>(stats), 0, sizeof *stats);
    stats->health = 100;
    stats->item_count = 2;
    stats->items[0].code = 4;
    stats->items[0].count = 2;
    stats->ammo[1] = 5;
}

// The effect-object pool with its textures and the fan pool, in level
// memory as a level has them: made once, emptied for each input, so that the
// effect and fan commands reach what they make.
void effects(Arena* arenas) {
    static bool made = false;
    if (!made) {
        if (!memblock.base) {
            memblock.units = 2048;
            init_memblock();
        }
        load_effect_pool();
        made = true;
    }
    for (int i = 0; i < 2; i++) {
        Chunk* head = arena_chunks(&arenas[i]);
        while (head->next.get() != head) free_chunk(head->next);
        arenas[i].fans = nullptr;
    }
    init_fans();
    game_state.content_switch = 1;
}

Arena* world() {
    static Arena* arenas = nullptr;
    if (!arenas) {
        arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
        memcpy(arenas[0].name, "ROOM1", 5);
        memcpy(arenas[1].name, "ROOM2", 5);
        init_chunk_list(&arenas[0]);
        init_chunk_list(&arenas[1]);
    }
    arena_table = arenas;
    arena_count = 2;
    for (int i = 0; i < 2; i++) arenas[i].aliens = nullptr;
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    hero->current_arena = &arenas[0];
    hero->secondary_arena = &arenas[1];
    hero->secondary_active = 1;
    hero->position = Vector{100, 150, 0};
    hero->prev_position = Vector{99, 150, 0};
    const float box[6] = {99, 149, 0, 101, 151, 5};
    memcpy(hero->box, box, sizeof box);
    return arenas;
}

// The alien becomes a special kind by its number, the thrown kind from the
// data; the door's and the items' animations lie anywhere in the blob (the
// steps check every record they start).
void make_special(Alien* a, uint32_t k, uint8_t byte) {
    Damp* hero = hero_record();
    uint8_t* somewhere = ScriptBlob + uint64_t(script_blob_size) * byte / 256;
    LevelSprites& ls = level_sprites;
    ls.idle_anim = ls.run_anim = ls.inter_anim = ls.thumper_anim = ls.dummy_move_anim = ls.nuke_anim = somewhere;
    switch (k) {
    case 0:
        // It never opens (this world has no level to show another arena
        // from): it closes from whatever state the data gives it.
        a->flag_word |= ALIEN_DOOR;
        a->door.other_arena = a->arena;
        a->door.open_radius = 0.0f;
        a->door.open_anim = somewhere;
        a->door.link_flags = byte;
        break;
    case 1:
        a->flag_word |= ALIEN_SWINGS;
        a->swing.rope_length = byte;
        a->swing.swing_gain = 0.5f;
        a->pitch = float(byte);
        break;
    case 2: a->flag_word |= ALIEN_PICKUP | ALIEN_FALLS; a->velocity.z = -float(byte); break;
    case 3:
    case 4:
    case 5:
        a->flag_word |= 0x818a6 | (byte & 1 ? 0x4000 : 0);
        a->thrown.item_kind = byte == 0xFF ? 128 : byte == 0xFE ? 129 : byte % 10;
        a->thrown.countdown = byte & 0x1F;
        break;
    case 6:
        a->flag_word |= ALIEN_FALLING_BOMB;
        a->bomb.fall_target = &hero->position;
        a->bomb.fuse = 0.1f;
        break;
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b = input_bytes(data, size);
    if (b.empty()) return 0;
    static uint8_t* blob = nullptr;
    if (blob) space_free(blob);
    blob = static_cast<uint8_t*>(space_calloc(b.size()));
    memcpy(blob, b.data(), b.size());
    ScriptBlob = blob;
    script_blob_size = uint32_t(b.size());
    if (check_script_blob(blob, script_blob_size)) {
        find_script_entry(1, "HALL$GUARD_1");
        find_script_entry(3, "HALL$GUARD");
        find_arena_script("HALL");
        char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
        get_arena_sounds("C", first, second);
    }
    Arena* arenas = world();
    reset_alien_pool();
    reset_script_scratch();
    memcpy(EnemyTypeTable[0].name, "XT", 3);
    furnish(arenas);
    effects(arenas);
    game_timer.seconds = 0.13333334f;
    fatal_exit_hook = catch_stop;
    if (setjmp(stopped)) return 0;
    // Starting points spread over the blob; a few calls each.
    for (uint32_t k = 0; k < 8; k++) {
        Alien* a = alloc_alien(&arenas[k & 1]);
        a->type = &EnemyTypeTable[0];
        a->position = Vector{float(40 * k + 20), 60.0f + 10 * float(k), 0};
        a->heading = float(45 * k);
        a->gravity = 50;
        a->script_pos = blob + uint64_t(script_blob_size) * k / 8;
        for (int call = 0; call < 4 && a->script_pos; call++) run_alien_script(a);
        if (a->in_use) make_special(a, k, blob[uint64_t(script_blob_size) * k / 8]);
    }
    // The special steps (doors, swings, pick-ups, thrown items, falling
    // bombs) over what the scripts left, with their animations and paths.
    for (int frame = 0; frame < 3; frame++) {
        update_arena_aliens(&arenas[0]);
        reap_dead_aliens(&arenas[0]);
        update_arena_aliens(&arenas[1]);
        reap_dead_aliens(&arenas[1]);
    }
    return 0;
}
