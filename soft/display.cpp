// game_soft's display set-up, shut-down, presents and screen clear.
#include "soft/display.h"

#include <cstring>

#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"

SoftDisplay soft_display;

static uint32_t cooperative_flags(uint32_t fullscreen_extra) {
    return windowed_mode ? DDSCL_NORMAL : DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | fullscreen_extra;
}

static void attach_clipper() {
    SoftDisplay& s = soft_display;
    if (dd_create_clipper(s.dd, 0, &s.clipper) != DD_OK) return;
    if (dd_clipper_set_window(s.clipper, 0, main_window) != DD_OK) return;
    dd_surface_set_clipper(s.primary, s.clipper);
}

// Windowed: the desktop's primary surface and a clipper for the window.
// Full screen: a flip chain in video memory, else a single primary surface
// in video memory, else any primary surface.
static int create_surfaces() {
    DdResult r;
    if (windowed_mode) {
        r = create_primary_surface(&soft_display, 0, 0);
        if (r == DD_OK) attach_clipper();
    } else {
        r = create_fullscreen_primary(&soft_display, 0);
    }
    if (r != DD_OK) {
        log_debug_errorf("CreateSurface failed: %X", uint32_t(r));
        return 0;
    }
    return 1;
}

int init_dd() {
    SoftDisplay& s = soft_display;
    display_flipping = 0;
    if (dd_create(&s.dd) != DD_OK) {
        log_debug_error("DirectDrawCreate failed");
        return 0;
    }
    read_display_caps(&s, sizeof(DdCaps));
    if (dd_set_cooperative_level(s.dd, main_window, cooperative_flags(DDSCL_NOWINDOWCHANGES)) != DD_OK) {
        log_debug_error("SetCoop1 failed");
        return 0;
    }
    if (!windowed_mode && dd_set_display_mode(s.dd, SCREEN_WIDTH, SCREEN_HEIGHT, 8) != DD_OK) {
        log_debug_error("SetDisplayMode failed");
        return 0;
    }
    if (!create_surfaces()) return 0;
    if (display_flipping) {
        if (dd_surface_get_attached(s.primary, DDSCAPS_BACKBUFFER, &s.back) != DD_OK) {
            log_debug_error("GetAttached failed");
            return 0;
        }
        s.draw_surface = s.back;
    } else {
        s.draw_surface = s.primary;
    }
    if (dd_set_cooperative_level(s.dd, main_window, cooperative_flags(DDSCL_ALLOWMODEX)) != DD_OK) {
        log_debug_error("SetCoop1 failed");
        return 0;
    }
    return 1;
}

void exit_dd() { release_display_objects(&soft_display); }
void release_display_memory() {}

// ---- presents ----

struct Lock {
    uint8_t* pixels;
    int32_t pitch;
};

static void restore_if_lost() { restore_lost_primary(&soft_display); }

// False when the draw surface cannot be locked: the frame is dropped.
static bool lock_draw_surface(Lock* lock) {
    DdSurfaceDesc d{};
    if (!soft_display.draw_surface) return false;
    if (dd_surface_lock(soft_display.draw_surface, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY) != DD_OK) return false;
    lock->pixels = static_cast<uint8_t*>(d.pixels);
    lock->pitch = d.pitch;
    return true;
}

static void unlock_draw_surface(const Lock& lock) { dd_surface_unlock(soft_display.draw_surface, lock.pixels); }

static void flip() {
    if (display_flipping) dd_surface_flip(soft_display.primary, nullptr, DDFLIP_WAIT);
}

static void copy_view(const Lock& lock, int x, int y) {
    const uint8_t* src = ViewBuffer;
    uint8_t* dst = lock.pixels + size_t(y) * lock.pitch + x;
    for (int row = 0; row < VIEW_HEIGHT; row++, src += VIEW_PITCH, dst += lock.pitch) memcpy(dst, src, VIEW_WIDTH);
}

static void clear_block(const Lock& lock, int x, int y, int width, int rows) {
    uint8_t* dst = lock.pixels + size_t(y) * lock.pitch + x;
    for (int row = 0; row < rows; row++, dst += lock.pitch) memset(dst, 0, size_t(width));
}

void present_view() {
    Lock lock;
    restore_if_lost();
    if (!lock_draw_surface(&lock)) return;
    copy_view(lock, VIEW_SCREEN_X, VIEW_SCREEN_Y);
    unlock_draw_surface(lock);
    flip();
}

// Clears in colour 0 what the view at (old_x, old_y) covered and the view at
// (x, y) does not: first the columns beside the new view on its rows, then
// the rows above or below it over both views' width.
void present_view_at(int x, int y, int old_x, int old_y) {
    Lock lock;
    restore_if_lost();
    if (!lock_draw_surface(&lock)) return;
    copy_view(lock, x, y);
    if (x < old_x) clear_block(lock, x + VIEW_WIDTH, y, old_x - x, VIEW_HEIGHT);
    if (x > old_x) clear_block(lock, old_x, y, x - old_x, VIEW_HEIGHT);
    int left = x < old_x ? x : old_x;
    int width = VIEW_WIDTH + (x < old_x ? old_x - x : x - old_x);
    if (y < old_y) clear_block(lock, left, y + VIEW_HEIGHT, width, old_y - y);
    if (y > old_y) clear_block(lock, left, old_y, width, y - old_y);
    unlock_draw_surface(lock);
    flip();
}

static bool copy_picture(const uint8_t* pixels) {
    Lock lock;
    if (!lock_draw_surface(&lock)) return false;
    uint8_t* dst = lock.pixels;
    for (int row = 0; row < SCREEN_HEIGHT; row++, pixels += SCREEN_WIDTH, dst += lock.pitch)
        memcpy(dst, pixels, SCREEN_WIDTH);
    unlock_draw_surface(lock);
    return true;
}

void present_picture(const uint8_t* pixels) {
    restore_if_lost();
    if (!copy_picture(pixels) || !display_flipping) return;
    flip();
    copy_picture(pixels);
}

void clear_screen() { clear_display_buffers(&soft_display); }

// The software display has no 3D device and no device options.
int init_display_device() { return 1; }
void exit_display_device() {}
void check_display_options() {}
