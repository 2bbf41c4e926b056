// zef-mkseeds DATA OUT: the seed corpus of every fuzz target, one folder a
// target (OUT/bundle_fuzz, ...), each input in the framing its target takes:
// the sample data directory's files of the target's format and a few small
// variants made with the data writers.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d_batch.h"
#include "tools/zefdata/demo.h"
#include "tools/zefdata/alanim.h"
#include "tools/zefdata/alpath.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/blob.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/finish.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/gif.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/hudimages.h"
#include "tools/zefdata/mesh.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/mve.h"
#include "tools/zefdata/packetfile.h"
#include "tools/zefdata/pictures.h"
#include "tools/zefdata/rle.h"
#include "tools/zefdata/room.h"
#include "tools/zefdata/script.h"
#include "tools/zefdata/soundset.h"
#include "tools/zefdata/wav.h"
#include "tools/zefdata/zefcfg.h"

namespace {

std::string out_dir;
bool failed = false;

void seed(const char* target, const std::string& name, const Bytes& bytes) {
    std::string dir = out_dir + "/" + target;
    mkdir(out_dir.c_str(), 0777);
    mkdir(dir.c_str(), 0777);
    if (!write_file(dir + "/" + name, bytes)) {
        fprintf(stderr, "zef-mkseeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
        failed = true;
    }
}

bool has_extension(const std::string& name, const char* ext) {
    size_t n = strlen(ext);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if ((name[name.size() - n + i] | 0x20) != (ext[i] | 0x20)) return false;
    return true;
}

// Every file under dir with the extension, by its host path.
void find_files(const std::string& dir, const char* ext, std::vector<std::string>* out) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            find_files(path, ext, out);
        else if (has_extension(name, ext))
            out->push_back(path);
    }
    closedir(d);
}

std::vector<Bytes> sample_files(const std::string& data, const char* ext) {
    std::vector<std::string> paths;
    find_files(data, ext, &paths);
    std::vector<Bytes> files;
    for (const std::string& p : paths) {
        Bytes b;
        if (read_file(p, &b)) files.push_back(b);
    }
    return files;
}

// A length-prefixed file's blob.
Bytes blob_of(const Bytes& file) {
    return file.size() >= 4 ? Bytes(file.begin() + 4, file.end()) : Bytes{};
}

