// Movie file and player: the host interface, the header and chunk reads, the
// step loop with its opcode dispatch, the status texts and the frame reader.
#include "movie/movie.h"

#include <cstring>

#include "movie/movie_internal.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"

static int show_none(DdSurface*, uint32_t, uint32_t, int, int, int, int, int, int) { return 0; }

// The player has one global state. The show and palette call-backs start with defaults, and their
// setters put these back when given null, so both can be called without a null test.
MovieState g_movie = [] {
    MovieState m{};
    m.show = show_none;
    m.palette = LoadVgaPalette;
    m.h_scale = 4;
    m.video_mode_enabled = true;
    m.screen.banks_per_window = 1;
    return m;
}();

static const uint8_t MOVIE_MAGIC[20] = {'F', 'e', 'n', 'w', 'r', 'i', 'g', 'h', 't', ' ',
                                        'M', 'V', 'E', ' ', 'F', 'i', 'l', 'e', 0x1A, 0x00};

// ---- host interface ----

void SetMovieMemoryFuncs(MovieAllocFunc alloc, MovieFreeFunc free) {
    // Set both before the first read, as a buffer taken with alloc is later given back with free.
    g_movie.alloc = alloc;
    g_movie.free = free;
}
void SetMovieReadFunc(MovieReadFunc read) { g_movie.s.read = read; }
void SetMovieShowFunc(MovieShowFunc show) { g_movie.show = show ? show : show_none; }
void SetMoviePaletteFunc(MoviePaletteFunc palette) { g_movie.palette = palette ? palette : LoadVgaPalette; }

void SetMovieScreen(int width, int height, int pitch, int window, uint8_t* window_base, uint32_t window_size,
                    uint32_t granularity, MovieBankFunc bank, int is_16bit) {
    MovieScreen& sc = g_movie.screen;
    sc.width = width;
    sc.height = height;
    // The flags are read here, so SetMovieDisplayFlags must come before this call for flag 4 to
    // double the pitch.
    sc.pitch = (g_movie.display_flags & 4) ? pitch * 2 : pitch;
    sc.window = window;
    sc.window_base = window_base;
    sc.window_size = window_size;
    sc.granularity = granularity;
    // A 65536-byte window with a granularity of 4096 holds 16 banks; a granularity of zero gives
    // one bank and avoids the division.
    sc.banks_per_window = granularity ? window_size / granularity : 1;
    sc.bank = bank;
    sc.is_16bit = is_16bit;
    // Setting a screen also turns off the movie's video mode opcode; EnableMovieVideoMode turns it
    // back on.
    g_movie.video_mode_enabled = false;
}

void SetMovieSound(DirectSound* ds) { g_movie.ds = ds; }
void SetMovieDirectDraw(DdObject* dd) { g_movie.dd = dd; }

// Frees the buffer if alloc made it; a host's buffer is left alone, pointer included. A second
// call in a row does nothing.
static void free_io_buffer(MovieIoBuffer* io) {
    if (io->owned && io->ptr && g_movie.free) g_movie.free(io->ptr);
    if (io->owned) io->ptr = nullptr;
    io->owned = false;
}

void SetMovieBuffer(uint8_t* buffer, uint32_t size) {
    if (!buffer) return;
    free_io_buffer(&g_movie.s.io);
    // Marked as not owned, so it is not freed here; a chunk too large for it makes ReadMovieBytes
    // switch to a buffer of its own.
    g_movie.s.io = MovieIoBuffer{buffer, size, false};
}

void SetMovieBreakFunc(MovieBreakFunc brk) { g_movie.brk = brk; }
void SetMovieDisplayFlags(int flags) { g_movie.display_flags = flags; }
void SetMovieScale(int n) { g_movie.h_scale = n == 3 ? 3 : 4; }

void EnableMovieVideoMode() {
    g_movie.video_mode_enabled = true;
    g_movie.video_mode = 0;
}

void GetMovieFrameCounts(uint32_t* frames, uint32_t* skipped) {
    if (frames) *frames = g_movie.frames;
    if (skipped) *skipped = g_movie.skipped;
}

// ---- reads ----

