// Image bundle directories from arbitrary bytes: a bundle that passes the
// check can be searched for every name in it, and each item's header and the
// pixels of every image that fits are read without leaving the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "main/app/bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    if (!check_bundle(bytes.data(), uint32_t(size))) return 0;
    use_bundle(bytes.data(), uint32_t(size), "FUZZ.BNI");
    uint32_t count;
    memcpy(&count, bytes.data(), 4);
    volatile uint8_t last = 0;
    for (uint32_t i = 0; i < count; i++) {
        const char* name = reinterpret_cast<const char*>(bytes.data() + 4 + i * sizeof(BniEntry));
        uint8_t* item = find_bundle_item(name);
        if (!item) __builtin_trap();  // every listed name is found
        size_t at = size_t(item - bytes.data());
        unsigned w = item[0] | item[1] << 8, h = item[2] | item[3] << 8;
        if (at + 4 + size_t(w) * h <= size && w * h) last = item[4 + w * h - 1];
    }
    (void)last;
    forget_bundle();
    return 0;
}
