// Alien paths: cubic curves through timed points with in and out tangents,
// followed by an alien by its path time.
#pragma once
#include <cstddef>
#include <cstdint>
#include "main/render/maths.h"

struct Alien;

constexpr size_t PATH_POINT_BYTES = 40;

// A path record is a u32 point count and its 40-byte points; true when it
// has at least 2 points within size bytes and its times never fall.
bool check_path_record(const uint8_t* path, size_t size);
// check_path_record against the script blob for a path inside it; a path
// elsewhere (built at run time) is trusted.
bool path_record_ok(const uint8_t* path);
// The time of the path's last point.
int32_t path_last_time(const uint8_t* path);
// The point of the curve at path time t; a segment of no length gives its start.
void eval_path_spline(const uint8_t* path, float t, Vector* out);
// The per-frame path step of an alien whose path is set.
void follow_alien_path(Alien* alien);
// position = the path at path_time + path_offset.
void place_on_path(Alien* alien);