static uint8_t* ReadMovieBytes(uint32_t n) {
    MovieStream& s = g_movie.s;
    if (!s.io.ptr || s.io.size < n) {
        // The 100 spare bytes let slightly larger chunks reuse the buffer; the limit keeps n + 100
        // from wrapping.
        if (!g_movie.alloc || n > UINT32_MAX - 100) return nullptr;
        free_io_buffer(&s.io);
        // If the allocation fails, a size of zero makes the next read try again instead of using
        // the old buffer.
        s.io.size = 0;
        uint8_t* p = static_cast<uint8_t*>(g_movie.alloc(n + 100));
        if (!p) return nullptr;
        s.io = MovieIoBuffer{p, n + 100, true};
    }
    if (!s.read || !s.read(s.file, s.io.ptr, n)) return nullptr;
    return s.io.ptr;
}

// The header of a chunk is read with the chunk before it: if next_header gives a length of 1000,
// 1004 bytes are read and the last four become the next header. CheckMovieHeader must have
// supplied the first one.
const uint8_t* ReadMovieChunk() {
    MovieStream& s = g_movie.s;
    uint32_t n = movie_u16(s.next_header);
    const uint8_t* p = ReadMovieBytes(n + 4);
    if (!p) return nullptr;
    memcpy(s.next_header, p + n, 4);
    s.chunk_bytes = n;
    s.pos = 0;
    return p;
}

int CheckMovieHeader(void* file) {
    g_movie.s.file = file;
    const uint8_t* p = ReadMovieBytes(MOVIE_HEADER_BYTES + 4);
    if (!p) return 0;
    // The check word must equal ~version + 0x1234 in 32-bit arithmetic: for version 0x0100 that is
    // 0x1133.
    uint32_t version = movie_u16(p + 22), check = movie_u16(p + 24);
    bool good = memcmp(p, MOVIE_MAGIC, 20) == 0 && int32_t(~version - check) == -0x1234 && version == 0x0100 &&
                movie_u16(p + 20) == MOVIE_HEADER_BYTES;
    if (!good) return 0;
    memcpy(g_movie.s.next_header, p + MOVIE_HEADER_BYTES, 4);
    return 1;
}

// ---- the step loop ----

void StopMovie() {
    // Does nothing when no movie is prepared, so error paths can call it at any point. The I/O and
    // video buffers stay until EndMovie.
    if (!g_movie.prepared) return;
    StopMovieClock();
    ReleaseMovieAudio();
    g_movie.prepared = false;
}

int PrepMovie(void* file, int x, int y, int stream) {
    if (!g_movie.dd) return MOVIE_ERR_DIRECTDRAW;
    g_movie.x = x;
    g_movie.y = y;
    // Stream 0 gives mask 1 and stream 3 gives 8; op_audio tests each frame's mask against it.
    g_movie.stream_mask = 1u << (uint32_t(stream) % 32);
    if (!CheckMovieHeader(file)) {
        StopMovie();
        return MOVIE_ERR_INVALID;
    }
    if (!ReadMovieChunk()) {
        StopMovie();
        return MOVIE_ERR_IO;
    }
    g_movie.prepared = true;
    g_movie.paused = false;
    g_movie.frames = g_movie.skipped = 0;
    return MOVIE_OK;
}

// The data pointer leads into the I/O buffer, so it holds until the next chunk is read.
struct MovieOp {
    int type, version;
    const uint8_t* data;
    uint32_t length;
};

// The opcode at the walk's position; its header and its data must lie inside
// the chunk body.
static int next_opcode(MovieOp* op) {
    MovieStream& s = g_movie.s;
    if (s.chunk_bytes < 4 || s.pos > s.chunk_bytes - 4) return MOVIE_ERR_INVALID;
    const uint8_t* h = s.io.ptr + s.pos;
    uint32_t len = movie_u16(h);
    // In a chunk of 20 bytes at position 10, six bytes of data still fit after the four of the
    // header.
    if (len > s.chunk_bytes - s.pos - 4) return MOVIE_ERR_INVALID;
    *op = MovieOp{h[2], h[3], h + 4, len};
    s.pos += 4 + len;
    return MOVIE_OK;
}

