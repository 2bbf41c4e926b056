// A script blob in the game space holding one part-slot script for the tests
// of the part hits: each run adds one to the level statistic the scripts
// count (OP_ADD_STAT) and writes 7 into variable 0 of the arena it runs in.
#pragma once
#include <cstring>
#include <map>
#include <string>

#include "main/aliens/levelscript.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "platform/space.h"
#include "tools/zefdata/cmi.h"

struct OneShotScript {
    uint8_t* blob = nullptr;
    uint8_t* script = nullptr;

    OneShotScript() {
        CmiFile f;
        f.source = "slot: OP_ADD_STAT 1 1\n OP_SET_VAR 1 0 7\n .end\n";
        std::map<std::string, uint32_t> labels;
        Bytes b = cmi_image("ONESHOT.CMI", f, &labels);
        blob = static_cast<uint8_t*>(space_calloc(b.size()));
        memcpy(blob, b.data(), b.size());
        ScriptBlob = blob;
        script_blob_size = uint32_t(b.size());
        script = blob + labels["slot"];
        hero_record()->level_stats[4] = 0;
    }
    ~OneShotScript() {
        ScriptBlob = nullptr;
        script_blob_size = 0;
        space_free(blob);
    }
    OneShotScript(const OneShotScript&) = delete;
    OneShotScript& operator=(const OneShotScript&) = delete;

    int runs() const { return hero_record()->level_stats[4]; }
};
