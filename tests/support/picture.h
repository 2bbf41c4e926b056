// Reference pictures of the whole-program tests: a run of game_soft on a
// copy of the sample data driven by a key script with its first saved
// screenshot and its debug log (with helpers for the log's lines), and
// reference images kept as PGM files (the view's palette indices as grey
// levels) that a decoded screenshot (screenshots.h) is held against.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

// game_soft -flagsTL on a copy of the sample data with the key script
// (run_script), closed after that many passes, in development mode when
// asked; its first screenshot and its debug log.
struct ShotRun {
    ProgramRun run;
    Bytes shot;       // zefs_001.gif's bytes
    std::string log;  // debug.err
};

// The key script's start of a level run: the front end's first key at pass
// 10, the level's developer key (the digit 3 + level index) at 20.
inline KeyScript level_keys(int digit) { return KeyScript().tap(10, SCRIPT_ENTER).tap(20, script_digit(digit)); }

// How many times the text holds what (a run's log and its lines).
inline int count_text(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The log's lines in order.
inline std::vector<std::string> log_lines(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

inline ShotRun run_with_keys(const KeyScript& keys, int close_after, bool development) {
    SampleDataCopy data;
    ProgramEnv env;
    if (development) env.push_back({"zef_development", "1"});
    ShotRun r;
    r.run = run_script(data, keys, close_after, "", {"-flagsTL"}, env).run;
    read_file(data.path("zefs_001.gif"), &r.shot);
    r.log = read_host_file(data.path("debug.err"));
    return r;
}

// The game's own screenshots in the data copy, zefs_001.gif on, in order.
inline std::vector<Picture> game_gif_shots(const SampleDataCopy& data) {
    std::vector<Picture> shots;
    for (int n = 1;; n++) {
        char name[32];
        snprintf(name, sizeof name, "zefs_%03d.gif", n);
        Bytes gif;
        if (!read_file(data.path(name), &gif)) break;
        shots.push_back(decode_gif(gif));
    }
    return shots;
}

inline bool write_pgm(const std::string& path, const Picture& p) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5\n%d %d\n255\n", p.width, p.height);
    bool ok = fwrite(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
    return fclose(f) == 0 && ok;
}

inline bool read_pgm(const std::string& path, Picture* p) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int max = 0;
    bool ok = fscanf(f, "P5 %d %d %d", &p->width, &p->height, &max) == 3 && fgetc(f) == '\n' && p->width > 0 &&
              p->height > 0 && p->width <= 640 && p->height <= 480;
    if (ok) {
        p->pixels.assign(size_t(p->width) * size_t(p->height), 0);
        ok = fread(p->pixels.data(), 1, p->pixels.size(), f) == p->pixels.size();
    }
    fclose(f);
    return ok;
}

// The shot against its stored reference image (named name.pgm); with
// ZEF_REMAKE_REFERENCE set the reference is written from the shot instead.
inline void expect_reference(const Picture& shot, const std::string& reference, const char* name) {
    if (getenv("ZEF_REMAKE_REFERENCE")) {
        ASSERT_TRUE(write_pgm(reference, shot)) << reference;
        printf("wrote %s\n", reference.c_str());
        return;
    }
    Picture want;
    ASSERT_TRUE(read_pgm(reference, &want)) << "no reference image " << reference;
    ASSERT_EQ(want.width, shot.width);
    int differ = 0;
    for (size_t i = 0; i < shot.pixels.size() && i < want.pixels.size(); i++) differ += shot.pixels[i] != want.pixels[i];
    if (differ) {
        std::string got = testing_temp_dir(name) + "/" + name + ".pgm";
        write_pgm(got, shot);
        ADD_FAILURE() << differ << " pixels differ from " << reference << "; this frame is " << got;
    }
}
