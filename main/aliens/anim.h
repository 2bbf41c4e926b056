// Alien animation: animation records of per-part delta and matrix tracks
// with root motion and reference points, sprite frame counters, and the
// frame strip of the shared explosion type.
#pragma once
#include <cstddef>
#include <cstdint>

struct Alien;
struct EnemyType;
struct Material;
struct ModelPart;

// Header bytes of an animation record and of a part track.
constexpr size_t ANIM_HEADER_BYTES = 12;
constexpr size_t ANIM_TRACK_HEADER_BYTES = 20;
constexpr int ANIM_MAX_SHIFT = 15;

// True when the record lies within size bytes with all it holds: tracks,
// root motion, reference points, and for every part of the type (when
// given) the track that drives it with its keys ended inside and its
// shifts of at most 15.
bool check_anim_record(const uint8_t* record, size_t size, const EnemyType* type);
// The bytes from the record to the end of the container it lies in (the
// script blob, the complete overlay block or the current bundle); 0 when
// it lies in none of them.
size_t anim_record_room(const uint8_t* record);
// Starts the animation from its beginning when the record passes the check
// against its container and the alien's type; a bad record leaves anim
// null and is logged once.
void start_alien_anim(Alien* alien, uint8_t* record);
// The frame count of an animation record (one that passed the check).
int32_t anim_record_frames(const uint8_t* record);
// The frame count of a material's strip (upper 16 bits of its flags), at least 1.
int32_t material_frame_count(int32_t flags);

void step_alien_anim(Alien* alien);
// Moves the model n frames forward (nothing for n <= 0 or a null record).
void advance_alien_anim(Alien* alien, int n, const uint8_t* record);
void step_sprite_anim(Alien* alien);
// The material a sprite alien names in its kind data, or null when it is
// missing (logged once per name until forget_missing_materials) or has no
// texels.
const Material* sprite_alien_material(const Alien* alien);
// A new level: its missing names are logged again.
void forget_missing_materials();
// anim_frame = the frame wrapped into [0, count) by whole strips, anim_time
// moved back with it; a negative frame becomes 0 with anim_time 0.
void wrap_sprite_frame(Alien* alien, int32_t frame, int32_t count);
// Poses the part from matrix f of the matrix track.
void apply_matrix_track(int f, ModelPart* part, const uint8_t* track);
