// The message ring: posting, the per-frame timing, zoom and drawing.
#include "main/app/messages.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/text.h"

MessageRing message_ring;

namespace {

constexpr int BASELINE = 120;
constexpr int LINE_OFFSET = 15;  // two lines stand 15 px above and below it

int next_pos(int pos) { return (pos + 1) % MESSAGE_SLOTS; }
int previous_pos(int pos) { return (pos + MESSAGE_SLOTS - 1) % MESSAGE_SLOTS; }

bool ring_full() { return next_pos(message_ring.write_pos) == message_ring.read_pos; }

// Copies one line of the text into out, cut at 35 characters; the text
// after the line's break, or null when the text ended.
const char* copy_line(char* out, const char* text) {
    int n = 0;
    const char* p = text;
    for (; *p && !(p[0] == '\\' && p[1] == 'n'); p++)
        if (n < MESSAGE_LINE_SIZE - 1) out[n++] = *p;
    out[n] = 0;
    return *p ? p + 2 : nullptr;
}

void draw_scaled(float scale) {
    const MessageRing& m = message_ring;
    if (m.line_count == 2) {
        draw_big_text_scaled_centred(0, int(float(BASELINE) - float(LINE_OFFSET) * scale), m.lines[0], scale);
        draw_big_text_scaled_centred(0, int(float(BASELINE) + float(LINE_OFFSET) * scale), m.lines[1], scale);
    } else {
        draw_big_text_scaled_centred(0, BASELINE, m.lines[0], scale);
    }
}

void draw_plain() {
    const MessageRing& m = message_ring;
    if (m.line_count == 2) {
        draw_big_text_centred(0, BASELINE - LINE_OFFSET, m.lines[0]);
        draw_big_text_centred(0, BASELINE + LINE_OFFSET, m.lines[1]);
    } else {
        draw_big_text_centred(0, BASELINE, m.lines[0]);
    }
}

void take_next() {
    MessageRing& m = message_ring;
    const MessageSlot& slot = m.slots[m.read_pos];
    m.time_left = slot.duration;
    m.flags = slot.flags;
    m.zoom = 0;
    const char* rest = copy_line(m.lines[0], slot.text);
    m.line_count = 1;
    m.lines[1][0] = 0;
    if (rest) {
        copy_line(m.lines[1], rest);  // a third line is dropped
        m.line_count = 2;
    }
    m.read_pos = next_pos(m.read_pos);
}

}  // namespace

int post_message(const char* key, int32_t flags, float duration) {
    const char* text = find_fti_entry(key);
    if (!text) return 0;  // only without a table; nothing reaches the ring
    MessageRing& m = message_ring;
    int pos;
    if (flags & MESSAGE_URGENT) {
        // In a full ring the oldest waiting message gives up its slot.
        if (!ring_full()) m.read_pos = previous_pos(m.read_pos);
        pos = m.read_pos;
    } else {
        if (ring_full()) m.read_pos = next_pos(m.read_pos);
        pos = m.write_pos;
        m.write_pos = next_pos(m.write_pos);
    }
    m.slots[pos] = {duration, flags, text};
    return 1;
}

void update_messages(int draw) {
    MessageRing& m = message_ring;
    float dt = game_timer.seconds;
    bool waiting = m.read_pos != m.write_pos;
    if (m.time_left != 0) {
        if ((m.flags & MESSAGE_ZOOM) && m.zoom != MESSAGE_ZOOM_TIME) {
            if (draw) draw_scaled(2 * m.zoom);
            m.zoom += dt;  // the time left waits until it is grown
            if (m.zoom > MESSAGE_ZOOM_TIME) m.zoom = MESSAGE_ZOOM_TIME;
        } else {
            if (draw) draw_plain();
            m.time_left -= waiting ? 2 * dt : dt;  // hurried while another waits
            if (m.time_left < 0) m.time_left = 0;
        }
    } else if (m.zoom != 0) {  // a zoomed message shrinks away
        if (draw) draw_scaled(2 * m.zoom);
        m.zoom -= dt;
        if (m.zoom < 0) m.zoom = 0;
    } else if (waiting) {
        take_next();
    }
}

void clear_messages() {
    MessageRing& m = message_ring;
    m.read_pos = 0;
    m.write_pos = 0;
    m.time_left = 0;
    m.zoom = 0;
}
