// Window, message queue and cursor of the Win32 stand-in.
#include "platform/win32_window.h"
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "platform/host.h"
#include "platform/test_script.h"
#include "platform/testing.h"
#include "platform/win32.h"

// Keeps a small table of windows, one ring of posted messages and the cursor state, and drives the
// game's window procedures from them. Posted messages wait in the ring until win_peek_message or
// win_get_message takes them, and win_dispatch_message then calls the window's procedure;
// win_send_message calls it at once. Quit and paint requests are flags, not ring entries, and
// take_message turns them into messages when no queued one fits. A class must be registered before
// a window of it can be created.
struct WinInstance { int unused; };
struct WinIcon { int id; };
struct WinCursor { int id; };
struct WinBrush { int id; };

// A window handle is the address of one of the fixed slots in windows, so a later window can have
// the same address as a destroyed one.
struct WinWindow {
    bool live;
    WinProc proc;
    uint32_t style, ex_style;
    int x, y, width, height;
    // Stays set until win_begin_paint clears it; while it is set, take_message can produce
    // WM_PAINT again and again.
    bool needs_paint;
};

constexpr int MAX_CLASSES = 8;
constexpr int MAX_WINDOWS = 4;
constexpr int QUEUE_SIZE = 1024;

struct RegisteredClass {
    char name[64];
    WinProc proc;
};

static WinInstance the_instance;
static WinIcon app_icon = {IDI_APPLICATION};
static WinCursor arrow_cursor = {1};
static WinBrush black_brush = {BLACK_BRUSH};

static RegisteredClass classes[MAX_CLASSES];
static int class_count;
static WinWindow windows[MAX_WINDOWS];
static WinWindow* focus_window;

static WinMsg queue[QUEUE_SIZE];
// Entry i, counted from the oldest, lies at (queue_head + i) % QUEUE_SIZE: with the head at 1023,
// entry 2 is in slot 1.
static int queue_head, queue_count;
static bool quit_posted;
static int quit_code;

static int cursor_count;
static WinCursor* cursor_shape = &arrow_cursor;
static int cursor_x = 320, cursor_y = 240;

// ZEF_TEST_CLOSE_AFTER: passes of the pump (emptied queues) before the close.
static int close_after = -1;
// Set once the environment has been read, or by the test functions so that their own setting is
// not overwritten.
static bool close_after_read;
static int empty_polls;
static bool refuse_windows;  // tests: the window system makes no windows

WinInstance* win_module_instance() { return &the_instance; }

static RegisteredClass* find_class(const char* name) {
    for (int i = 0; i < class_count; i++)
        if (strcasecmp(classes[i].name, name) == 0) return &classes[i];
    return nullptr;
}

bool win_register_class(const WinClass* c) {
    if (!c || !c->proc || !c->class_name || strlen(c->class_name) >= sizeof classes[0].name) return false;
    if (find_class(c->class_name) || class_count == MAX_CLASSES) return false;
    RegisteredClass& r = classes[class_count++];
    strcpy(r.name, c->class_name);
    r.proc = c->proc;
    return true;
}

WinIcon* win_load_icon(WinInstance*, int id) { return id == IDI_APPLICATION ? &app_icon : nullptr; }
WinBrush* win_get_stock_object(int id) { return id == BLACK_BRUSH ? &black_brush : nullptr; }

bool win_is_window(WinWindow* w) {
    // The range is checked before live is read, so a pointer from outside the table is never
    // followed.
    return w && w >= windows && w < windows + MAX_WINDOWS && w->live;
}

static void activate(WinWindow* w) {
    win_send_message(w, WM_ACTIVATEAPP, 1, 0);
    win_send_message(w, WM_ACTIVATE, WA_ACTIVE, 0);
    win_set_focus(w);
}

