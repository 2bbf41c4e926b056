// The Direct3D options menu and its features test.
#include "d3d/device/optd3d.h"

#include <cmath>
#include <cstring>

#include "d3d/device/device.h"
#include "d3d/device/execbuf.h"
#include "d3d/device/texture.h"
#include "d3d/hw/backend.h"
#include "d3d/hw/gouraud.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "d3d/hw/testtable.h"
#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/camera.h"
#include "main/render/clip.h"

// Runs the Direct3D options screen and the animated features test behind its Test row. optd3d_menu
// is called once a frame and lets the page number decide: at 0 it handles the cursor and draws the
// rows, otherwise it hands the frame to the test. Settings live as bits of one option word that is
// copied to the configuration at every change. The test borrows the level's camera and translucent
// colours, so starting it saves both and ending it puts them back.
OptD3dState optd3d;

namespace {

constexpr int LABEL_X = 100, VALUE_X = 350, FIRST_ROW_Y = 104, ROW_PITCH = 20;
constexpr int TEST_Y = 244, QUIT_Y = 264, TITLE_Y = 31, PAGE_NAME_Y = 95;
constexpr int ROW_SIZE = 4;
constexpr uint32_t SIZE_BITS = 3u << D3DOPT_SIDE_SHIFT;

// One line of the menu. A row's place in the table is also its cursor number, its screen position
// and its case in act_on_row, so rows cannot be moved in the table alone.
struct OptionRow {
    const char* label;
    const char* set_text;     // the value when the bit is set
    const char* clear_text;
    uint32_t option_bit;
    uint32_t needs_caps;      // the d3d_caps bit without which it is not available; 0 never
};

const OptionRow OPTION_ROWS[7] = {
    {"Bilinear filtering", "On", "Off", D3DOPT_BILINEAR, D3DCAP_BILINEAR},
    {"Smooth shaded stream", "On", "Off", D3DOPT_SMOOTH_STREAM, D3DCAP_GOURAUD_BLEND},
    {"Masked textures", "Texture alpha", "Chroma keying", D3DOPT_ALPHA_MASKS, 0},
    {"Texture error detection", "Direct3D", "Direct3D + Vanto", D3DOPT_D3D_ERRORS_ONLY, 0},
    {"Max texture size", nullptr, nullptr, SIZE_BITS, 0},
    {"Vosk is a", "Texture", "Blit", D3DOPT_SPRITE_POLYGONS, 0},
    {"Screen fades", "On", "Off", D3DOPT_FADES, D3DCAP_FADES},
};
const char* const SIZE_TEXTS[4] = {"S (64x64)", "M (128x128)", "L (256x256)", "XL (512x512) - not 3Dfx"};
const char* const PAGE_NAMES[OPTD3D_PAGES + 1] = {
    "", "Flat color", "Textured", "Transparency", "Gouraud transparency", "Lines", "Gouraud lines", "Transparent lines",
};

uint32_t options() { return uint32_t(D3DOptions); }

// Every change goes through here so that the running word and the configuration's copy stay equal.
void set_options(uint32_t word) {
    D3DOptions = int32_t(word);
    config.D3DOptions = D3DOptions;
}

// The size is a two-bit number, not a flag: 0 to 3 stand for sides of 64, 128, 256 and 512.
int size_value() { return int(options() >> D3DOPT_SIDE_SHIFT) & 3; }

void toggle(uint32_t bit) { set_options(options() ^ bit); }

// Left, right or select on the cursor row; false when the menu was left.
bool act_on_row() {
    switch (optd3d.cursor) {
    case 0:
    case 1:
    case 3:
        toggle(OPTION_ROWS[optd3d.cursor].option_bit);
        // The texture filter is part of the frame's state block, so a changed bit needs the block
        // sent again.
        resend_frame_states();
        break;
    case 2:
        // Always possible to switch off, on only with the device's masks.
        if ((d3d_caps & D3DCAP_ALPHA_MASKS) || (options() & D3DOPT_ALPHA_MASKS)) toggle(D3DOPT_ALPHA_MASKS);
        unload_textures();
        resend_frame_states();
        break;
    case ROW_SIZE:
        // Left, right and select all step upward, and 3 wraps to 0. Only the bits change here;
        // max_texture_side follows when draw_menu draws the row later in the same call.
        set_options((options() & ~SIZE_BITS) | (uint32_t((size_value() + 1) & 3) << D3DOPT_SIDE_SHIFT));
        unload_textures();
        break;
    case 5:
    case 6: toggle(OPTION_ROWS[optd3d.cursor].option_bit); break;
    case OPTD3D_TEST_ROW: optd3d_start_test(); break;
    default: optd3d_leave(); return false;
    }
    config.settings_changed = 1;
    return true;
}

// Keys wrap round at both ends. The mouse is looked at afterwards, so a pointer resting on a row
// overrides the keys.
void move_cursor() {
    if (menu_key_up()) optd3d.cursor = optd3d.cursor == 0 ? OPTD3D_ROWS - 1 : optd3d.cursor - 1;
    if (menu_key_down()) optd3d.cursor = optd3d.cursor == OPTD3D_ROWS - 1 ? 0 : optd3d.cursor + 1;
    int x, y;
    if (!menu_mouse_point(&x, &y) || x <= 90 || x >= 510) return;
    // Row 0 covers y 90 to 109. Its text at 104 gives 54 / 20 - 2 = 0, and the Test line at 244
    // gives 194 / 20 - 2 = 7. Points above the rows come out negative and are rejected below.
    int row = (y - 50) / ROW_PITCH - 2;
    if (row >= 0 && row < OPTD3D_ROWS) optd3d.cursor = row;
}

void draw_menu() {
    clear_view();
    draw_big_text_centred(0, TITLE_Y, "Direct3D Configuration");
    for (int row = 0; row < OPTD3D_TEST_ROW; row++) {
        const OptionRow& r = OPTION_ROWS[row];
        int value = row == ROW_SIZE ? size_value() : (options() & r.option_bit) != 0;
        int not_available = r.needs_caps && !(d3d_caps & r.needs_caps);
        optd3d_draw_row(row, optd3d.cursor == row, value, not_available);
    }
    draw_small_text_centred(optd3d.cursor == OPTD3D_TEST_ROW, TEST_Y, "Test");
    draw_small_text_centred(optd3d.cursor == OPTD3D_QUIT_ROW, QUIT_Y, find_fti_entry("OM_QUIT"));
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

// ---- the features test ----

Vector sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector is returned as it is, which avoids a division by 0.
Vector unit(const Vector& v) {
    float n = std::sqrt(dot(v, v));
    return n > 0.0f ? Vector{v.x / n, v.y / n, v.z / n} : v;
}

// Builds one row of a view matrix: multiplied by a point it gives the point's distance from the
// eye along v, times scale. The fourth element carries the eye's own share, so the eye itself maps
// to 0.
void set_row(Matrix* m, int row, const Vector& v, float scale, const Vector& eye) {
    m->m[row * 4 + 0] = v.x * scale;
    m->m[row * 4 + 1] = v.y * scale;
    m->m[row * 4 + 2] = v.z * scale;
    m->m[row * 4 + 3] = -dot(v, eye) * scale;
}

// Draws a checkerboard of 16-texel squares in palette entries 0 and 1: column 16 of row 0 is 1,
// column 16 of row 16 is 0 again. The material only points at the texels, so they must outlive it.
void fill_picture() {
    for (int r = 0; r < OPTD3D_TEXTURE_HEIGHT; r++)
        for (int c = 0; c < OPTD3D_TEXTURE_WIDTH; c++)
            optd3d.texels[r * OPTD3D_TEXTURE_WIDTH + c] = uint8_t(((r ^ c) >> 4) & 1);
    Material& m = optd3d.picture;
    m = Material{};
    m.log2_width = 8;
    m.width = OPTD3D_TEXTURE_WIDTH;
    m.height = OPTD3D_TEXTURE_HEIGHT;
    m.flags = 0;
    m.texels = optd3d.texels;
}

ScreenVertex spiral[OPTD3D_SPIRAL_POINTS];

// Winds points outward and upward, 10 degrees apart, and transforms them to view space. Index i +
// OPTD3D_SPIRAL_TURN is used as the neighbour of i on the next turn, which lets the pages span
// quads between turns.
void make_spiral() {
    const Matrix* view = &camera->view_matrix;
    for (int i = 0; i < OPTD3D_SPIRAL_POINTS; i++) {
        float r = 2.0f + 0.5f * float(i), s, c;
        sin_cos_deg(10.0f * float(i) + optd3d.phase, &s, &c);
        Vector p = {r * s, r * c, 200.0f * sin_deg(float(i) * 90.0f / 512.0f)};
        transform_vertex(view, &p, &spiral[i]);
    }
}

int ramp_position(int p) { return p & 0xFF; }

// Splits the quad along the edge b to c, with both triangles turning the same way. It reads up to
// i + OPTD3D_SPIRAL_TURN + 1, so OPTD3D_QUADS plus OPTD3D_SPIRAL_TURN must stay below
// OPTD3D_SPIRAL_POINTS.
void draw_quad_triangles(int i, int code, const TexCoord* t) {
    const ScreenVertex *a = &spiral[i], *b = &spiral[i + 1], *c = &spiral[i + OPTD3D_SPIRAL_TURN],
                       *d = &spiral[i + OPTD3D_SPIRAL_TURN + 1];
    clip_triangle(a, b, c, &t[0], &t[1], &t[2], code);
    clip_triangle(b, d, c, &t[1], &t[3], &t[2], code);
}

// A line across the view at row y, in front of everything.
void draw_screen_line(int y, int code_a, int code_b) {
    ScreenVertex a{}, b{};
    a.z = b.z = 1.0f;
    a.sx = 100.0f;
    b.sx = 500.0f;
    a.sy = b.sy = float(y);
    draw_line(&a, &b, code_a, code_b);
}

void draw_page(int page) {
    int k = optd3d.counter;
    // Steps through four 64-texel windows across the picture: counter 3 starts at 192 and ends at
    // 256.
    float u0 = float((k & 3) * 64);
    const TexCoord window[4] = {{u0, 0}, {u0 + 64, 0}, {u0, 127}, {u0 + 64, 127}};
    const TexCoord none[4] = {};
    for (int i = 0; i < OPTD3D_QUADS; i++) {
        switch (page) {
        case 1: draw_quad_triangles(i, -(k & 0x3F), none); break;
        case 2: draw_quad_triangles(i, 0, window); break;
        case 3:
            // One table entry serves all quads, since the colour is copied into the vertices as
            // each triangle is drawn.
            optd3d_colour_ramp(0, ramp_position(i + k));
            draw_quad_triangles(i, -1024, none);
            break;
        case 4: {
            static const int turn[4] = {0, 1, OPTD3D_SPIRAL_TURN, OPTD3D_SPIRAL_TURN + 1};
            // Each corner's colour depends only on its point number, so quads that share a point
            // agree there and no seams show. The codes below name entries 0 to 3 for the corners
            // a, b, c and d.
            for (int e = 0; e < 4; e++) optd3d_colour_ramp(e, ramp_position(i + k + turn[e]));
            const ScreenVertex *a = &spiral[i], *b = &spiral[i + 1], *c = &spiral[i + OPTD3D_SPIRAL_TURN],
                               *d = &spiral[i + OPTD3D_SPIRAL_TURN + 1];
            clip_gouraud_triangle(a, b, c, -1029, -1030, -1031);
            clip_gouraud_triangle(b, d, c, -1030, -1032, -1031);
            break;
        }
        default: clip_line(&spiral[i], &spiral[i + 1], -(k & 0x3F)); break;
        }
    }
    // The last two pages add 192 screen lines on top of the spiral, which the default case has
    // drawn for them.
    if (page < 6) return;
    for (int y = 128; y <= 319; y++) {
        if (page == 6) {
            draw_screen_line(y, -17, -37);
        } else {
            translucent_colours[0] = 0x80FF0000u;  // bytes 0, 0, 255, 128
            draw_screen_line(y, -1024, -1024);
        }
    }
}

}  // namespace

void optd3d_enter() {
    game_state.menu_screen = MENU_D3D;
    optd3d.cursor = 0;
    optd3d.page = 0;
}

void optd3d_leave() {
    game_state.menu_screen = MENU_OPTIONS;
    if (optd3d.page) optd3d_end_test();
}

// The page is tested before the escape key, so escape during the test ends the test and not the
// menu.
void optd3d_menu() {
    if (optd3d.page) {
        optd3d_draw_test();
        return;
    }
    if (input.fixed.new_esc) {
        optd3d_leave();
        return;
    }
    move_cursor();
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    // After leaving, the menu must not draw over the screen that follows.
    if ((left || right || select) && !act_on_row()) return;
    draw_menu();
}

// Drawing a row also applies settings: the size row sets max_texture_side, and the mask row
// switches texture alpha off in the saved options when the device lacks it.
void optd3d_draw_row(int row, int highlight, int value, int not_available) {
    const OptionRow& r = OPTION_ROWS[row];
    int y = FIRST_ROW_Y + ROW_PITCH * row;
    draw_small_text(highlight, LABEL_X, y, r.label);
    const char* text;
    if (not_available) {
        text = "Not available";
    } else if (row == ROW_SIZE) {
        text = SIZE_TEXTS[value & 3];
        // Value 2 gives 64 << 2 = 256.
        max_texture_side = 64 << (value & 3);
    } else if (row == 2 && !(d3d_caps & D3DCAP_ALPHA_MASKS)) {
        text = r.clear_text;
        set_options(options() & ~D3DOPT_ALPHA_MASKS);
    } else {
        text = value ? r.set_text : r.clear_text;
    }
    draw_small_text(0, VALUE_X, y, text);
}

// Makes a half-transparent colour from a position of 0 to 255; ramp_position wraps larger ones.
// The low byte rises over the first half, the third falls over the second, and the middle one is
// present from 64 to 191. Position 64 gives 128, 0, 0 and position 160 gives 0, 192, 192, lowest
// byte first.
void optd3d_colour_ramp(int entry, int p) {
    uint32_t b0 = p >= 128 ? 0 : uint32_t(2 * p) & 0xFF;
    uint32_t b2 = p >= 128 ? uint32_t(-2 * p) & 0xFF : 0;
    uint32_t b1 = p < 64 || p >= 192 ? 0 : uint32_t(2 * p - 128);
    translucent_colours[entry] = 128u << 24 | b2 << 16 | b1 << 8 | b0;
}

// Overwrites the level's own camera, so it may only run between the save in optd3d_start_test and
// the restore in optd3d_end_test. The view must not point straight up or down, where the cross
// product with the vertical is zero and no right axis comes out.
void optd3d_test_camera(const Vector& eye, const Vector& target) {
    Camera* c = camera;
    c->eye = eye;
    c->zoom = c->projection = 2.4f;
    c->view_width = VIEW_WIDTH;
    c->view_height = VIEW_HEIGHT;
    c->centre_x = VIEW_WIDTH / 2;
    c->centre_y = VIEW_HEIGHT / 2;
    c->window_left = c->window_top = 0;
    c->scale_x = 2.0f / c->zoom;
    // The height to width ratio keeps shapes undistorted: a 600 by 360 view gives about 1.39 here
    // against 0.83 across.
    c->scale_y = 1.0f / (c->zoom * 0.5f * (float(VIEW_HEIGHT) / float(VIEW_WIDTH)));
    Vector forward = unit(sub(target, eye));
    Vector right = unit(cross({0.0f, 0.0f, -1.0f}, forward));
    Vector down = cross(forward, right);
    set_row(&c->view_matrix, 0, right, c->scale_x, eye);
    set_row(&c->view_matrix, 1, down, c->scale_y, eye);
    set_row(&c->view_matrix, 2, forward, 1.0f, eye);
    set_projection(0);
}

// The save must come before the first test frame changes the camera or the colours. The texture is
// made last, from texels that are already filled in.
void optd3d_start_test() {
    memcpy(optd3d.saved_camera, camera, sizeof optd3d.saved_camera);
    memcpy(optd3d.saved_colours, translucent_colours, sizeof optd3d.saved_colours);
    optd3d.page = 1;
    optd3d.page_time = 0.0f;
    optd3d.texels = static_cast<uint8_t*>(
        MemAllocFatal(OPTD3D_TEXTURE_WIDTH * OPTD3D_TEXTURE_HEIGHT, "wibble", __FILE__, __LINE__));
    fill_picture();
    set_texture_palette(game_palette, 3);
    set_texture_mode(1);
    make_texture(&optd3d.picture);
}

// Does nothing when no picture is held, so it can be called twice. The texture goes before the
// texels its material points at, and both pointers are cleared afterwards.
void optd3d_release() {
    if (!optd3d.texels) return;
    free_texture(&optd3d.picture);
    MemFree(optd3d.texels, __FILE__, __LINE__);
    optd3d.texels = nullptr;
    optd3d.picture.texels = nullptr;
}

void optd3d_end_test() {
    memcpy(camera, optd3d.saved_camera, sizeof optd3d.saved_camera);
    memcpy(translucent_colours, optd3d.saved_colours, sizeof optd3d.saved_colours);
    optd3d_release();
    optd3d.page = 0;
    clear_screen();
    present_view();
    clear_screen();
}

void optd3d_draw_test() {
    if (input.fixed.new_esc) {
        optd3d_end_test();
        return;
    }
    clear_view();
    optd3d.phase -= game_timer.seconds * 30.0f;
    // One step of 10 degrees is the spacing of the spiral's points. When the phase wraps, each
    // point takes its neighbour's angle and the counter moves the colours on by one, so the
    // turning looks continuous. A phase of 2 less 3 becomes -1, then 9 with one count.
    while (optd3d.phase < 0.0f) {
        optd3d.phase += 10.0f;
        optd3d.counter = (optd3d.counter + 1) & 0xFF;
    }
    optd3d_test_camera({160.0f, 160.0f, 210.0f}, {0.0f, 0.0f, 80.0f});
    make_spiral();
    // Material code 0 shows the test picture only while this swap lasts, so the restore below must
    // be reached in every frame that swaps.
    SwappedMaterials kept = swap_in_test_material(&optd3d.picture);
    begin_3d_frame();
    draw_page(optd3d.page);
    end_3d_frame();
    restore_materials(kept);
    draw_big_text_centred(0, TITLE_Y, "Direct3D features test");
    draw_big_text_centred(0, PAGE_NAME_Y, PAGE_NAMES[optd3d.page]);
    present_view();
    wait_one_frame();
    optd3d.page_time += game_timer.seconds;
    if (optd3d.page_time <= OPTD3D_PAGE_SECONDS) return;
    optd3d.page_time = 0.0f;
    // Past the last page the test ends by itself, which sets the page to 0 and brings the menu
    // back in the next frame.
    if (++optd3d.page > OPTD3D_PAGES) optd3d_end_test();
}
