// zef-mkdata DIR: writes the sample data directory, a small complete game of
// procedural content, with the writers of the zefdata library.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include "tools/zefdata/demo.h"
#include "tools/zefdata/endmovie.h"
#include "tools/zefdata/fall.h"
#include "tools/zefdata/finish.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/lbb.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/mti.h"
#include "tools/zefdata/pictures.h"
#include "tools/zefdata/sounds.h"
#include "tools/zefdata/stats.h"
#include "tools/zefdata/stream.h"
#include "tools/zefdata/zefcfg.h"

// Runs a fixed table of writers in order against the one directory named on the command line and
// stops at the first that reports failure. Files written by earlier steps then stay on disk, since
// nothing is rolled back. The exit status is 2 for a wrong argument count, 1 for a failed step and
// 0 once every step has succeeded.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: zef-mkdata DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // The result is ignored because mkdir also fails when the directory already exists, as on a
    // second run. It creates only the last path component: for a/b, a must exist.
    mkdir(dir.c_str(), 0755);
    // A writer returns false on failure; what is the noun phrase that follows "cannot write the"
    // in the error message.
    struct Step {
        const char* what;
        bool (*write)(const std::string& dir);
    };
    static const Step steps[] = {
        {"ZEF.CFG", write_sample_config},
        {"loading pictures", write_sample_loading_pictures},
        {"sounds", write_sample_sounds},
        {"font and text table", write_sample_text_table},
        {"front-end pack", write_sample_front_end},
        {"material lists", write_sample_materials},
        {"level set", write_sample_levels},
        {"free fall", write_sample_fall},
        {"animations and pictures", write_sample_pictures},
        {"end movie", write_sample_movie},
        {"finale's sounds", write_sample_finish},
        {"intermission bundle", write_sample_stats},
        {"demo set", write_sample_demos},
        {"stream", write_sample_stream},
    };
    for (const Step& s : steps) {
        if (!s.write(dir)) {
            fprintf(stderr, "zef-mkdata: cannot write the %s into %s\n", s.what, dir.c_str());
            return 1;
        }
    }
    return 0;
}
