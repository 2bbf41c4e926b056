// Length-prefixed binary files: a u32 length n, then n bytes. The blobs of
// material lists, sound banks, level data, level scripts and overlay archives
// begin with a 16-byte field holding the file's own base name and extension.
#pragma once
#include "tools/zefdata/bytes.h"

constexpr size_t BLOB_NAME_FIELD = 16;

// The base name and extension of a file name that may be a game path.
const char* blob_base_name(const char* file_name);
// The whole file: length, then the body.
Bytes make_blob(const Bytes& body);
// The whole file of a blob that carries its name: length, the name field
// (the base name and extension of file_name, which may be a game path), then
// the rest of the body.
Bytes make_named_blob(const char* file_name, const Bytes& rest);