// The maps point into the chunk body, so they must be dropped before its buffer is read over or
// freed.
static void forget_maps() {
    g_movie.old_map = g_movie.decoding_map = nullptr;
    g_movie.old_map_bytes = g_movie.decoding_map_bytes = 0;
}

static int next_chunk() {
    forget_maps();
    return ReadMovieChunk() ? MOVIE_OK : MOVIE_ERR_IO;
}

static int op_create_timer(const MovieOp& op) {
    if (op.length < 6) return MOVIE_ERR_INVALID;
    return CreateMovieTimer(blob_u32(op.data), movie_u16(op.data + 4));
}

static int op_audio_buffers(const MovieOp& op) {
    if (op.length < (op.version >= 1 ? 10u : 8u)) return MOVIE_ERR_INVALID;
    uint32_t flags = movie_u16(op.data + 2);
    // From version 1 the length is 32 bits wide, which moves the minimum from 8 to 10 bytes; flag
    // 4 counts from that version too.
    uint32_t length = op.version >= 1 ? blob_u32(op.data + 6) : movie_u16(op.data + 6);
    int compressed = op.version >= 1 && (flags & 4);
    if (!CreateMovieAudio(length, flags & 1, movie_u16(op.data + 4), (flags >> 1) & 1, compressed))
        return MOVIE_ERR_SOUND;
    return MOVIE_OK;
}

static int op_video_buffers(const MovieOp& op) {
    // Each version adds a 16-bit field: the step in version 1, the true-colour switch in version
    // 2. Older opcodes take step 1 and no true colour.
    uint32_t need = op.version >= 2 ? 8 : op.version >= 1 ? 6 : 4;
    if (op.length < need) return MOVIE_ERR_INVALID;
    uint32_t w = movie_u16(op.data) & 0xFF, h = movie_u16(op.data + 2) & 0xFF;
    uint32_t step = op.version >= 1 ? movie_u16(op.data + 4) & 0xFF : 1;
    int tc = op.version >= 2 && movie_u16(op.data + 6) != 0;
    // The fit test comes first, so a movie too big for the screen makes nothing.
    uint32_t row_bytes = w * 8 * (tc ? 2 : 1);
    // With w = 80, row_bytes is 640, or 1280 in true colour.
    if (!MovieFitsScreen(row_bytes, MovieBufferHeight(h, step, tc), tc)) return MOVIE_ERR_SCREEN;
    return CreateMovieBuffers(w, h, step, tc) ? MOVIE_OK : MOVIE_ERR_VIDEO;
}

static int op_audio(const MovieOp& op, bool silence) {
    // A frame of another stream is passed over on its mask alone.
    if (op.length < 4) return MOVIE_ERR_INVALID;
    if (!(movie_u16(op.data + 2) & g_movie.stream_mask)) return MOVIE_OK;
    if (op.length < 6) return MOVIE_ERR_INVALID;
    uint32_t length = movie_u16(op.data + 4);
    // The source bytes must lie within the opcode. Silence carries none and passes a null pointer,
    // and without audio the size is not checked.
    if (!silence && g_movie.audio && MovieAudioSourceBytes(length) > op.length - 6) return MOVIE_ERR_INVALID;
    QueueMovieAudio(silence ? nullptr : op.data + 6, length);
    return MOVIE_OK;
}

static int op_set_palette(const MovieOp& op) {
    if (op.length < 4) return MOVIE_ERR_INVALID;
    uint32_t first = movie_u16(op.data), count = movie_u16(op.data + 2);
    // Three bytes per entry: 256 entries need an opcode of at least 772 bytes.
    if (3 * count > op.length - 4) return MOVIE_ERR_INVALID;
    SetMoviePaletteEntries(op.data + 4, int(first), int(count));
    return MOVIE_OK;
}

static int op_show_frame(const MovieOp& op) {
    if (op.length < (op.version >= 1 ? 6u : 4u)) return MOVIE_ERR_INVALID;
    MovieShowStep(movie_u16(op.data), movie_u16(op.data + 2), op.version >= 1 ? movie_u16(op.data + 4) : 0);
    return MOVIE_OK;
}

