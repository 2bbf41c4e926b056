// Arena streaming and music, one step per level frame.
#include "main/level/arenastream.h"

#include <cstring>
#include <initializer_list>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/clock.h"
#include "main/app/colour.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/palette.h"
#include "main/app/display.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/viewbuf.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "main/render/clip.h"
#include "main/render/mesh.h"
#include "main/render/overlay.h"
#include "main/render/parts.h"
#include "share/loadmats.h"

// Brings an arena's geometry, materials, sounds, palette and music into memory in small steps, so
// that a frame carries a slice of the work. load_arena starts it: begin_overlay_switch drops what
// belonged to the old overlay owner and selects the new block, step_overlay_stream reads it,
// step_corridor_loading then swaps corridor models, and bind_overlay_arena finally unpacks the
// mesh and loads the aliens. Music runs beside this through request_arena_music, step_music_stream
// and start_arena_music, with update_music_fades moving the volumes. The progress flags and the
// owner live in the hero record, which the steps share. The last part derives the colour tables
// from the game palette whenever an arena's colours are installed.
uint32_t overlay_stream_total;
// Like overlay_stream_total, this is the amount left to read just after the selection, so it gives
// the full size against which the remainder can be measured.
uint32_t music_stream_total;

namespace {

// For these arenas the player's y decides which corridors are held, in addition to the
// connections. The digit is compared with name[6] of the corridor.
struct SpecialArena {
    const char* name;
    float y;            // the player's y beyond which the high digit holds
    char low, high;     // the corridors' seventh name character
};
// With MEAT_3 as owner, y = 4500 picks the corridors with '3' in seventh place; y = 4000 still
// picks '1', because the comparison is strict.
const SpecialArena SPECIAL_ARENAS[] = {{"MEAT_3", 4000.0f, '1', '3'}, {"MEAT_4", 7664.0f, '3', '4'}, {"MEAT_8", 18100.0f, '7', '8'}};

// The comparison is bounded by the eight bytes of the name field, which has no terminating NUL
// when the name fills it.
const SpecialArena* special_arena(const Arena* a) {
    if (!a) return nullptr;
    for (const SpecialArena& s : SPECIAL_ARENAS)
        if (strncmp(a->name, s.name, sizeof a->name) == 0) return &s;
    return nullptr;
}

bool is_corridor(const Arena* a) { return !(a->flags & ARENA_OVERLAY); }
// Tells by the model block whether a corridor is loaded, so the corridor steps need no record of
// their own and can search the table afresh on each call.
bool has_model(Arena* a) { return corridor_model_block(a, nullptr) != nullptr; }

// Relies on link_connections having replaced the file's 1000 + number by an arena index; before
// that the values would not match table positions.
bool joined(const Arena* owner, int32_t index) {
    const Hotspot* h = owner->hotspots;
    for (int32_t i = 0; i < owner->hotspot_count; i++)
        if (h[i].type == HOTSPOT_CONNECT && h[i].value == index) return true;
    return false;
}

// The current arena and the active secondary keep their geometry.
bool in_use(const Arena* a) {
    const Damp* hero = hero_record();
    if (a == hero->current_arena.get() || (a == hero->secondary_arena.get() && hero->secondary_active)) {
        log_debug_errorf("Corridor %.8s is in use and kept", a->name);
        return true;
    }
    return false;
}

// The arena's present table is passed in and the returned one stored, so this serves for mapping
// again after the overlay materials have changed.
void map_arena_materials(Arena* a) {
    if (a) a->face_materials = map_face_materials_quiet(a->face_name_count, a->face_names, a->face_materials);
}

void map_live_arena_materials() {
    Damp* hero = hero_record();
    map_arena_materials(hero->current_arena);
    map_arena_materials(hero->secondary_arena);
}

void load_arena_aliens(Arena* a) {
    for (Alien* al = a ? a->aliens.get() : nullptr; al; al = al->next)
        if (al->in_use) load_alien_resources(al);
}

// Aliens of the arenas next door that were on their way into this one.
void move_waiting_aliens(Arena* arena) {
    Damp* hero = hero_record();
    const Hotspot* h = arena->hotspots;
    for (int32_t i = 0; i < arena->hotspot_count; i++) {
        // A connection's value is used as a table index below, so one outside 0..arena_count - 1
        // is passed over.
        if (h[i].type != HOTSPOT_CONNECT || h[i].value < 0 || h[i].value >= arena_count) continue;
        Arena* b = &arena_table[h[i].value];
        // Aliens of an arena that is itself in use stay where they are.
        if (b == hero->current_arena.get() || (b == hero->secondary_arena.get() && hero->secondary_active)) continue;
        for (Alien* a = b->aliens; a;) {
            // The successor is read first, because change_alien_arena may take the alien out of
            // this list and change its next link.
            Alien* next = a->next;
            if (a->in_use && (a->flags[2] & 0x10) && (a->arena.get() == arena || a->door.other_arena.get() == arena)) {
                a->pending_arena = arena;
                change_alien_arena(a);
            }
            a = next;
        }
    }
}

// Steps 1-4 of load_arena.
void start_arena_load(Arena* arena) {
    Damp* hero = hero_record();
    // The special arena's corridors depend on the player's y, so loading any arena from there has
    // them chosen again, even if the overlay block itself does not change.
    if (hero->current_arena == hero->overlay_owner && special_arena(hero->overlay_owner)) hero->corridor_pending = 1;
    if (arena->flags & ARENA_OVERLAY)
        begin_overlay_switch();
    else
        bind_overlay_arena();
    // Music that was already requested for this arena is not streamed a second time.
    if ((arena->flags & ARENA_MUSIC) && arena != hero->music_arena.get()) request_arena_music(arena);
    if (!arena->face_materials)
        arena->face_materials = map_face_materials_quiet(arena->face_name_count, arena->face_names, nullptr);
}

// Playing samples are stopped before their memory goes, and the slots are cleared afterwards so
// that the next block registers its sounds into an empty list.
void free_overlay_sounds() {
    ref32<SoundSample>* list = hero_record()->overlay_sounds;
    for (int i = 0; i < DAMP_OVERLAY_SOUNDS; i++)
        if (list[i]) SOUND_StopSample(list[i]);
    free_sound_list(DAMP_OVERLAY_SOUNDS, list);
    for (int i = 0; i < DAMP_OVERLAY_SOUNDS; i++) list[i] = nullptr;
}

// The arena's geometry lay in the block about to be overwritten. It may
// still be current or the active secondary, so nothing of it is left to be
// drawn, traced or swept, and it is unpacked whole when it comes back. The
// face-material table and its names stay: the table is the arena's own and
// is mapped again at the bind.
void forget_arena_mesh(Arena* a) {
    // The null vertices matter beyond drawing: bind_overlay_arena takes them as the sign that the
    // mesh must be unpacked. The box is left alone, so compute_arena_bounds does not work it out
    // again.
    a->vertex_count = 0;
    a->triangle_count = 0;
    a->node_count = 0;
    a->vertices = nullptr;
    a->triangles = nullptr;
    a->nodes = nullptr;
    a->node_data = nullptr;
    a->palette = nullptr;
}

// Overlay types built from the block about to be overwritten lose their parts.
void forget_overlay_types() {
    if (!EnemyTypeTable) return;
    for (int i = 0; i < MAX_ENEMY_TYPES; i++) {
        EnemyType* t = &EnemyTypeTable[i];
        // A type without parts is skipped, and the pointer is cleared after the free, so a
        // repeated call does not free the same block twice.
        if (!t->is_overlay || !t->parts) continue;
        MemFree(t->parts.get(), "main\\traverse", 1343);
        t->parts = nullptr;
    }
}

// The level palette with the owner's colours from 64 on, for the texture
// store of the hardware programs.
void hand_texture_palette(const Arena* owner) {
    if (!level_palette || !owner->palette) return;
    uint8_t copy[768];
    memcpy(copy, level_palette, sizeof copy);
    int n = arena_colour_count();
    // Colour 64 starts at byte 192 of the 768. The colours outside the owner's range stay those of
    // the level palette, and the work is done on a copy so that level_palette is unchanged.
    memcpy(copy + 3 * 64, owner->palette.get(), size_t(n) * 3);
    set_texture_palette(copy, 3);
}

void free_corridor(Arena* c) {
    Damp* hero = hero_record();
    // An inactive secondary can be freed, since in_use protects it only while active. The hero
    // record must let go of it before the model disappears.
    if (c == hero->secondary_arena.get()) {
        hero->secondary_arena = nullptr;
        hero->secondary_active = 0;
    }
    free_corridor_model(c);
}

// The bind waits until the corridors are settled, and clearing corridor_pending ends both the
// per-frame steps and the loop in finish_arena_streaming.
void end_corridor_steps() {
    bind_overlay_arena();
    hero_record()->corridor_pending = 0;
}

// Does at most one free or one load per call. Corridors with the wrong digit go first, so their
// memory is available before another model is loaded. The digit is worked out anew each time, so
// it follows the player between steps.
void step_special_corridors(const SpecialArena& s) {
    char d = hero_record()->position.y > s.y ? s.high : s.low;
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* c = &arena_table[i];
        if (is_corridor(c) && has_model(c) && c->name[6] != d && !in_use(c)) {
            free_corridor(c);
            return;
        }
    }
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* c = &arena_table[i];
        if (is_corridor(c) && !has_model(c) && c->name[6] == d) {
            load_corridor_model(c);
            return;
        }
    }
    end_corridor_steps();
}

