// Game mode 3, level play: entering a level, its per-frame step and leaving.
#pragma once
#include <cstdint>

// enter_level's flags.
constexpr int ENTER_FADE = 1;        // fade to black before clearing the screen
constexpr int ENTER_FROM_SAVE = 2;   // a mid-level save is restored right after

// The view's place on the screen with no shake.
constexpr int SHAKE_CENTRE_X = 20;
constexpr int SHAKE_CENTRE_Y = 60;
// A slide cut short by a connection crossing counts up from here.
constexpr int32_t SLIDE_ENDING = -15;

// flags: ENTER_*. Load failures are fatal inside the load.
void enter_level(int flags);
// One frame; the level's end is reported through level_finished.
void run_level_frame();
// Its two halves: the step and its drawing (false when the frame ends
// there: the scripted camera ran, or the hero left the level), then the
// sound, the present, the frame wait, the release of arenas no longer live
// and the level's end.
bool run_level_step();
void finish_level_frame();
// Safe from any state of the level, and when no level was entered.
void leave_level();

struct Arena;

// Removes every alien of every arena and frees their effect objects; the
// deferred wreck clones and the enemy types' part and material data are
// freed. reap 1 also returns the records to the pool.
void remove_all_aliens(int reap);
// Tables 0-3 of level_colour_tables: the four level ramps over the palette
// now shown (the colour tree is built from it first).
void build_level_colour_ramps();
// Tables 4-7: the sniper scope's blends toward red.
void build_scope_tables();
// The arena's face-material table, when it has one, freed.
void free_arena_face_materials(Arena* arena);

// The two arenas a frame updates and draws (b first, a the camera's): while
// an overlay block streams, the current alone; with the eye in the
// secondary, the secondary and the current; else the current and the
// secondary (which may be inactive).
void choose_frame_arenas(Arena** a, Arena** b);

// The level frame's profiler slots; their counters are valid from level
// entry on (the frame registers them again after drawing the bars).
struct LevelProfile {
    uint32_t* bg;
    uint32_t* clip;
    uint32_t* draw;
    uint32_t* copy;
    uint32_t* sync;
    uint32_t* alien;
    uint32_t clip_start;   // cycle counter when the CLIP time began
};
extern LevelProfile level_profile;

// ---- program variants, bound at link time (game_soft's forms in soft/) ----
// The hardware programs build and free their effect, view, explosion and
// background textures here; game_soft has nothing to do.
void enter_level_display();
void leave_level_display();
// Scope entry: the palette goes out (game_soft fades it once), and the
// scope's colours are made (game_soft: build_scope_tables).
void scope_fade_out();
void scope_colours();
// The level's four colour ramps as the hardware programs' tints
// (translucent_colours 0..3, each the ramp's colour with its weight as
// alpha), made with the ramps' tables; game_soft has only the tables.
void set_level_tints();