// One opcode of StepMovie other than the ends of chunks and movie.
static int step_opcode(const MovieOp& op) {
    switch (op.type) {
    case MOVIE_OP_CREATE_TIMER: return op_create_timer(op);
    case MOVIE_OP_AUDIO_BUFFERS: return op_audio_buffers(op);
    case MOVIE_OP_START_AUDIO: ServiceMovieAudio(); return MOVIE_OK;
    case MOVIE_OP_VIDEO_BUFFERS: return op_video_buffers(op);
    case MOVIE_OP_VIDEO_OLD:
    case MOVIE_OP_VIDEO_OLD_MAPPED:
    case MOVIE_OP_VIDEO_DATA: return MovieVideoOpcode(op.type, op.version, op.data, op.length);
    case MOVIE_OP_SHOW_FRAME: return op_show_frame(op);
    case MOVIE_OP_AUDIO_FRAME: return op_audio(op, false);
    case MOVIE_OP_AUDIO_SILENCE: return op_audio(op, true);
    case MOVIE_OP_VIDEO_MODE:
        // Switched off, the opcode is not read, however short.
        if (!g_movie.video_mode_enabled) return MOVIE_OK;
        if (op.length < 6) return MOVIE_ERR_INVALID;
        return MovieVideoModeOpcode(int16_t(movie_u16(op.data + 4)));
    case MOVIE_OP_GRADIENT_PALETTE:
        if (op.length < 6) return MOVIE_ERR_INVALID;
        MakeGradientPalette(op.data);
        return MOVIE_OK;
    case MOVIE_OP_SET_PALETTE: return op_set_palette(op);
    case MOVIE_OP_PACKED_PALETTE: return UnpackPackedPalette(op.data, op.length);
    case MOVIE_OP_OLD_MAP:
        g_movie.old_map = op.data;
        g_movie.old_map_bytes = op.length;
        return MOVIE_OK;
    case MOVIE_OP_DECODING_MAP:
        g_movie.decoding_map = op.data;
        g_movie.decoding_map_bytes = op.length;
        return MOVIE_OK;
    default: return MOVIE_OK;   // 18 and above
    }
}

static int fail(int status) {
    StopMovie();
    return status;
}

// Runs opcodes until a frame is shown, reading a new chunk at each end of chunk. Maps are dropped
// at the start, so a map serves no later step than the one it was read in.
int StepMovie() {
    if (!g_movie.prepared) return MOVIE_ERR_NOT_PREPARED;
    g_movie.paused = false;
    forget_maps();
    for (;;) {
        MovieOp op;
        uint32_t at = g_movie.s.pos;
        if (int r = next_opcode(&op)) return fail(r);
        if (op.type == MOVIE_OP_END_OF_MOVIE) {
            // Every later call meets the end again.
            g_movie.s.pos = at;
            // The end is not a failure and leaves the movie prepared; stopping it is up to the
            // caller.
            return MOVIE_DONE;
        }
        if (op.type == MOVIE_OP_END_OF_CHUNK) {
            if (int r = next_chunk()) return fail(r);
            continue;
        }
        if (int r = step_opcode(op)) return fail(r);
        if (op.type == MOVIE_OP_SHOW_FRAME) return MOVIE_OK;
    }
}

void EndMovie() {
    StopMovie();
    free_io_buffer(&g_movie.s.io);
    // With the size at zero, a buffer from the host is not used again unless SetMovieBuffer
    // supplies it anew.
    g_movie.s.io.size = 0;
    ReleaseMovieBuffers();
}

void HoldMovie() {
    // The sound is stopped on the first call of a hold, while the clock is delayed on each; the
    // next StepMovie ends the hold.
    if (!g_movie.paused) {
        StopMovieAudio();
        g_movie.paused = true;
    }
    DelayMovieClock();
}

