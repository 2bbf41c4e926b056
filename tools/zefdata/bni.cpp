/*
 * Builds image bundles and their items. The directory writer lays the items out and the length
 * prefix goes on last, so the offsets inside a bundle don't count it.
 */
#include "tools/zefdata/bni.h"

#include "tools/zefdata/blob.h"

#include <cstdio>
#include <cstdlib>

Bytes make_bni_bundle(const std::vector<BniItem>& items) {
    std::vector<NamedBytes> dir;
    for (const BniItem& item : items) {
        // Stricter than put_name, which would take 12 characters and leave no room for the
        // terminating zero.
        if (item.name.size() >= BNI_NAME_FIELD) {
            fprintf(stderr, "zefdata: bundle item name \"%s\" is longer than 11 characters\n",
                    item.name.c_str());
            abort();
        }
        // Only pointers are kept here, so the loop must refer to the caller's items and not to
        // copies.
        dir.push_back({item.name.c_str(), &item.bytes});
    }
    return make_name_directory(dir, BNI_NAME_FIELD);
}

Bytes make_bni(const std::vector<BniItem>& items) {
    return make_blob(make_bni_bundle(items));
}

Bytes bni_image(uint16_t width, uint16_t height, const Bytes& pixels) {
    if (pixels.size() != size_t(width) * height) {
        fprintf(stderr, "zefdata: image of %ux%u given %zu pixels\n", width, height, pixels.size());
        abort();
    }
    Bytes b;
    put_u16(b, width);
    put_u16(b, height);
    put_bytes(b, pixels);
    return b;
}

Bytes bni_item(uint32_t header, const Bytes& payload) {
    Bytes b;
    put_u32(b, header);
    put_bytes(b, payload);
    return b;
}
