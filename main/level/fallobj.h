// The free fall's objects: one list of alien-pool records, updated and drawn
// by the fall's own code (the script interpreter never sees them). The hero
// is the head and every later object is linked in behind him.
#pragma once
#include <cstdint>

struct Alien;
struct EnemyType;
struct Matrix;
struct ScaledSprite;
struct ScreenVertex;
struct Vector;

enum FallObjectKind : uint16_t {
    FALL_HERO = 0,
    FALL_MISSILE = 1,
    FALL_EXPLOSION = 2,
    FALL_RADAR = 3,
    FALL_PICKUP = 4,
    FALL_BONES = 5,
};

// Slots of the fall's enemy types (EnemyTypeTable).
constexpr int FALL_TYPE_HERO = 1;
constexpr int FALL_TYPE_RADAR = 2;
constexpr int FALL_TYPE_COUNT = 25;  // slot 0 stays empty
struct FallTypeName {
    const char* name;
    int multi_part;
};
extern const FallTypeName FALL_TYPES[FALL_TYPE_COUNT];

constexpr int RADAR_VERTICES = 25;
constexpr int RADAR_TRIANGLES = 46;
constexpr int RADAR_BLOCK_BYTES = 2048;
constexpr int RADAR_CANDIDATES = 12;

// A cleared record off the alien free list, linked behind after (alone when
// null); "No free aliens" and quit_requested when the list is empty.
Alien* alloc_fall_object(Alien* after);
// Frees its trail and clones, unlinks it from the list (an object not in it
// is still freed) and puts it on the free list; returns its old successor.
Alien* free_fall_object(Alien* object);
void update_fall_objects();

void create_fall_hero();
void create_fall_bones();
void start_radar_beam();
void launch_fall_missile();
void drop_fall_pickup(const char* name);
// RADAR: one part of 25 vertices and 46 triangles in a heap block.
void build_radar_model();
void choose_radar_target(Alien* beam);
// The matrix's rotation columns become side, v and their cross product; a
// null up is (0, 0, 1).
void orient_along_velocity(Matrix* m, const Vector* v, const Vector* up);

// The draw items of the scene, in list order, then sorted far to near by
// insertion (the depths' truncated difference is no strict ordering, so a
// library sort would be undefined; equal items keep list order).
enum FallItemKind : uint8_t { FALL_ITEM_TRAIL, FALL_ITEM_FLARE, FALL_ITEM_EXPLOSION, FALL_ITEM_MODEL, FALL_ITEM_CHUTE };
struct FallDrawItem {
    float depth;
    FallItemKind kind;
    Alien* object;
};
constexpr int FALL_ITEMS_PER_OBJECT = 5;
// Fills items (room for FALL_ITEMS_PER_OBJECT per pool record) and returns
// their count.
int collect_fall_items(FallDrawItem* items);

// The fall scene's items far to near, as every back-end draws them: models
// and parachutes sorted, explosions at their frame, trails, and the flares
// through the back-end's own call-back (with the object's screen point).
using FallFlareDraw = void (*)(const Alien* a, const ScreenVertex& at);
void draw_fall_items(FallFlareDraw flare);
// A model through the camera with its own face materials, sorted or not.
void draw_fall_model(const Alien* a, EnemyType* type, bool unsorted);
// The flare's sprite at the screen point: FLARE4 at full size; false when
// the point is nearer than the near plane or the picture is missing.
bool fall_flare_sprite(const ScreenVertex& at, ScaledSprite* s);
int compare_fall_depth(const FallDrawItem* a, const FallDrawItem* b);
