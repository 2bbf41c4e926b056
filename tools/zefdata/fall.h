// Writers of the free fall's own items and its sample data.
//
// A pick-up list ("FALLPU_n"): after the item's 4-byte header, entries of 12
// bytes, each a zero-padded type name, ended by an entry whose first byte is
// 0. A palette item ("FALLPn", "SPACEPAL"): 768 bytes of RGB triples from the
// item's first byte.
#pragma once
#include <string>
#include <vector>
#include "tools/zefdata/bni.h"
#include "tools/zefdata/mti.h"

constexpr size_t FALL_PICKUP_NAME = 12;

// The pick-up list item, header included.
Bytes fall_pickup_list(const std::vector<std::string>& names);
// The palette item: the 768 bytes as they are.
Bytes fall_palette_item(const Bytes& rgb768);

// Sample content. The fall's palette of level n (1..5) and the opening's.
Bytes sample_fall_palette(int level);
Bytes sample_space_palette();
// The zoom blend k of the ring of 16: the edges' weights 1..12 rising toward
// the view's sides, with a ripple that runs outward from frame to frame.
Bytes sample_zoom_frame(int k);
// The names of level n's falling pick-ups.
std::vector<std::string> sample_fall_pickups(int level);
// "FALL3D\FALL3D_n.MTI"'s materials: the planet, the pod, the eight landing
// frames "Ln_C0001".."Ln_C0008" and the sequence's own.
std::vector<MtiMaterial> sample_fall_materials(int level);
// "FALL3D\FALL3D.BNI"'s items.
std::vector<BniItem> sample_fall_bundle();
// "FALL3D\FALL3D_n.MTI", "FALL3D\FALL3D.BNI" and "FALL3D\FALL3D.SNI".
bool write_sample_fall(const std::string& dir);
