#include "tools/zefdata/cmi.h"

#include <cstdio>
#include <cstdlib>

#include "tools/zefdata/blob.h"

static void put_short_text(Bytes& b, const std::string& text) {
    if (text.size() > 254) {
        fprintf(stderr, "zefdata: script name \"%s\" is too long\n", text.c_str());
        abort();
    }
    put_u8(b, uint8_t(text.size() + 1));
    put_bytes(b, text.data(), text.size());
    put_u8(b, 0);
}

void put_cmi_entry(Bytes& b, const std::string& name, uint32_t offset) {
    put_short_text(b, name);
    put_u32(b, offset);
}

namespace {

// The directories are written with offsets of 0 first and patched once the
// data after them is laid out.
struct Patch {
    size_t at;   // where the u32 lies
    size_t ref;  // index into the data pieces
};

struct Layout {
    Bytes head;
    std::vector<Patch> patches;
    std::vector<Bytes> pieces;

    void entry(const std::string& name, Bytes piece) {
        put_short_text(head, name);
        patches.push_back({head.size(), pieces.size()});
        pieces.push_back(std::move(piece));
        put_u32(head, 0);
    }
    void zero_entry(const std::string& name) { put_cmi_entry(head, name, 0); }
};

Bytes least_script() { return Bytes{CMI_SCRIPT_END}; }

}  // namespace

Bytes cmi_image(const char* file_name, const CmiFile& f) {
    Layout l;
    put_name(l.head, blob_base_name(file_name), BLOB_NAME_FIELD);
    put_u32(l.head, uint32_t(f.hotspot_scripts.size()));
    for (const std::string& k : f.hotspot_scripts) l.entry(k, least_script());
    put_u32(l.head, uint32_t(f.types.size()));
    for (const CmiType& t : f.types) {
        if (t.name.size() > 8) {
            fprintf(stderr, "zefdata: enemy type name \"%s\" is longer than 8\n", t.name.c_str());
            abort();
        }
        if (t.model.empty())
            l.zero_entry(t.name);
        else
            l.entry(t.name, t.model);
    }
    put_u32(l.head, uint32_t(f.entry_scripts.size()));
    for (const std::string& k : f.entry_scripts) l.entry(k, least_script());
    put_u32(l.head, uint32_t(f.arenas.size()));
    // Arena records are patched in a second round: their script offsets
    // follow all other pieces.
    std::vector<size_t> arena_pieces;
    for (const CmiArena& a : f.arenas) {
        Bytes rec;
        for (const std::string& m : a.music) {
            if (m.size() > 11) {
                fprintf(stderr, "zefdata: music name \"%s\" is longer than 11\n", m.c_str());
                abort();
            }
            put_short_text(rec, m);
        }
        put_u32(rec, 0);
        arena_pieces.push_back(l.pieces.size());
        l.entry(a.name, rec);
    }
    std::vector<size_t> at(l.pieces.size());
    Bytes out = l.head;
    for (size_t i = 0; i < l.pieces.size(); i++) {
        at[i] = out.size();
        put_bytes(out, l.pieces[i]);
    }
    for (const Patch& p : l.patches) set_u32(out, p.at, uint32_t(at[p.ref]));
    for (size_t i = 0; i < f.arenas.size(); i++) {
        if (!f.arenas[i].script) continue;
        size_t rec = at[arena_pieces[i]];
        size_t script_field = rec + 1 + out[rec] + 1 + out[rec + 1 + out[rec]];
        set_u32(out, script_field, uint32_t(out.size()));
        put_bytes(out, least_script());
    }
    return out;
}

Bytes cmi_file(const char* file_name, const CmiFile& f) { return make_blob(cmi_image(file_name, f)); }