// The playing (or fading) pair loses a sample that is freed.
void forget_sample(SoundSample* s) {
    // Must follow the freeing of a music sample: otherwise start_arena_music or update_music_fades
    // would compare, stop or set the volume of a dead pointer.
    Damp* hero = hero_record();
    for (int k = 0; k < 2; k++) {
        if (hero->music[k].get() == s) hero->music[k] = nullptr;
        if (hero->fading_music[k].get() == s) {
            hero->fading_music[k] = nullptr;
            hero->fading_volume = 0;
        }
    }
}

// A slot that is empty or has no voice at the moment is skipped.
void set_pair_volume(const ref32<SoundSample>* pair, int volume) {
    for (int k = 0; k < 2; k++) {
        SoundVoice* v = pair[k] ? SOUND_FindVoice(pair[k]) : nullptr;
        if (v) SOUND_SetVolume(v, volume);
    }
}

// A counter may pass zero: 1 with 3 turns becomes -2 and then stays there, since only positive
// values are lowered.
void count_down(int32_t& counter, int turns) {
    if (counter > 0) counter -= turns;
}

}  // namespace

void load_arena(Arena* arena) {
    if (!arena) return;
    Damp* hero = hero_record();
    start_arena_load(arena);
    // If the music is still streaming, start_arena_music returns at once for this arena and
    // step_music_stream starts it when the last chunk is in.
    if (arena == hero->current_arena.get()) start_arena_music(arena);
    if (arena->palette) install_arena_palette(arena);
    move_waiting_aliens(arena);
}