Bytes with_prefix(std::initializer_list<uint8_t> head, const Bytes& rest) {
    Bytes b(head);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Small pictures: a gradient with holes, a solid block, a single row.
std::vector<Bytes> small_sprites() {
    std::vector<Bytes> out;
    struct Pic { int w, h; } pics[] = {{12, 6}, {5, 5}, {140, 1}};
    for (const Pic& p : pics) {
        Bytes px(size_t(p.w) * p.h);
        for (int i = 0; i < p.w * p.h; i++) px[size_t(i)] = uint8_t(i % 7 == 0 ? 0 : p.w > 100 ? 9 : 1 + i % 5);
        out.push_back(write_rle_sprite(px.data(), p.w, p.h, p.w / 2, p.h / 2));
    }
    return out;
}

void rle_seeds(const std::vector<Bytes>& bundles) {
    std::vector<Bytes> sprites = small_sprites();
    int n = 0;
    for (const Bytes& s : sprites) {
        uint8_t w = uint8_t(s[0] / 4), h = uint8_t(s[2] / 2);
        Bytes stream(s.begin() + 8, s.end());
        for (uint8_t form = 0; form < 5; form++)
            seed("rle_fuzz", "sprite" + std::to_string(n++), with_prefix({form, 0xF6, 0xFF, 10, 0, w, h}, stream));
    }
    Bytes screen(600 * 4, 0);
    for (size_t i = 0; i < screen.size(); i++) screen[i] = uint8_t(i % 3 ? i : 0);
    seed("rle_fuzz", "screen", with_prefix({5, 0, 0, 0, 0, 0, 0}, write_rle_screen(screen.data(), screen.size(), 0)));
    std::vector<BniItem> items;
    for (size_t i = 0; i < sprites.size(); i++) items.push_back({"S" + std::to_string(i), sprites[i]});
    seed("rle_fuzz", "bundle", with_prefix({6, 100, 0, 50, 0, 0, 0}, make_bni_bundle(items)));
    for (size_t i = 0; i < bundles.size(); i++)
        seed("rle_fuzz", "sample_bundle" + std::to_string(i), with_prefix({7, 200, 0, 100, 0, 0, 0}, bundles[i]));
}

Bytes room_mesh() {
    Room r;
    r.face_names = {"WALL", "FLOOR"};
    room_box(r, {0, 0, 0}, {400, 300, 200}, {{0}, {1}, {-3}}, {{0, 100, 200, 0, 150, 32}});
    room_block(r, {50, 50, 0}, {100, 100, 200}, {-4}, {1});
    return mesh_block(build_room_mesh(r));
}

// Patches (u16 offset, u8 value) after an odd first byte.
Bytes patches(uint8_t first, std::initializer_list<uint32_t> where, uint8_t value) {
    Bytes b = {first};
    for (uint32_t at : where) {
        b.push_back(uint8_t(at));
        b.push_back(uint8_t(at >> 8));
        b.push_back(value);
    }
    return b;
}

Bytes sky_seed(int32_t width, int32_t height, int32_t reflection_top) {
    Bytes head(64, 0);
    auto put = [&](size_t at, int32_t v) { memcpy(head.data() + at, &v, 4); };
    put(20, 70), put(24, 80), put(28, 3), put(32, 5), put(36, width), put(40, height), put(44, reflection_top),
        put(48, 90);
    float yaw = 1.25f, pitch = 0.1f;
    memcpy(head.data() + 52, &yaw, 4);
    memcpy(head.data() + 56, &pitch, 4);
    head[62] = 1;
    size_t n = size_t(width + 4) * size_t(height) * (reflection_top > 0 ? 2 : 1);
    for (size_t i = 0; i < n; i++) head.push_back(uint8_t(64 + i % 100));
    return head;
}

void flic_seeds() {
    const int w = 16, h = 8;
    std::vector<Bytes> pics;
    for (int k = 0; k < 3; k++) {
        Bytes p(size_t(w) * h);
        for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(64 + (i * 3 + size_t(k) * 5) % 40);
        pics.push_back(p);
    }
    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); i++) palette[i] = uint8_t(i * 5);
    seed("flic_fuzz", "animation", make_flc_animation(w, h, 40, palette.data(), pics));
    FlicHeader fli;
    fli.magic = FLIC_MAGIC_FLI;
    fli.frames = 2;
    fli.width = w, fli.height = h;
    fli.speed = 5;
    seed("flic_fuzz", "chunks", flic_file(fli, {flic_frame({flic_color256_chunk(palette.data(), 0, 256),
                                                           flic_brun_chunk(pics[0].data(), w, h)}),
                                               flic_frame({flic_delta_chunk(pics[0].data(), pics[1].data(), w, h),
                                                           flic_copy_chunk(pics[1].data(), w, h)}),
                                               flic_frame({flic_black_chunk()})}));
}

uint32_t u32_at(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                    uint32_t(b[at + 3]) << 24
                              : 0;
}

// The first blocks of an overlay archive: the directory count at 20, entries
// of an 8-byte name and a u32 offset from 24, at each offset a u32 size and
// the block.
std::vector<Bytes> overlay_blocks(const Bytes& file, size_t most) {
    std::vector<Bytes> out;
    uint32_t count = u32_at(file, 20);
    for (uint32_t i = 0; i < count && out.size() < most; i++) {
        uint32_t at = u32_at(file, 24 + 12 * size_t(i) + 8), size = u32_at(file, at);
        if (uint64_t(at) + 4 + size <= file.size()) out.push_back(Bytes(file.begin() + at + 4, file.begin() + at + 4 + size));
    }
    return out;
}

Bytes archive_seed(const std::vector<SoundSetItem>& items) {
    std::string path = out_dir + "/archive.tmp";
    Bytes b;
    if (!write_sound_archive_file(path, "LEVEL1.SNO", items) || !read_file(path, &b)) failed = true;
    remove(path.c_str());
    return b;
}

// An execute-buffer batch in the target's framing: the texture choice, the
// four fields of the execute data, then the buffer.
constexpr uint32_t BATCH_INSTRUCTIONS = 256;  // room for eight vertices first

void batch_seed(const char* name, uint8_t texture, const D3dBatchWriter& w) {
    D3dExecuteData d = w.data();
    Bytes b = {texture};
    for (uint32_t v : {uint32_t(0), d.vertex_count, d.instruction_offset, d.instruction_length}) put_u32(b, v);
    b.insert(b.end(), w.base, w.base + w.at);
    seed("execute_fuzz", name, b);
}

