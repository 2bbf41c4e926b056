// How the hardware back-ends read a ColorCode: one table of code ranges that
// the Direct3D and the Glide polygon states share.
//
//   0 and above     a material of the latched face-material table
//   -990 .. -1010   the sky: the background texture (a flat colour without it)
//   -1024 .. -1027  translucent_colours entries 0..3
//   -1029 and below translucent_colours entry -1029 - code
//   anything else   the palette colour (-code) & 0xFF (-1028 included)
// A translucent code past the table's end draws as the flat colour of its
// low byte, said once in the debug log.
#pragma once
#include <cstdint>

enum HwCodeKind { HW_CODE_MATERIAL, HW_CODE_SKY, HW_CODE_TRANSLUCENT, HW_CODE_FLAT };

struct HwCode {
    HwCodeKind kind;
    int32_t index;   // material index, translucent entry or palette index
    int32_t flat;    // the palette index the code falls back to: (-code) & 0xFF
};

HwCode read_colour_code(int32_t code);

// The state and end colours of a line through a back-end's polygon state
// select(code, texture, colour, gouraud): one code is set as a flat colour;
// two codes each give a Gouraud colour, and the second's state stays.
template <class Texture, class Result>
void select_line_state(Result (*select)(int, Texture**, uint32_t*, bool), int code_a, int code_b,
                       uint32_t* colour_a, uint32_t* colour_b) {
    if (code_a == code_b) {
        select(code_a, nullptr, colour_a, false);
        *colour_b = *colour_a;
    } else {
        select(code_a, nullptr, colour_a, true);
        select(code_b, nullptr, colour_b, true);
    }
}