// Loads an arena completely without entering it. begin_overlay_switch considers just the current
// and secondary arenas, so the arena is put into one of those places for the duration and both are
// restored afterwards. It remains the overlay owner.
void preload_arena(Arena* arena) {
    Damp* hero = hero_record();
    if (!arena || arena == hero->overlay_owner.get()) return;
    Arena* current = hero->current_arena;
    Arena* secondary = hero->secondary_arena;
    if (arena != current && arena != secondary) {
        if (!current)
            hero->current_arena = arena;
        else
            hero->secondary_arena = arena;
    }
    start_arena_load(arena);
    finish_arena_streaming();
    hero->current_arena = current;
    hero->secondary_arena = secondary;
}

// The order counts: the end of the overlay stream is what sets corridor_pending, so the corridor
// loop has to come second. That loop also tests the owner, because step_corridor_loading returns
// without clearing the flag when there is none and the loop would not end.
void finish_arena_streaming() {
    Damp* hero = hero_record();
    while (hero->overlay_streaming) step_overlay_stream();
    while (hero->corridor_pending && hero->overlay_owner) step_corridor_loading();
    while (hero->music_streaming) step_music_stream();
}

void begin_overlay_switch() {
    Damp* hero = hero_record();
    Arena* owner = hero->overlay_owner;
    Arena* x = nullptr;
    // The current arena comes first, so it wins if both are overlay arenas other than the owner.
    for (Arena* a : {hero->current_arena.get(), hero->secondary_arena.get()})
        if (!x && a && (a->flags & ARENA_OVERLAY) && a != owner) x = a;
    if (!x) {
        bind_overlay_arena();
        return;
    }
    // Materials, sounds, mesh and type parts of the old block are all released before
    // select_overlay, while the old owner is still known.
    free_overlay_materials();
    free_overlay_sounds();
    if (owner && owner != x) forget_arena_mesh(owner);
    forget_overlay_types();
    // The extra zero byte ends a name that fills all eight bytes.
    char name[sizeof x->name + 1] = {};
    memcpy(name, x->name, sizeof x->name);
    // An overlay arena without a block could never be entered.
    if (select_overlay(name) == 0) fatal_find_error(name);
    overlay_stream_total = overlay_bytes_left();
    hero->overlay_streaming = 1;
    hero->overlay_owner = x;
    // The first piece is read in this call, so a short block may already be complete on return.
    step_overlay_stream();
}