WinWindow* win_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                             int x, int y, int width, int height, WinWindow*, void*, WinInstance*) {
    RegisteredClass* c = class_name ? find_class(class_name) : nullptr;
    if (!c || refuse_windows) return nullptr;
    WinWindow* w = nullptr;
    for (WinWindow& slot : windows)
        if (!slot.live) { w = &slot; break; }
    if (!w) return nullptr;
    // The slot is filled only after the host window has opened, so a failure leaves it free.
    if (!host_open_window(w, title ? title : "", width, height)) return nullptr;
    *w = WinWindow{true, c->proc, style, ex_style, x, y, width, height, true};
    // The slot must already be live here, because win_send_message drops messages for a window
    // that is not.
    win_send_message(w, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE) activate(w);
    return w;
}

bool win_destroy_window(WinWindow* w) {
    if (!win_is_window(w)) return false;
    if (focus_window == w) {
        win_send_message(w, WM_KILLFOCUS, 0, 0);
        focus_window = nullptr;
    }
    // Sent while the window is still live; after the next line the message would no longer reach
    // the procedure.
    win_send_message(w, WM_DESTROY, 0, 0);
    w->live = false;
    // Messages still queued for it go nowhere.
    for (int i = 0; i < queue_count; i++) {
        WinMsg& m = queue[(queue_head + i) % QUEUE_SIZE];
        // The slot may be reused at the same address, so an old message left unchanged could reach
        // the new window. The window pointer is kept so that take_message can recognise the entry
        // and discard it.
        if (m.window == w) m.message = WM_NULL;
    }
    host_close_window();
    return true;
}

bool win_update_window(WinWindow* w) {
    if (!win_is_window(w)) return false;
    // Goes straight to the procedure, past the queue. The flag is not cleared here: that is left
    // to win_begin_paint.
    if (w->needs_paint) win_send_message(w, WM_PAINT, 0, 0);
    return true;
}

WinWindow* win_set_focus(WinWindow* w) {
    WinWindow* old = focus_window;
    if (w == old || (w && !win_is_window(w))) return old;
    if (old) win_send_message(old, WM_KILLFOCUS, 0, 0);
    focus_window = w;
    if (w) win_send_message(w, WM_SETFOCUS, 0, 0);
    return old;
}

void win_begin_paint(WinWindow* w) {
    if (win_is_window(w)) w->needs_paint = false;
}
void win_end_paint(WinWindow*) {}

void win_invalidate(WinWindow* w) {
    if (win_is_window(w)) w->needs_paint = true;
}

bool win_post_message(WinWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // A null window is accepted and its message queued, but a full queue refuses the new message
    // rather than dropping an old one.
    if ((w && !win_is_window(w)) || queue_count == QUEUE_SIZE) return false;
    WinMsg& m = queue[(queue_head + queue_count++) % QUEUE_SIZE];
    m = WinMsg{w, message, wparam, lparam, timeGetTime(), cursor_x, cursor_y};
    return true;
}

// A message that must come next (TranslateMessage's characters).
static void push_front(const WinMsg& m) {
    if (queue_count == QUEUE_SIZE) return;
    // Adding QUEUE_SIZE - 1 steps back by one without going negative: head 0 becomes 1023.
    queue_head = (queue_head + QUEUE_SIZE - 1) % QUEUE_SIZE;
    queue[queue_head] = m;
    queue_count++;
}

intptr_t win_send_message(WinWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!win_is_window(w)) return 0;
    return w->proc(w, message, wparam, lparam);
}

