// A small world for the alien tests: two arenas in the game space, the pool
// reset, the hero record cleared and a script blob assembled from text with
// the data tools and placed in the space.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/cmi.h"

struct ScriptWorld : testing::Test {
    static constexpr int ARENAS = 3;
    Arena* arenas = nullptr;
    uint8_t* blob = nullptr;
    std::map<std::string, uint32_t> labels;
    Damp* hero = hero_record();
    AppLogDir logdir{"aliens"};

    void SetUp() override {
        arenas = static_cast<Arena*>(space_calloc(ARENAS * sizeof(Arena)));
        const char* names[ARENAS] = {"ROOM1", "ROOM2", "ROOM3"};
        for (int i = 0; i < ARENAS; i++) {
            memcpy(arenas[i].name, names[i], strlen(names[i]));
            init_chunk_list(&arenas[i]);
        }
        arena_table = arenas;
        arena_count = ARENAS;
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        hero->current_arena = &arenas[0];
        reset_alien_pool();
        reset_script_scratch();
        memcpy(EnemyTypeTable[0].name, "XT", 3);
        game_timer.seconds = 1.0f / 30;
    }
    void TearDown() override {
        arena_table = nullptr;
        arena_count = 0;
        memset(static_cast<void*>(hero), 0, sizeof *hero);
        ScriptBlob = nullptr;
        script_blob_size = 0;
        if (blob) space_free(blob);
        space_free(arenas);
    }
    // The blob of a script file with this data area and these entries.
    void load(const std::string& source, CmiFile f = CmiFile{}) {
        f.source = source;
        Bytes b = cmi_image("TEST.CMI", f, &labels);
        if (blob) space_free(blob);
        blob = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(blob, b.data(), b.size());
        ScriptBlob = blob;
        script_blob_size = uint32_t(b.size());
        snprintf(script_blob_name, 32, "TEST.CMI");
    }
    uint8_t* at(const char* label) {
        auto f = labels.find(label);
        EXPECT_NE(f, labels.end()) << label;
        return f == labels.end() ? nullptr : ScriptBlob + f->second;
    }
    uint32_t off(const char* label) { return uint32_t(at(label) - ScriptBlob); }
    // A live alien of record 0 in arena 0 whose script starts at the label.
    Alien* alien_at(const char* label, int arena = 0) {
        Alien* a = alloc_alien(&arenas[arena]);
        a->type = &EnemyTypeTable[0];
        a->script_pos = label ? at(label) : nullptr;
        return a;
    }
    std::string log() { return logdir.log(); }
};