void step_overlay_stream() {
    Damp* hero = hero_record();
    if (!hero->overlay_streaming) return;
    // Stays non-zero while there is more to read; everything below runs once, in the step that
    // finds the stream finished.
    hero->overlay_streaming = stream_overlay();
    if (hero->overlay_streaming) return;
    Arena* owner = hero->overlay_owner;
    // The secondary was hidden while its block was on its way: nothing
    // takes the block, and the arena streams it again when it is loaded.
    if (!owner) return;
    uint32_t size;
    uint8_t* materials = overlay_materials(&size);
    char name[sizeof owner->name + 1] = {};
    memcpy(name, owner->name, sizeof owner->name);
    // The arena's colours reach the texture store before its materials are
    // parsed, so that their textures are made with them.
    owner->palette = overlay_palette(arena_colour_count());
    hand_texture_palette(owner);
    load_overlay_materials(materials, size, name);
    // The overlay materials were freed at the switch, so the tables of the arenas in use have to
    // be pointed at the new ones.
    map_live_arena_materials();
    // More than 16 sounds: logged and none registered; the block is bound
    // at once, its corridors left as they are.
    if (register_overlay_sounds(hero->overlay_sounds) < 0)
        bind_overlay_arena();
    else
        hero->corridor_pending = 1;
}

// One free or one load per call, then a return, which spreads the cost over frames. Corridors not
// joined to the owner are freed before joined ones are loaded. When a pass finds nothing left to
// do, the overlay is bound and the steps end.
void step_corridor_loading() {
    Damp* hero = hero_record();
    Arena* owner = hero->overlay_owner;
    if (!hero->corridor_pending || !owner) return;
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* c = &arena_table[i];
        if (is_corridor(c) && has_model(c) && !joined(owner, i) && !in_use(c)) {
            free_corridor_model(c);
            return;
        }
    }
    if (const SpecialArena* s = special_arena(owner)) {
        step_special_corridors(*s);
        return;
    }
    for (int32_t i = 0; i < arena_count; i++) {
        Arena* c = &arena_table[i];
        if (is_corridor(c) && !has_model(c) && joined(owner, i)) {
            load_corridor_model(c);
            return;
        }
    }
    end_corridor_steps();
}

// Can be called repeatedly: the mesh is unpacked only while the owner has no vertices, whereas
// materials, palette and alien resources are renewed each time. Without an owner it does nothing.
void bind_overlay_arena() {
    Damp* hero = hero_record();
    Arena* owner = hero->overlay_owner;
    if (!owner) return;
    MeshInfo mesh;
    if (!owner->vertices && unpack_overlay_mesh(&mesh)) {
        owner->palette = overlay_palette(arena_colour_count());
        // The mesh has to be set before compute_arena_bounds, which reads the vertices and returns
        // without them.
        set_arena_mesh(owner, mesh);
        apply_part_masks(owner, 1);
        compute_arena_bounds(owner);
    }
    map_live_arena_materials();
    if (owner->palette) install_arena_palette(owner);
    load_arena_aliens(hero->current_arena);
    load_arena_aliens(hero->secondary_arena);
}