static bool in_filter(const WinMsg& m, WinWindow* w, uint32_t first, uint32_t last) {
    if (w && m.window != w) return false;
    // Both bounds are inclusive, and 0 with 0 lets every message through.
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

static void count_empty_poll() {
    test_script_pump_pass();
    if (!close_after_read) {
        close_after_read = true;
        const char* v = getenv("ZEF_TEST_CLOSE_AFTER");
        if (v && *v) close_after = atoi(v);
    }
    if (close_after < 0) return;
    // With close_after at 3 the first two passes return here and the third posts WM_CLOSE. Setting
    // close_after to -1 then makes it happen once only.
    if (++empty_polls < close_after) return;
    close_after = -1;
    for (WinWindow& w : windows)
        if (w.live) { win_post_message(&w, WM_CLOSE, 0, 0); break; }
}

// The oldest queued message that passes the filter; -1 when none.
static int find_queued(WinWindow* w, uint32_t first, uint32_t last) {
    // The result is an offset from the head, as remove_queued expects, not an index into the
    // array.
    for (int i = 0; i < queue_count; i++)
        if (in_filter(queue[(queue_head + i) % QUEUE_SIZE], w, first, last)) return i;
    return -1;
}

static void remove_queued(int i) {
    // Closes the gap by moving the older entries one place towards the tail, then drops the old
    // head slot, so the order of the rest is kept. Removing the oldest entry moves nothing.
    for (int j = i; j > 0; j--)
        queue[(queue_head + j) % QUEUE_SIZE] = queue[(queue_head + j - 1) % QUEUE_SIZE];
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    queue_count--;
}

// Posted messages first, then WM_QUIT, then WM_PAINT of a window that needs
// painting, as the Win32 queue orders them.
static bool take_message(WinMsg* out, WinWindow* w, uint32_t first, uint32_t last, uint32_t remove) {
    for (;;) {
        int i = find_queued(w, first, last);
        if (i < 0) break;
        WinMsg m = queue[(queue_head + i) % QUEUE_SIZE];
        // Such an entry is removed even when the caller only peeks, and the search starts again. A
        // WM_NULL for a live window is delivered as usual.
        if (m.message == WM_NULL && m.window && !win_is_window(m.window)) {
            remove_queued(i);  // left behind by a destroyed window
            continue;
        }
        if (remove & PM_REMOVE) remove_queued(i);
        *out = m;
        return true;
    }
    // The window filter is passed as null, so a caller asking for one window's messages still sees
    // the quit; only the message range can hold it back.
    if (quit_posted && in_filter(WinMsg{nullptr, WM_QUIT, 0, 0, 0, 0, 0}, nullptr, first, last)) {
        if (remove & PM_REMOVE) quit_posted = false;
        *out = WinMsg{nullptr, WM_QUIT, uintptr_t(quit_code), 0, timeGetTime(), cursor_x, cursor_y};
        return true;
    }
    for (WinWindow& win : windows) {
        // PM_REMOVE has no effect on a paint message, since the flag belongs to the painting code.
        // A procedure that never calls win_begin_paint gets WM_PAINT whenever nothing else is
        // waiting.
        if (!win.live || !win.needs_paint || (w && w != &win)) continue;
        WinMsg m{&win, WM_PAINT, 0, 0, timeGetTime(), cursor_x, cursor_y};
        if (!in_filter(m, w, first, last)) continue;
        *out = m;
        return true;
    }
    return false;
}

bool win_peek_message(WinMsg* out, WinWindow* w, uint32_t first, uint32_t last, uint32_t remove) {
    // The host is asked for new events only when the queue is empty, so what is already queued is
    // used up first.
    if (queue_count == 0) host_poll_events();
    if (take_message(out, w, first, last, remove)) return true;
    count_empty_poll();
    return false;
}

bool win_get_message(WinMsg* out, WinWindow* w, uint32_t first, uint32_t last) {
    for (;;) {
        if (queue_count == 0) host_poll_events();
        // For WM_QUIT the result is false but out is filled all the same, with the exit code in
        // wparam.
        if (take_message(out, w, first, last, PM_REMOVE)) return out->message != WM_QUIT;
        count_empty_poll();
        // Waiting through platform_wait also moves the virtual clock, so time passes while the
        // loop finds nothing.
        platform_wait(1);
    }
}

// The point is left unchanged: client and screen coordinates are treated as the same.
bool win_client_to_screen(WinWindow* w, WinPoint* p) { return p && win_is_window(w); }

bool win_offset_rect(WinRect* r, int dx, int dy) {
    if (!r) return false;
    r->left += dx, r->right += dx;
    r->top += dy, r->bottom += dy;
    return true;
}

bool win_translate_message(const WinMsg* m) {
    // A key with wparam 0 makes no character; the keys posted by testing_key are of this kind.
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) || m->wparam == 0) return false;
    WinMsg c = *m;
    c.message = m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // Put at the front so that the character comes before keys already queued behind this one. Its
    // wparam is the key's own, unchanged.
    push_front(c);
    return true;
}

