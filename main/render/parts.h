// Arena parts: every triangle of one numbered part (a door, a window, a
// panel, a breakable or flashing piece) changed at once: hidden or shown,
// solid or not, recoloured; hits registered on parts 1..16 (damage, a flash,
// the part script); and parts shattered into flying triangle shards.
#pragma once
#include <cstdint>

struct Arena;
struct Triangle;
struct Vector;

// set_part_flags types
constexpr int PART_HIDE_AND_PASS = 0;  // hidden and not solid
constexpr int PART_HIDE = 2;
constexpr int PART_SHOW = 3;
constexpr int PART_PASS = 4;           // not solid
constexpr int PART_SOLID = 5;
// any other type: shown and solid

// Arena part hit flags (per part 1..16)
constexpr uint8_t PART_HIT_FLASH = 0x80;
constexpr uint8_t PART_HIT_FORCED = 0x40;
constexpr uint8_t PART_HIT_RESULT = 0x20;

// hit_model_part's result bits.
constexpr int PART_HIT_SCRIPT_RAN = 1;  // the part script ran
constexpr int PART_HIT_BOUNCE = 2;      // the part's hit flag 0x20 (grenades bounce softly)
// Hit kinds of the movers.
constexpr uint32_t PART_KIND_HERO = 8;
constexpr uint32_t PART_KIND_ALIEN = 16;

// Part ids outside 1..255 change nothing.
void set_part_flags(int part, int type, int triangle_count, Triangle* triangles);
// A non-negative code must index the arena's face-material table; one that
// does not is refused and the part keeps its colours.
void set_part_color(int part, int code, Arena* arena);
// initial (a mesh was just bound): triangles flagged to be hidden at binding
// become hidden and not solid, then the arena's hidden and non-solid part
// masks are applied. Otherwise (every level frame) the parts shown for one
// frame after a hit are hidden again.
void apply_part_masks(Arena* arena, int initial);
// Registers a hit on the part of triangle `hit`: PART_HIT_SCRIPT_RAN when
// the part script ran, PART_HIT_BOUNCE from the part's flag 0x20.
int hit_model_part(Arena* arena, const Triangle* hit, int damage, uint32_t kinds, int script_arg,
                   const Vector* hit_point, const Vector* new_position, const Vector* old_position);
// Breaks the part's triangles into shards no larger than `size`, flying at
// `speed` along the direction of the last hit (radially from its point when
// that had none), for `life` seconds.
void shatter_part(int part, float life, float size, Arena* arena, float speed);
// The point and direction the next shatter_part starts from, in place of
// those of the last part hit (a direction of 0 flies radially).
void set_shatter_source(const Vector* point, const Vector* direction);
