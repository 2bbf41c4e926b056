// The front end's IntroStill images from arbitrary bytes: the decoder reads
// nothing past the stream it is given and writes nothing past the view.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/viewbuf.h"
#include "main/frontend/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both blocks exactly sized, so any read or write past them is caught.
    static uint8_t* view = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    std::vector<uint8_t> stream(data, data + size);
    int n = decode_intro_still(stream.data(), uint32_t(stream.size()), view);
    if (n < -1 || n > VIEW_BYTES) abort();
    return 0;
}
