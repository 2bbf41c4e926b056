// FLIC player: FLI and FLC animations decoded frame by frame into a caller's
// 8-bit buffer, the colour chunks going to the display palette. Frames come
// from the open file through a 128 KB buffer, from a preload of the whole
// file into the overlay area (spread over the first steps), or from an image
// the caller read into memory.
//
// An animation of n frames holds n + 1: the last (the ring frame) turns the
// last picture back into the first, and looping goes on at frame 2.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int32_t FLIC_LOOP = 1;
constexpr int32_t FLIC_PRELOAD = 2;      // frames are read from memory
constexpr int32_t FLIC_PRELOADING = 4;   // the preload is still reading the file

// Results of open_flic, open_flic_image and step_flic.
constexpr int FLIC_OK = 0;
constexpr int FLIC_NO_FILE = -1;      // open: the file does not open
constexpr int FLIC_FRAME_TOO_BIG = -1;  // step, file mode: a frame above FLIC_FRAME_BUFFER
constexpr int FLIC_BAD_MAGIC = -2;    // not an FLI or FLC, or its header does not fit the file
constexpr int FLIC_BAD_FRAME = -3;    // damaged frame: magic, sizes, chunk bounds
constexpr int FLIC_NO_MEMORY = -4;
constexpr int FLIC_BAD_CHUNK = -5;    // a chunk type outside the handled set

constexpr uint32_t FLIC_FRAME_BUFFER = 0x20000;
constexpr uint32_t FLIC_PRELOAD_PIECE = 0x10000;
constexpr int FLIC_HANDLERS = 5;

struct FlicPlayer;
// A chunk handler gets the chunk's data (after its 6-byte header) and the
// data's size; 0, or FLIC_BAD_FRAME when the data does not hold what it
// announces or would write outside width x height.
typedef int (*FlicChunkHandler)(FlicPlayer* p, const uint8_t* data, uint32_t size);

// One per animation, owned by the caller (cleared before use).
struct FlicPlayer {
    FILE* file;               // none for an image held in memory
    char name[260];
    uint8_t* frame_ptr;       // next frame in the preloaded image
    uint8_t* load_ptr;        // where the preload puts the next bytes
    int32_t preload_left;
    int32_t file_size;
    int32_t frames;           // n, without the ring frame
    int32_t width, height;
    int32_t speed;            // ms a frame (FLI: 1/70 s converted)
    int32_t frame_counter;    // frames decoded since the start or the last loop
    int32_t speed_copy;
    int32_t frame1_offset, frame2_offset;
    int32_t flags;            // FLIC_LOOP, FLIC_PRELOAD, FLIC_PRELOADING
    // The destination, set by the caller after opening: it must hold height
    // rows of pitch bytes, pitch >= width (callers check width and height
    // against their buffer after opening).
    uint8_t* pixels;
    int32_t pitch;
    uint8_t palette[768];     // RGB triples as stored in the file
    FlicChunkHandler handlers[FLIC_HANDLERS];
    // The memory the frames are read from (preloaded or held in memory), so
    // that no frame is read outside it.
    uint8_t* image;
    uint8_t* image_end;
};

// flags: FLIC_LOOP, FLIC_PRELOAD. handler_set: 0, the only set.
int open_flic(const char* path, FlicPlayer* p, int handler_set, int32_t flags);
// Plays the size bytes of a whole file held in memory (not looping).
int open_flic_image(uint8_t* image, uint32_t size, FlicPlayer* p, int handler_set);
int step_flic(FlicPlayer* p);
int is_flic_done(const FlicPlayer* p);
void close_flic(FlicPlayer* p);
// Called by the owner of the memory behind the last image before it is
// dropped, so that the next open_flic takes fresh memory.
void forget_flic_preload();