intptr_t win_dispatch_message(const WinMsg* m) {
    if (!m || !win_is_window(m->window)) return 0;
    return m->window->proc(m->window, m->message, m->wparam, m->lparam);
}

void win_post_quit_message(int code) {
    quit_posted = true;
    quit_code = code;
}

intptr_t win_def_window_proc(WinWindow* w, uint32_t message, uintptr_t wparam, intptr_t) {
    switch (message) {
    case WM_CLOSE:
        win_destroy_window(w);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wparam are masked off because the system uses them itself. The
        // close is posted, not sent, so it takes its turn in the queue.
        if ((wparam & 0xFFF0) == SC_CLOSE) win_post_message(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT:
        win_begin_paint(w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

int win_show_cursor(bool show) {
    // Calls are counted, not just the last one kept: two hides from 0 give -2, and two shows are
    // needed before the cursor can be seen again.
    cursor_count += show ? 1 : -1;
    host_set_cursor_hidden(cursor_count < 0 || !cursor_shape);
    return cursor_count;
}

WinCursor* win_set_cursor(WinCursor* c) {
    WinCursor* old = cursor_shape;
    cursor_shape = c;
    // A null shape hides the cursor whatever the count says.
    host_set_cursor_hidden(cursor_count < 0 || !cursor_shape);
    return old;
}

WinCursor* win_get_cursor() { return cursor_shape; }

bool win_set_cursor_pos(int x, int y) {
    // Positions are held inside 640 by 480: an x of 700 becomes 639.
    cursor_x = x < 0 ? 0 : x > 639 ? 639 : x;
    cursor_y = y < 0 ? 0 : y > 479 ? 479 : y;
    return true;
}

bool win_get_cursor_pos(int* x, int* y) {
    if (x) *x = cursor_x;
    if (y) *y = cursor_y;
    return true;
}

// ---- test interface ----

void testing_reset_windows() {
    for (WinWindow& w : windows)
        if (w.live) {
            // The slot is freed directly, so the procedure gets no WM_DESTROY or WM_KILLFOCUS
            // during a reset.
            w.live = false;
            host_close_window();
        }
    class_count = 0;
    focus_window = nullptr;
    queue_head = queue_count = 0;
    quit_posted = false;
    cursor_count = 0;
    cursor_shape = &arrow_cursor;
    cursor_x = 320;
    cursor_y = 240;
    close_after = -1;
    // Marked as read so that ZEF_TEST_CLOSE_AFTER has no effect after a reset.
    close_after_read = true;
    empty_polls = 0;
    refuse_windows = false;
}

void testing_refuse_windows(bool refuse) { refuse_windows = refuse; }

void testing_close_after(int passes) {
    close_after_read = true;
    close_after = passes;
    empty_polls = 0;
}

static WinWindow* first_window() {
    for (WinWindow& w : windows)
        if (w.live) return &w;
    return nullptr;
}

bool testing_post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // With no live window the message is queued for a null window, and win_dispatch_message
    // ignores it.
    return win_post_message(first_window(), message, wparam, lparam);
}

bool testing_key(bool down, int scan_code, bool extended) {
    return testing_post(down ? WM_KEYDOWN : WM_KEYUP, 0, win_key_lparam(scan_code, extended, down, false));
}

bool testing_mouse(uint32_t message, int x, int y, uintptr_t buttons) {
    // Stored before posting, because win_post_message copies the cursor position into the message.
    // Unlike win_set_cursor_pos, this does not limit the values.
    cursor_x = x;
    cursor_y = y;
    return testing_post(message, buttons, win_point_lparam(x, y));
}

bool testing_close_window() { return testing_post(WM_CLOSE, 0, 0); }

int testing_queue_length() { return queue_count; }
int testing_cursor_count() { return cursor_count; }
bool testing_quit_posted() { return quit_posted; }