void compute_arena_bounds(Arena* arena) {
    if (!arena->vertices) return;
    // Equal x limits mean an unset box. Once computed it is kept, so a later unpacking does not
    // move the script object again.
    Vector lo = arena->box_min, hi = arena->box_max;
    if (lo.x != hi.x) return;
    // Starting limits lie beyond the expected coordinates, so the first vertex replaces them.
    // Vertices with x = -10 and x = 30 give limits -10 and 30 and a centre of 10.
    float b[6] = {999999.0f, 999999.0f, 999999.0f, -999999.0f, -999999.0f, -999999.0f};
    const Vector* v = arena->vertices;
    for (int32_t i = 0; i < arena->vertex_count; i++) {
        Vector p = v[i];
        const float c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; k++) {
            if (c[k] < b[k]) b[k] = c[k];
            if (c[k] > b[3 + k]) b[3 + k] = c[k];
        }
    }
    arena->box_min = Vector{b[0], b[1], b[2]};
    arena->box_max = Vector{b[3], b[4], b[5]};
    arena->script_alien.position = Vector{(b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2};
}

// Keeps the count within 0..ARENA_OWN_COLOURS; the palette copies take their length from it and
// would otherwise run past their buffers on a bad value.
int arena_colour_count() {
    const int32_t n = hero_record()->level_colour_count;
    return n < 0 ? 0 : n > ARENA_OWN_COLOURS ? ARENA_OWN_COLOURS : n;
}

// The arena must have a palette; the callers test it. game_palette is written first because the
// colour ramps are blended from it, and the scope colours are redone last, on top of the new
// ramps.
void install_arena_palette(Arena* arena) {
    Damp* hero = hero_record();
    int n = arena_colour_count();
    memcpy(game_palette + 3 * 64, arena->palette.get(), size_t(n) * 3);
    set_palette_range(64, n, game_palette + 3 * 64);
    build_level_colour_ramps();
    if (hero->scope_phase == 2 || hero->scope_phase == 3) scope_colours();
}

void request_arena_music(Arena* arena) {
    Damp* hero = hero_record();
    char name[sizeof arena->name + 1] = {};
    memcpy(name, arena->name, sizeof arena->name);
    char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
    get_arena_sounds(name, first, second);
    // An arena without sounds loses its music flag, so it is not asked again. The return comes
    // before any sample is freed, so the music already loaded stays.
    if (!first[0] && !second[0]) {
        arena->flags &= ~ARENA_MUSIC;
        return;
    }
    for (int slot : {SAMPLE_ARENA_MUSIC1, SAMPLE_ARENA_MUSIC2}) {
        SoundSample* s = LevelSamples[slot];
        if (!s) continue;
        SOUND_StopSample(s);
        SOUND_Free(s);
        forget_sample(s);
        LevelSamples[slot] = nullptr;
    }
    // The names are kept because the samples can be looked up only after streaming, in
    // start_arena_music.
    memcpy(hero->music_names[0], first, SCRIPT_MUSIC_NAME);
    memcpy(hero->music_names[1], second, SCRIPT_MUSIC_NAME);
    select_stream_pair(first, second);
    hero->music_arena = arena;
    hero->music_streaming = 1;
    music_stream_total = get_stream_remaining();
}

void step_music_stream() {
    Damp* hero = hero_record();
    if (!hero->music_streaming) return;
    hero->music_streaming = stream_next_chunk();
    // The player may have moved on while the music was read, so it starts only if its arena is
    // still the current one.
    if (!hero->music_streaming && hero->music_arena == hero->current_arena) start_arena_music(hero->music_arena);
}

