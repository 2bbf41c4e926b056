/*
 * Turns each row of SAMPLE_FINISH_SOUNDS into a tone item under the row's name, in table order,
 * and writes them as one bundle.
 */
#include "tools/zefdata/finish.h"

#include "tools/zefdata/wav.h"

std::vector<BniItem> sample_finish_items() {
    WavSpec spec;
    std::vector<BniItem> items;
    for (const SampleFinishSound& s : SAMPLE_FINISH_SOUNDS) items.push_back({s.name, write_tone_wav(spec, s.hz, 0.4, s.ms)});
    return items;
}

bool write_sample_finish(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\FINISH.BNI"), make_bni(sample_finish_items()));
}
