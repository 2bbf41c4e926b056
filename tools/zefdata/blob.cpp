/*
 * Puts a length in front of a body, which may start with a name field.
 */
#include "tools/zefdata/blob.h"

#include <cstring>

Bytes make_blob(const Bytes& body) {
    Bytes b;
    // The length leaves out its own 4 bytes: a named blob with a 10-byte rest stores 26.
    put_u32(b, uint32_t(body.size()));
    put_bytes(b, body);
    return b;
}

const char* blob_base_name(const char* file_name) {
    const char* base = file_name;
    for (const char* c = file_name; *c; c++)
        if (*c == '\\' || *c == '/') base = c + 1;
    return base;
}

Bytes make_named_blob(const char* file_name, const Bytes& rest) {
    Bytes body;
    put_name(body, blob_base_name(file_name), BLOB_NAME_FIELD);
    put_bytes(body, rest);
    return make_blob(body);
}