// Chooses the arena's own pair if it was the last one requested, else the corridor pair, and
// cross-fades slot by slot. It only sets up the pairs and volumes; update_music_fades carries out
// the fade.
void start_arena_music(Arena* arena) {
    Damp* hero = hero_record();
    // Both volumes are saved before the loop, since a pair shares one volume and the first slot's
    // change would otherwise mislead the second.
    int32_t playing_volume = hero->music_volume, fading_volume = hero->fading_volume;
    SoundSample* fresh[2];
    if (arena == hero->music_arena.get()) {
        if (hero->music_streaming) return;
        for (int k = 0; k < 2; k++) {
            char name[SCRIPT_MUSIC_NAME];
            memcpy(name, hero->music_names[k], sizeof name);
            name[SCRIPT_MUSIC_NAME - 1] = 0;
            LevelSamples[SAMPLE_ARENA_MUSIC1 + k] = name[0] ? SOUND_Find(name) : nullptr;
        }
        fresh[0] = LevelSamples[SAMPLE_ARENA_MUSIC2];
        fresh[1] = LevelSamples[SAMPLE_ARENA_MUSIC1];
    } else {
        fresh[0] = LevelSamples[SAMPLE_CORRIDOR_MUSIC1];
        fresh[1] = LevelSamples[SAMPLE_CORRIDOR_MUSIC2];
    }
    for (int k = 0; k < 2; k++) {
        SoundSample* s = fresh[k];
        SoundSample* p = hero->music[k];
        SoundSample* f = hero->fading_music[k];
        if (s == p) continue;
        // The wanted sample is still fading out, so the roles and volumes are exchanged instead of
        // restarting it. With music at 32767 and the fading pair at 8000, it climbs again from
        // 8000 while the other falls from 32767.
        if (s && s == f) {
            hero->fading_music[k] = p;
            hero->music[k] = s;
            hero->fading_volume = playing_volume;
            hero->music_volume = fading_volume;
            continue;
        }
        // There is room for one fading sample per slot, so an older one is cut off before the
        // playing one takes its place.
        if (f) SOUND_StopSample(f);
        hero->fading_music[k] = p;
        hero->fading_volume = playing_volume;
        hero->music[k] = s;
        hero->music_volume = 0;
        if (s) SOUND_PlayOnce(s, 0);
    }
}

// Raises the playing pair by 128 and lowers the fading pair by 256 per call. From silence full
// volume takes 256 calls, while a fade from 32767 goes below zero on the 128th and the samples are
// stopped.
void update_music_fades() {
    Damp* hero = hero_record();
    if ((hero->music[0] || hero->music[1]) && hero->music_volume != 32767) {
        // Wide: a save can bring the volume back at the word's limit.
        const int64_t v = int64_t(hero->music_volume) + 128;
        hero->music_volume = v > 32767 ? 32767 : int32_t(v);
        set_pair_volume(hero->music, hero->music_volume);
    }
    if (hero->fading_music[0] || hero->fading_music[1]) {
        // Held at the word's bottom, so a restored volume there still ends the fade.
        hero->fading_volume = clamp_i32(int64_t(hero->fading_volume) - 256);
        if (hero->fading_volume < 0) {
            for (int k = 0; k < 2; k++) {
                if (hero->fading_music[k]) SOUND_StopSample(hero->fading_music[k]);
                hero->fading_music[k] = nullptr;
            }
        } else {
            set_pair_volume(hero->fading_music, hero->fading_volume);
        }
    }
    int32_t alert = hero->alert_counter, removed = hero->remove_countdown;
    count_down(alert, game_timer.turns);
    count_down(removed, game_timer.turns);
    hero->alert_counter = alert;
    hero->remove_countdown = removed;
}

// ---- the level colour tables (level_colour_tables of level memory) ----

namespace {

ColourTree level_colour_tree;

// The tables blend the game palette, not the display's: at scope entry the
// display has just been faded to black.
void build_level_colour_tree() {
    uint8_t bgr[PALETTE_ENTRIES][4] = {};
    // Turns the RGB triples round to blue, green, red with a fourth byte left zero: colour 64 is
    // read from bytes 194, 193 and 192.
    for (int i = 0; i < PALETTE_ENTRIES; i++)
        for (int c = 0; c < 3; c++) bgr[i][c] = game_palette[3 * i + 2 - c];
    build_colour_tree(&level_colour_tree, &bgr[0][0]);
}

}  // namespace

// Does nothing until level memory holds the tables. The tree must be rebuilt first, because each
// 256-byte table is made by searching the present palette; the fourth value of a ramp is its blend
// weight.
void build_level_colour_ramps() {
    if (!level_colour_tables) return;
    build_level_colour_tree();
    for (int i = 0; i < LEVEL_RAMPS; i++)
        make_remap_table(&level_colour_tree, level_ramps[i], level_ramps[i][3], level_colour_tables + 256 * i);
    set_level_tints();
}

void build_scope_tables() {
    if (!level_colour_tables) return;
    static const uint8_t red[3] = {0, 0, 200};  // blue, green, red
    static const int weights[4] = {64, 96, 128, 196};
    build_level_colour_tree();
    // Fills tables 4 to 7, bytes 1024 to 2047, with the same red at rising weights.
    for (int i = 0; i < 4; i++)
        make_remap_table(&level_colour_tree, red, weights[i], level_colour_tables + 256 * (4 + i));
}
