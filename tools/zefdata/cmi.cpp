/*
 * Builds a level script blob by writing the directories with zero offsets and filling these in
 * later. cmi_image collects entry names in a Layout and sets model blocks, arena records and least
 * streams aside as pieces. Once the directories are complete, the script source is assembled to
 * follow them and the pieces go after it. A name that is too long, a source that does not assemble
 * or an undefined label prints a message and aborts.
 */
#include "tools/zefdata/cmi.h"

#include <cstdio>
#include <cstdlib>

#include "tools/zefdata/blob.h"
#include "tools/zefdata/script.h"

// The length byte counts the closing zero, so 254 characters give 255, the most a u8 holds. An
// empty text becomes the bytes 1, 0.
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

// An entry whose offset is a label of the assembled data area.
struct LabelPatch {
    size_t at;
    std::string label;
};

struct Layout {
    Bytes head;
    std::vector<Patch> patches;
    std::vector<LabelPatch> label_patches;
    std::vector<Bytes> pieces;

    void entry(const std::string& name, Bytes piece) {
        put_short_text(head, name);
        // Both sizes are read before anything is added: head.size() is where the zero u32 below
        // lands, pieces.size() the index the new piece gets.
        patches.push_back({head.size(), pieces.size()});
        pieces.push_back(std::move(piece));
        put_u32(head, 0);
    }
    void zero_entry(const std::string& name) { put_cmi_entry(head, name, 0); }
    void script(const CmiScript& s);
};

Bytes least_script() { return Bytes{CMI_SCRIPT_END}; }

void Layout::script(const CmiScript& s) {
    if (s.label.empty()) {
        entry(s.key, least_script());
        return;
    }
    put_short_text(head, s.key);
    label_patches.push_back({head.size(), s.label});
    put_u32(head, 0);
}

uint32_t label_offset(const AssembledScript& a, const std::string& label) {
    auto f = a.labels.find(label);
    if (f == a.labels.end()) {
        fprintf(stderr, "zefdata: script label \"%s\" is not defined\n", label.c_str());
        abort();
    }
    return f->second;
}

}  // namespace

Bytes cmi_image(const char* file_name, const CmiFile& f, std::map<std::string, uint32_t>* labels) {
    Layout l;
    put_name(l.head, blob_base_name(file_name), BLOB_NAME_FIELD);
    put_u32(l.head, uint32_t(f.hotspot_scripts.size()));
    for (const CmiScript& k : f.hotspot_scripts) l.script(k);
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
    for (const CmiScript& k : f.entry_scripts) l.script(k);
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
    AssembledScript data;
    // The head must not grow from here on: its size is the blob offset of the first data byte, and
    // the label offsets are counted from it.
    if (!assemble_script(f.source, uint32_t(l.head.size()), &data)) {
        fprintf(stderr, "zefdata: %s: %s\n", file_name, data.error.c_str());
        abort();
    }
    if (labels) *labels = data.labels;
    for (const LabelPatch& p : l.label_patches) set_u32(l.head, p.at, label_offset(data, p.label));
    std::vector<size_t> at(l.pieces.size());
    Bytes out = l.head;
    put_bytes(out, data.bytes);
    for (size_t i = 0; i < l.pieces.size(); i++) {
        // Pieces follow without padding: after 60 bytes of head and 10 of data, pieces of 1 and 8
        // bytes land at 70 and 71.
        at[i] = out.size();
        put_bytes(out, l.pieces[i]);
    }
    for (const Patch& p : l.patches) set_u32(out, p.at, uint32_t(at[p.ref]));
    for (size_t i = 0; i < f.arenas.size(); i++) {
        const CmiArena& a = f.arenas[i];
        if (!a.script && a.script_label.empty()) continue;
        size_t rec = at[arena_pieces[i]];
        // Steps over both music names by their length bytes. With "AB" and an empty name the
        // record starts 3, A, B, 0, 1, 0, so the u32 lies at rec + 1 + 3 + 1 + 1 = rec + 6.
        size_t script_field = rec + 1 + out[rec] + 1 + out[rec + 1 + out[rec]];
        if (!a.script_label.empty()) {
            set_u32(out, script_field, label_offset(data, a.script_label));
            continue;
        }
        // The stream goes at the very end, so its offset is taken before it is appended and the
        // pieces keep their places.
        set_u32(out, script_field, uint32_t(out.size()));
        put_bytes(out, least_script());
    }
    return out;
}

Bytes cmi_file(const char* file_name, const CmiFile& f) { return make_blob(cmi_image(file_name, f)); }
