// The sample level set: the six level folders "TRAVERSE\LEVEL1".."6" (level
// data, script, overlay archive, slot sound set, level sound archive; the
// material lists are written with the other material lists), the named
// level samples "TRAVERSE\TRAVERSE.SNI" and the level sprite bundle
// "TRAVERSE\TRAVSPRT.BNI".
//
// Each level is two rooms (overlay arenas "HALL" and "YARD") joined by the
// corridor "CPASS"; even levels add the corridor "CBACK" behind the yard.
// The hero starts in the hall facing its doorway: walking ahead (+x) he
// crosses the show trigger of the corridor, then the connection into it.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bni.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/soundset.h"

constexpr int SAMPLE_LEVELS = 6;

// Arena indexes of the sample levels' arena tables.
enum SampleArena { SAMPLE_HALL, SAMPLE_CPASS, SAMPLE_YARD, SAMPLE_CBACK };

// The hero's course in the hall, west of the start along y 250..350: a
// ledge (x SAMPLE_LEDGE_X0..X1) SAMPLE_LEDGE_TOP high, above a standing jump
// and within reach of a hanging hero's 4.6; from its top a slippery ramp
// rising west to a platform (x SAMPLE_DROP_X0..SAMPLE_RAMP_X0)
// SAMPLE_DROP_TOP high, whose west edge drops into a hard landing; beyond it
// a hole in the floor (x SAMPLE_PIT_X0..X1) into nothing, to fall past the
// kill height.
constexpr float SAMPLE_COURSE_Y0 = 250, SAMPLE_COURSE_Y1 = 350;
constexpr float SAMPLE_LEDGE_X0 = 560, SAMPLE_LEDGE_X1 = 600, SAMPLE_LEDGE_TOP = 15;
constexpr float SAMPLE_RAMP_X0 = 300, SAMPLE_DROP_X0 = 200, SAMPLE_DROP_TOP = 90;
constexpr float SAMPLE_PIT_X0 = 20, SAMPLE_PIT_X1 = 80;

// The arenas of level n (1..6), in table order.
std::vector<std::string> sample_level_arenas(int level);
// The rooms, corridors and their geometry.
Room sample_level_room(int level, int arena);
DtiLevel sample_level_data(int level);
CmiFile sample_level_script(int level);
std::vector<MtoBlock> sample_level_overlays(int level);
std::vector<SoundSetItem> sample_level_slot_sounds(int level);
std::vector<SoundSetItem> sample_level_archive(int level);
// The model of the pick-ups and inventory items: one unnamed part (the
// short form), 2 wide and 1 high, in the colour code.
ObjectDesc sample_item_model(int16_t code);
// The samples LevelSamples finds by name, as tones.
std::vector<SoundSetItem> sample_level_samples();
std::vector<BniItem> sample_level_sprites();

// The hero's animation lists (the 23 Q_ lists of the sprite bundle, the 6
// slide and snowboard lists as data items of the slot sound set): a figure
// per frame with a marker band in reserved system colours at rows
// HERO_MARK_TOP.. of the sprite (its hot spot at the top centre): a cell of
// HERO_MARK_START, then the list's index in the binding order and the frame
// as 5 bits each, high bit first, in cells of HERO_MARK_ONE and
// HERO_MARK_ZERO.
constexpr int HERO_SPRITE_WIDTH = 40, HERO_SPRITE_HEIGHT = 104;
constexpr int HERO_MARK_TOP = 1, HERO_MARK_CELL = 3, HERO_MARK_WIDTH = 11 * HERO_MARK_CELL;
constexpr uint8_t HERO_MARK_START = 60, HERO_MARK_ONE = 61, HERO_MARK_ZERO = 62;
// A hero list's frame list bytes (count, offsets, sprites), empty for
// another name; its frame count, 0 for another name.
Bytes sample_hero_list(const char* name);
int sample_hero_list_frames(const char* name);

bool write_sample_levels(const std::string& dir);
