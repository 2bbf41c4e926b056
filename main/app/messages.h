// The on-screen message ring: timed one- or two-line texts of the text table
// shown one at a time in the middle of the view, with up to three waiting.
#pragma once
#include <cstdint>

constexpr int MESSAGE_SLOTS = 4;
constexpr int MESSAGE_LINE_SIZE = 36;  // 35 characters and the terminator
constexpr float MESSAGE_ZOOM_TIME = 0.5f;

// Message flags.
constexpr int32_t MESSAGE_ZOOM = 1;    // grows in and shrinks out over MESSAGE_ZOOM_TIME
constexpr int32_t MESSAGE_URGENT = 2;  // shown next, before every waiting message

struct MessageSlot {
    float duration;  // seconds
    int32_t flags;
    const char* text;
};

struct MessageRing {
    MessageSlot slots[MESSAGE_SLOTS];
    int32_t read_pos;   // the next message to show; equal to write_pos when none waits
    int32_t write_pos;
    // The message on screen.
    float time_left;    // seconds; 0 when none is shown
    int32_t flags;
    float zoom;         // 0 .. MESSAGE_ZOOM_TIME
    int32_t line_count;
    char lines[2][MESSAGE_LINE_SIZE];
};
extern MessageRing message_ring;

// Queues the text of the key for the given seconds; 1 when queued, 0 when
// there is no text table. A post into a full ring drops the oldest waiting
// message.
int post_message(const char* key, int32_t flags, float duration);
// Once a frame: draws the message on screen when draw is set, runs its time
// (twice as fast while another waits) and brings up the next one.
void update_messages(int draw);
void clear_messages();