void execute_seeds() {
    uint8_t buf[512];
    {  // a textured, blended pair of triangles across the screen's edge
        memset(buf, 0, sizeof buf);
        D3dBatchWriter w(buf, BATCH_INSTRUCTIONS);
        w.vertex(-20, 10, 0x80FF0000u, 0, 0, 0.5f);
        w.vertex(300, 40, 0xFF00FF00u, 1, 0, 1);
        w.vertex(120, 500, 0xFF0000FFu, 0, 1, 2);
        w.vertex(660, 200, 0x40FFFFFFu, 1, 1, 1);
        w.process(0, 0, 4);
        w.state(D3D_STATE_BLEND_ENABLE, 1);
        w.state(D3D_STATE_SOURCE_BLEND, D3D_BLEND_SOURCE_ALPHA);
        w.state(D3D_STATE_DEST_BLEND, D3D_BLEND_INVERSE_SOURCE_ALPHA);
        w.state(D3D_STATE_TEXTURE_PERSPECTIVE, 1);
        w.triangle(0, 1, 2);
        w.triangle(1, 3, 2);
        w.exit();
        batch_seed("triangles", 3, w);
    }
    {  // flat, keyed and z-tested, one triangle culled by its winding
        memset(buf, 0, sizeof buf);
        D3dBatchWriter w(buf, BATCH_INSTRUCTIONS);
        for (int i = 0; i < 6; i++)
            w.vertex(float(40 * i), float(30 + 20 * (i % 3)), 0xFFFFFF00u - uint32_t(i), 0.5f * (i % 2), 0.25f * i);
        w.process(0, 0, 6);
        w.state(D3D_STATE_SHADE_MODE, D3D_SHADE_FLAT);
        w.state(D3D_STATE_Z_ENABLE, 1);
        w.state(D3D_STATE_Z_WRITE_ENABLE, 1);
        w.state(D3D_STATE_FILL_MODE, D3D_FILL_SOLID);
        w.triangle(0, 2, 4);
        w.triangle(1, 3, 5);
        w.state(D3D_STATE_CULL_MODE, D3D_CULL_NONE);
        w.triangle(5, 3, 1);
        w.exit();
        batch_seed("keyed", 2, w);
    }
    {  // untextured lines, then vertices moved by a second process
        memset(buf, 0, sizeof buf);
        D3dBatchWriter w(buf, BATCH_INSTRUCTIONS);
        w.vertex(0, 0, 0xFFFFFFFFu);
        w.vertex(639, 479, 0xFF808080u);
        w.vertex(320, 0, 0xFF102030u);
        w.process(0, 0, 3);
        w.line(0, 1);
        w.line(1, 2);
        w.process(1, 3, 2);
        w.triangle(0, 3, 4);
        w.exit();
        batch_seed("lines", 0, w);
    }
}

// The hero's lists of the sample level: a bundle of the 23 Q_ lists and a
// slot set of the 6 data items, framed as hero_fuzz takes them.
void hero_seeds() {
    std::vector<BniItem> lists;
    for (const BniItem& i : sample_level_sprites())
        if (i.name.rfind("Q_", 0) == 0) lists.push_back(i);
    std::vector<SoundSetItem> data;
    for (const SoundSetItem& i : sample_level_slot_sounds(1))
        if (i.flags & SOUNDSET_DATA_ITEM) data.push_back(i);
    Bytes bundle = make_bni_bundle(lists);
    Bytes set = write_sound_set("LEVEL1S.SNI", data);
    const uint32_t n = uint32_t(bundle.size());
    Bytes in = {1, 44, 1, 90, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    in.insert(in.end(), bundle.begin(), bundle.end());
    in.insert(in.end(), set.begin(), set.end());
    seed("hero_fuzz", "sample", in);
}

}  // namespace