static int play_loop(void* file, int x, int y, int stream) {
    int status = PrepMovie(file, x, y, stream);
    while (status == MOVIE_OK) {
        status = StepMovie();
        if (status != MOVIE_OK) break;
        // Without a break call-back nothing holds or stops the movie.
        int b = 0;
        while (g_movie.brk && (b = g_movie.brk()) == -1) HoldMovie();
        // The call-back's -1 holds the movie and asks again, 0 plays on, and any other value ends
        // the loop and becomes the status.
        if (b != 0) status = b;
    }
    return status;
}

int PlayMovie(void* file, int x, int y, int stream) {
    int status = play_loop(file, x, y, stream);
    StopMovie();
    return status == MOVIE_DONE ? MOVIE_OK : status;
}

// Unlike PlayMovie, leaves the movie prepared after its end or a break, with clock and audio not
// released until StopMovie or EndMovie.
int RunMovie(void* file, int x, int y, int stream) {
    int status = play_loop(file, x, y, stream);
    return status == MOVIE_DONE ? MOVIE_OK : status;
}

const char* GetMovieStatusText(int status) {
    static const char* const TEXTS[] = {
        "Movie aborted with special code",
        "Movie aborted",
        "Movie completed normally",
        "Movie completed normally",
        "File I/O error or Unable to allocate I/O buffers",
        "Unable to create timer",
        "Unable to allocate sound buffers",
        "Unable to allocate video buffers",
        "Insufficient screen resolution for movie",
        "Unable to setup graphics mode used by movie",
        "Invalid movie file",
        "Incorrect screen color mode",
        "StepMovie() without PrepMovie()",
        "Unable to initialize DirectDraw",
        "DirectDraw Surface Lost",
        "Unknown movie error code",
    };
    // The table runs downwards from status 2: 2 picks entry 0, 0 picks entry 2 and -13 picks the
    // last, 15. Values outside are clamped to the ends.
    if (status > 2) status = 2;
    if (status < -13) status = -13;
    return TEXTS[2 - status];
}

// ---- frame reader ----

struct FrameReader {
    MovieOpcodeFunc opcode;
    // The reader's own file, buffers and position, swapped into g_movie.s while it works so that
    // the player's routines serve both.
    MovieStream s;
};

// Holds one stream, so load_reader and unload_reader must pair and cannot nest: a reader's opcode
// call-back must not call the reader functions.
static MovieStream g_set_aside;

static void load_reader(FrameReader* fr) {
    g_set_aside = g_movie.s;
    g_movie.s = fr->s;
}

static void unload_reader(FrameReader* fr) {
    fr->s = g_movie.s;
    g_movie.s = g_set_aside;
    // reader_video_data builds the row table for the reader's stream, so it is built again for the
    // player's.
    BuildMovieRowTable();
}

FrameReader* OpenMovieFrames(MovieReadFunc read, void* file, MovieOpcodeFunc opcode) {
    if (!g_movie.dd || !g_movie.alloc) return nullptr;
    FrameReader* fr = static_cast<FrameReader*>(g_movie.alloc(sizeof(FrameReader)));
    if (!fr) return nullptr;
    // Zeroing gives the reader no buffer at first, so it neither uses nor frees the player's.
    memset(fr, 0, sizeof *fr);
    load_reader(fr);
    g_movie.s.read = read;
    bool good = CheckMovieHeader(file);
    fr->opcode = opcode;
    if (good) good = ReadMovieChunk() != nullptr;
    unload_reader(fr);
    if (!good) {
        CloseMovieFrames(fr);
        return nullptr;
    }
    return fr;
}

static int reader_video_buffers(const MovieOp& op) {
    uint32_t need = op.version >= 2 ? 8 : op.version >= 1 ? 6 : 4;
    if (op.length < need) return MOVIE_ERR_INVALID;
    uint32_t step = op.version >= 1 ? movie_u16(op.data + 4) & 0xFF : 1;
    int tc = op.version >= 2 && movie_u16(op.data + 6) != 0;
    // The reader takes frames with a step of 1 and no true colour, and refuses others.
    if (tc || step != 1) return MOVIE_ERR_VIDEO;
    int flags = g_movie.display_flags;
    // The player's display flags must not shape the reader's buffers; they are put back whatever
    // the result.
    g_movie.display_flags = 0;
    int r = CreateMovieBuffers(movie_u16(op.data) & 0xFF, movie_u16(op.data + 2) & 0xFF, 1, 0);
    g_movie.display_flags = flags;
    return r ? MOVIE_OK : MOVIE_ERR_VIDEO;
}

