#include "tools/zefdata/bni.h"

#include "tools/zefdata/blob.h"

#include <cstdio>
#include <cstdlib>

static void pad_to_4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

Bytes make_bni_bundle(const std::vector<BniItem>& items) {
    Bytes b;
    put_u32(b, uint32_t(items.size()));
    for (const BniItem& item : items) {
        if (item.name.size() >= BNI_NAME_FIELD) {
            fprintf(stderr, "zefdata: bundle item name \"%s\" is longer than 11 characters\n",
                    item.name.c_str());
            abort();
        }
        put_name(b, item.name.c_str(), BNI_NAME_FIELD);
        put_u32(b, 0);  // offset, set below
    }
    for (size_t i = 0; i < items.size(); i++) {
        pad_to_4(b);
        set_u32(b, 4 + i * BNI_ENTRY_SIZE + BNI_NAME_FIELD, uint32_t(b.size()));
        put_bytes(b, items[i].bytes);
    }
    return b;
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