// Saves: the reader's byte, then the file after its header (byte 3: the
// whole file). Both forms, scrambled and in clear.
void save_seeds() {
    auto body = [](int how, const Bytes& file) {
        Bytes b = {uint8_t(how)};
        b.insert(b.end(), file.begin() + (how == 3 ? 0 : 8), file.end());
        return b;
    };
    PacketSpec thumb = thumbnail_packet(Bytes(768, 40), Bytes(64 * 45, 7));
    Bytes start = write_save_file(0x5A, 3, level_start_packets(thumb, 3, 2, 100, 1));
    Bytes clear = write_save_file(0, 0, level_start_packets(thumb, 7, 0, 120, 0));
    SavedArena arena{Bytes(1126), {Bytes(814), Bytes(814)}, {Bytes(72)}};
    std::vector<PacketSpec> mid = {thumb, game_packet(1003, 1, 90)};
    for (const PacketSpec& p : mid_level_packets({4000}, {}, {}, {}, {arena, SavedArena{Bytes(1126), {}, {}}}, {}))
        mid.push_back(p);
    Bytes level = write_save_file(0x11, 0x22, mid);
    // An alien record with references of every form, and a door.
    Bytes alien(814, 0);
    for (size_t o : {96, 700}) set_u32(alien, o, 1126);
    for (size_t o : {236, 264, 276, 560, 588}) set_u32(alien, o, 40);
    for (size_t o : {312, 632, 696}) set_u32(alien, o, 1);
    set_u32(alien, 688, 7);
    Bytes door = alien;
    door[330] = 0x10;
    set_u32(door, 770, 0);
    seed("savegame_fuzz", "alien", with_prefix({4}, alien));
    seed("savegame_fuzz", "door", with_prefix({4}, door));
    for (int how = 0; how <= 3; how++) {
        seed("savegame_fuzz", "start" + std::to_string(how), body(how, start));
        seed("savegame_fuzz", "clear" + std::to_string(how), body(how, clear));
        seed("savegame_fuzz", "level" + std::to_string(how), body(how, level));
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: zef-mkseeds DATA_DIR OUT_DIR\n");
        return 2;
    }
    std::string data = argv[1];
    out_dir = argv[2];
    mkdir(out_dir.c_str(), 0777);

    std::vector<Bytes> bundles;
    for (const Bytes& f : sample_files(data, ".BNI")) bundles.push_back(blob_of(f));
    bundles.push_back(make_bni_bundle({{"PIC", bni_image(4, 2, {1, 2, 3, 4, 5, 6, 7, 8})}, {"PAL", bni_item(0, Bytes(768, 9))}}));
    for (size_t i = 0; i < bundles.size(); i++) seed("bundle_fuzz", "b" + std::to_string(i), bundles[i]);
    rle_seeds(bundles);
    hero_seeds();
    std::vector<BniItem> hud = sample_hud_images();
    hud.push_back(sample_pickup_pictures());
    seed("hud_fuzz", "level", with_prefix({15, 7, 1, 0x0F, 100, 1, 5, 6}, make_bni_bundle(hud)));
    seed("hud_fuzz", "sequence", with_prefix({150, 0x80, 0, 0, 10, 0, 0, 0}, make_bni_bundle(hud)));
    // Patches to the sample stream bundle: none, the late stream, a byte of the directory.
    seed("stream_fuzz", "normal", {1});
    seed("stream_fuzz", "late", {3});
    seed("stream_fuzz", "patched", {1, 20, 0, 0x41});
    // The fall: the sample bundle and material list as they are, and each
    // with a byte changed.
    seed("fall_fuzz", "bundle", {0x01});
    seed("fall_fuzz", "materials", {0x03});
    seed("fall_fuzz", "bundle_patched", {0x11, 0x20, 0x00, 0x41});
    seed("fall_fuzz", "materials_patched", {0x03, 0x40, 0x00, 0x90});
    // The finale: the sample ending and bundle as they are, each with a byte
    // changed, and the two side by side.
    seed("finish_fuzz", "ending", {0x01});
    seed("finish_fuzz", "ending_patched", {0x01, 0x90, 0x01, 0x13});
    seed("finish_fuzz", "bundle_patched", {0x02, 0x10, 0x00, 0x41});
    {
        const Bytes palette = sample_picture_palette(1);
        const Bytes ending = make_flc_animation(600, 360, 33, palette.data(), sample_animation(1, 2));
        const Bytes bundle = make_bni_bundle(sample_finish_items());
        Bytes both = {0};
        const uint32_t n = uint32_t(ending.size());
        for (int k = 0; k < 4; k++) both.push_back(uint8_t(n >> (8 * k)));
        both.insert(both.end(), ending.begin(), ending.end());
        both.insert(both.end(), bundle.begin(), bundle.end());
        seed("finish_fuzz", "both", both);
    }

    {
        AnimTrack delta;
        delta.part = "BODY";
        delta.base = {0, 0, 0, 1, 1, 1};
        delta.delta_scale = 0.25f;
        delta.keys = {{1, {1, 2, 3, 4, 5, 6}}, {2, {-1, -2, -3, -4, -5, -6}}};
        AnimTrack matrix;
        matrix.part = "HEAD";
        matrix.base = {1, 0, 0};
        matrix.rotation_shift = 1;
        matrix.translation_shift = 8;
        matrix.matrices = {{16384, 0, 0, 5, 0, 16384, 0, 0, 0, 0, 16384, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
        AnimRecord r;
        r.frames = 3;
        r.tracks = {delta, matrix};
        r.root = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        r.refs = {{0, 0, 1, 0, 0, 2, 0, 0, 3}};
        seed("alanim_fuzz", "anim", with_prefix({2, 1, 0}, anim_record(r)));
        seed("alanim_fuzz", "path", with_prefix({0, 0, 1}, path_record({{0, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                                                                         {5, {5, 0, 0}, {1, 0, 0}, {1, 0, 0}},
                                                                         {5, {5, 2, 0}, {0, 1, 0}, {0, 1, 0}},
                                                                         {9, {5, 6, 0}, {0, 1, 0}, {0, 1, 0}}})));
    }

    int n = 0;
    for (const Bytes& f : sample_files(data, ".FTI")) seed("fti_fuzz", "t" + std::to_string(n++), with_prefix({1}, blob_of(f)));
    seed("fti_fuzz", "framed", with_prefix({0, 8, 0}, Bytes(40, 0x41)));

    n = 0;
    for (const Bytes& f : sample_files(data, ".GIF")) seed("gif_fuzz", "g" + std::to_string(n++), f);

    n = 0;
    for (const Bytes& f : sample_files(data, ".MTI")) {
        if (n < 4) seed("loadmats_fuzz", "m" + std::to_string(n), blob_of(f));
        if (n == 0) seed("readbin_fuzz", "mti", f);
        n++;
    }
    std::vector<Bytes> frames = {Bytes(256, 1), Bytes(256, 2)};
    seed("loadmats_fuzz", "forms", mti_image("SEED.MTI", {mti_texture("T", MTI_WRAP, 64, 8, Bytes(512, 3)),
                                                          mti_delta("D", 0, 16, 16, frames, 0.0f),
                                                          mti_strip("S", 0, 12, 4, 3, Bytes(156, 5))}));
    // Wrapped animated forms whose frames the masks read past: drawn from a padded copy.
    std::vector<Bytes> short_frames = {Bytes(64 * 8, 1), Bytes(64 * 8, 1)};
    short_frames[1][100] = 2;
    seed("loadmats_fuzz", "wrapped", mti_image("SEED.MTI", {mti_delta("D", MTI_WRAP, 64, 8, short_frames, 0.0f),
                                                            mti_strip("S", MTI_WRAP, 12, 4, 3, Bytes(156, 5))}));

    // Level sound archives have the form of sound-set files.
    n = 0;
    for (const Bytes& f : sample_files(data, ".SNI")) {
        if (n < 4) seed("soundset_fuzz", "s" + std::to_string(n), blob_of(f));
        if (n < 2) seed("archive_fuzz", "sample" + std::to_string(n), f);
        if (n == 0) seed("readbin_fuzz", "sni", f);
        n++;
    }
    Bytes tone = write_tone_wav(WavSpec{}, 440, 0.5, 20);
    WavSpec stereo;
    stereo.channels = 2, stereo.bits = 8, stereo.fmt_size = 18, stereo.fact = true;
    seed("soundset_fuzz", "small", write_sound_set("SEED.SNI", {{"TONE", 0, 20000, tone, 0},
                                                                 {"DATA", SOUNDSET_DATA_ITEM, 0, sound_set_data_item({1, 2, 3}), 0}}));
    seed("wav_fuzz", "mono16", tone);
    seed("wav_fuzz", "stereo8", write_tone_wav(stereo, 220, 0.5, 10));

    seed("readbin_fuzz", "blob", make_blob({1, 2, 3, 4, 5}));
    n = 0;
    for (const Bytes& f : sample_files(data, ".CFG")) seed("config_fuzz", "c" + std::to_string(n++), f);
    std::string cfg = sample_config_text();
    seed("config_fuzz", "sample", Bytes(cfg.begin(), cfg.end()));

    // The target takes files of up to 256 KiB; small animations of every
    // chunk kind besides.
    n = 0;
    for (const Bytes& f : sample_files(data, ".FLC"))
        if (f.size() <= (1u << 18)) seed("flic_fuzz", "f" + std::to_string(n++), f);
    flic_seeds();

    Bytes demo = write_packet_file({rate_packet(30), keys_packet({30, 57}), keys_packet({})});
    Bytes packets = {0};
    packets.insert(packets.end(), demo.begin() + 8, demo.end());
    seed("demo_fuzz", "keys", packets);
    std::string list = demo_set_text({{"BRIEF1.DEM", "BRIEF1.LBB"}, {"WALK1.DEM", "WALK1.LBB"}}) + "\tX.DEM\n\n";
    Bytes list_seed = {1};
    list_seed.insert(list_seed.end(), list.begin(), list.end());
    seed("demo_fuzz", "list", list_seed);
    for (auto [name, recording] : {std::pair{"briefing", sample_briefing_demo()}, {"walk", sample_walk_demo()}}) {
        Bytes whole = write_demo_file(recording);
        Bytes s = {2};
        s.insert(s.end(), whole.begin() + 8, whole.end());
        seed("demo_fuzz", name, s);
    }

    Bytes mesh = room_mesh();
    seed("mesh_fuzz", "room", mesh);
    seed("mesh_fuzz", "patched", patches(1, {4, 40, 200}, 0xFF));
    n = 0;
    for (const Bytes& f : sample_files(data, ".MTO"))
        for (const Bytes& b : overlay_blocks(f, 2))
            if (n < 4) seed("overlay_fuzz", "sample" + std::to_string(n++), b);
    seed("overlay_fuzz", "patched", patches(3, {8, 64, 300}, 0x80));

    // Two bytes of player settings, then the file: the sample movie with its
    // own header, and its first 64 KiB.
    n = 0;
    for (const Bytes& f : sample_files(data, ".MVE")) {
        if (f.size() > (1u << 19) - 2) continue;
        seed("movie_fuzz", "m" + std::to_string(n++), with_prefix({0x00, 0x80}, f));
        Bytes start(f.begin(), f.begin() + (f.size() < 65536 ? f.size() : 65536));
        seed("movie_fuzz", "m" + std::to_string(n++), with_prefix({0x21, 0x83}, start));
    }
    seed("movie_fuzz", "header", with_prefix({0x00, 0x00}, Bytes(64, 0)));
    // Direct copies into screen memory, linear and banked: a wide frame shown
    // in both copy modes, then narrower buffers shown before anything is
    // decoded into them; stretched: a frame, then one of a single block.
    {
        auto self_copies = [](int blocks) {
            Bytes words;
            for (int i = 0; i < blocks; i++) words.insert(words.end(), {0x00, 0x40});
            return words;
        };
        auto frame = [&](uint16_t w, uint16_t h, std::vector<MveOp> shows) {
            std::vector<MveOp> ops = {mve_video_buffers(0, w, h),
                                      mve_video(MVE_VIDEO_OLD, 0, 0, 0, w, h, 0, self_copies(w * h))};
            ops.insert(ops.end(), shows.begin(), shows.end());
            ops.push_back(mve_op(MVE_END_OF_CHUNK));
            return MveChunk{0, ops};
        };
        const MveChunk end = {0, {mve_op(MVE_END_OF_MOVIE)}};
        Bytes stale = mve_file({frame(80, 1, {mve_show_frame(1, 0, 0, 1), mve_show_frame(1, 0, 0, 2)}),
                                {0, {mve_video_buffers(0, 8, 1), mve_show_frame(1, 0, 0, 1), mve_op(MVE_END_OF_CHUNK)}},
                                end});
        Bytes narrow = mve_file({frame(40, 2, {mve_show_frame(1, 0, 0, 1)}), frame(1, 1, {mve_show_frame(1, 0, 0, 3)}),
                                 end});
        seed("movie_fuzz", "direct_linear", with_prefix({0x40, 0x80}, stale));
        seed("movie_fuzz", "direct_banked", with_prefix({0xC0, 0x80}, stale));
        seed("movie_fuzz", "stretch_linear", with_prefix({0x48, 0x80}, narrow));
        seed("movie_fuzz", "stretch_banked", with_prefix({0xC8, 0x80}, narrow));
    }

    // Level data and level scripts (the file check and the interpreter): the
    // sample levels' blobs, and patches to the target's own sample.
    const std::pair<const char*, const char*> level_targets[] = {
        {".DTI", "leveldata_fuzz"}, {".CMI", "scriptfile_fuzz"}, {".CMI", "script_fuzz"}};
    for (const auto& [kind, target] : level_targets) {
        n = 0;
        for (const Bytes& f : sample_files(data, kind))
            if (n < 3) seed(target, "level" + std::to_string(n++), blob_of(f));
        seed(target, "patched", patches(1, {20, 100, 400}, 0xFF));
    }

    // The interpreter from the blob's first byte (an even one: the bytes
    // are the blob): a box fan and a conveyor, both with the empty name.
    {
        AssembledScript fans;
        if (!assemble_script("OP_MAKE_BOX_FAN \"\" 0 0 0 5 5 5 0 3 10\n"
                             "OP_MAKE_CONVEYOR 3 \"\" 5 0 2 0 1 0\nOP_STOP\n",
                             0, &fans)) {
            fprintf(stderr, "zef-mkseeds: %s\n", fans.error.c_str());
            failed = true;
        }
        seed("script_fuzz", "unnamed_fans", fans.bytes);
    }

    seed("sky_fuzz", "plain", sky_seed(16, 4, 0));
    seed("sky_fuzz", "reflected", sky_seed(8, 3, 20));

    Bytes wav = write_tone_wav(WavSpec{}, 330, 0.5, 30);
    seed("archive_fuzz", "sounds", archive_seed({{"MUSIC1", 2, 30000, wav, 0}, {"CORR1", SOUNDSET_DATA_ITEM, 0, mesh, 0}}));
    seed("archive_fuzz", "empty", archive_seed({}));

    // The front end's still images: a whole sample picture and a short run.
    seed("introstill_fuzz", "sample", encode_intro_still_image(sample_intro_still_pixels(0)));
    seed("introstill_fuzz", "short", encode_intro_still_image(Bytes(700, 9)));

    // The hardware programs' unpacker: a sample still as the bundle's one
    // item, the same cut short in its image and in its palettes, and a bundle
    // of both stills.
    const Bytes still = sample_intro_still(0);
    seed("options16_fuzz", "item", with_prefix({0}, still));
    seed("options16_fuzz", "cut", with_prefix({0}, Bytes(still.begin(), still.begin() + still.size() / 2)));
    seed("options16_fuzz", "palettes", with_prefix({0}, Bytes(still.begin(), still.begin() + 1000)));
    seed("options16_fuzz", "bundle",
         with_prefix({1}, make_bni_bundle({{"INTRO1A", still}, {"INTRO2", sample_intro_still(1)}})));

    // Backdrop copies: picture size, scroll, top row, target size, a camera
    // matrix and the eye shifts, then a few picture bytes; one picture
    // narrower than the target, one wider.
    for (const auto& [width, scroll] : {std::pair<uint32_t, uint32_t>{199, 650}, {1199, 0xFFFFFF00u}}) {
        Bytes b;
        for (uint32_t v : {width, uint32_t(119), scroll, uint32_t(3), uint32_t(600), uint32_t(360)}) put_u32(b, v);
        for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 10.f, 20.f, 30.f}) put_f32(b, v);
        put_u32(b, 45);
        put_u32(b, 7);
        for (int i = 0; i < 64; i++) put_u8(b, uint8_t(i * 5));
        seed("gfxtback_fuzz", "w" + std::to_string(width), b);
    }

    save_seeds();
    for (const char* text : {"\\cLevel 1\\n\\n\\iMission:\\d reach the exit\\10p\\nof level 1\\n\\40xback",
                             "\\-40c\\120nA\\y\\x\\qB\\", "plain text without escapes"}) {
        Bytes b;
        put_u8(b, 40);
        put_u8(b, 32);
        put_bytes(b, text, strlen(text));
        seed("teletype_fuzz", "t" + std::to_string(b.size()), b);
    }
    execute_seeds();
    return failed ? 1 : 0;
}