static int reader_video_data(const MovieOp& op) {
    MovieStream& s = g_movie.s;
    if (op.version < 3 || op.length < MOVIE_VIDEO_HEADER_BYTES) return MOVIE_ERR_INVALID;
    if (movie_u16(op.data + 12) & 1) SwapMovieBuffers();
    // The map opcode must come earlier in the same ReadMovieFrame call and the same chunk.
    if (s.truecolour || !g_movie.decoding_map) return MOVIE_ERR_INVALID;
    BuildMovieRowTable();
    if (!LockMovieBuffers()) return MOVIE_ERR_SURFACE_LOST;
    const uint8_t* d = op.data;
    int r = DecodeMovieFrame8(g_movie.decoding_map, g_movie.decoding_map_bytes, d + MOVIE_VIDEO_HEADER_BYTES,
                              op.length - MOVIE_VIDEO_HEADER_BYTES, movie_u16(d + 4), movie_u16(d + 6),
                              movie_u16(d + 8), movie_u16(d + 10));
    UnlockMovieBuffers();
    return r;
}

static int reader_opcode(FrameReader* fr, const MovieOp& op, bool* shown) {
    switch (op.type) {
    case MOVIE_OP_END_OF_MOVIE: return MOVIE_DONE;
    case MOVIE_OP_END_OF_CHUNK: return next_chunk();
    case MOVIE_OP_VIDEO_BUFFERS: return reader_video_buffers(op);
    case MOVIE_OP_DECODING_MAP:
        g_movie.decoding_map = op.data;
        g_movie.decoding_map_bytes = op.length;
        return MOVIE_OK;
    case MOVIE_OP_VIDEO_DATA: return reader_video_data(op);
    case MOVIE_OP_SHOW_FRAME:
        if (op.length < (op.version >= 1 ? 6u : 4u)) return MOVIE_ERR_INVALID;
        if (op.version >= 1 && movie_u16(op.data + 4) != 0) return MOVIE_ERR_INVALID;
        *shown = true;
        return MOVIE_OK;
    // Sound, palette and the other types go to the call-back; without one they are skipped.
    default: return fr->opcode ? fr->opcode(op.type, op.version, op.data, op.length) : MOVIE_OK;
    }
}

int ReadMovieFrame(FrameReader* fr, DdSurface** surface, uint32_t* row_bytes, uint32_t* height) {
    if (!fr) return MOVIE_ERR_NOT_PREPARED;
    load_reader(fr);
    // The maps of the player's own walk must not serve the reader's.
    const uint8_t* map = g_movie.decoding_map;
    uint32_t map_bytes = g_movie.decoding_map_bytes;
    forget_maps();
    int r;
    bool shown = false;
    for (;;) {
        MovieOp op;
        // Errors leave the loop instead of returning, so the player's stream and maps are put back
        // below.
        if ((r = next_opcode(&op)) != MOVIE_OK) break;
        if ((r = reader_opcode(fr, op, &shown)) != MOVIE_OK || shown) break;
    }
    if (r == MOVIE_OK) {
        // Read before unload_reader, while g_movie.s is still the reader's. The outputs stay
        // untouched on an error or at the end of the movie.
        if (surface) *surface = g_movie.s.cur_surface;
        if (row_bytes) *row_bytes = g_movie.s.row_bytes;
        if (height) *height = g_movie.s.buffer_height;
    }
    g_movie.decoding_map = map;
    g_movie.decoding_map_bytes = map_bytes;
    unload_reader(fr);
    return r;
}

void CloseMovieFrames(FrameReader* fr) {
    if (!fr) return;
    // Swapped in so that the release calls below act on the reader's buffers.
    load_reader(fr);
    free_io_buffer(&g_movie.s.io);
    ReleaseMovieBuffers();
    // Writes into fr, so it must come before fr is freed.
    unload_reader(fr);
    if (g_movie.free) g_movie.free(fr);
}
