/*
 * Builds arena overlay archives in memory, from the inside out. A block is joined from ready-made
 * parts and a second section that carries its own entry table; the archive then puts each block,
 * with its size in front, behind a directory. Offsets are written before the data they point to,
 * so sizes are worked out first and every offset is a running sum that has to follow the order of
 * appending.
 */
#include "tools/zefdata/mto.h"

#include "tools/zefdata/blob.h"

static Bytes empty_material_image() {
    Bytes b;
    put_name(b, "", 16);
    put_u32(b, 0);
    return b;
}

static void put_entry_name(Bytes& b, const std::string& name) {
    if (name.size() == 8)
        put_bytes(b, name.data(), 8);  // a full field, no terminator
    else
        put_name(b, name.c_str(), 8);
}

// The second section: counts, entries, then the items in entry order.
static Bytes second_section(const MtoBlock& blk) {
    Bytes b;
    put_u32(b, uint32_t(blk.anims.size()));
    put_u32(b, uint32_t(blk.models.size()));
    put_u32(b, uint32_t(blk.sounds.size()));
    // Items start after the three counts and the entry tables: one animation, one model and one
    // sound give 12 + 24 + 24 = 60. The loops at the end must append the items in this same order
    // and without padding.
    uint32_t at = uint32_t(12 + 12 * (blk.anims.size() + blk.models.size()) + 24 * blk.sounds.size());
    for (const std::vector<MtoItem>* list : {&blk.anims, &blk.models})
        for (const MtoItem& it : *list) {
            put_entry_name(b, it.name);
            put_u32(b, at);
            at += uint32_t(it.bytes.size());
        }
    for (const SoundSetItem& s : blk.sounds) {
        if (s.name.size() == 12)
            put_bytes(b, s.name.data(), 12);
        else
            put_name(b, s.name.c_str(), 12);
        put_u16(b, s.flags);
        put_u16(b, s.volume);
        put_u32(b, at);
        put_u32(b, uint32_t(s.bytes.size()));
        at += uint32_t(s.bytes.size());
    }
    for (const std::vector<MtoItem>* list : {&blk.anims, &blk.models})
        for (const MtoItem& it : *list) put_bytes(b, it.bytes);
    for (const SoundSetItem& s : blk.sounds) put_bytes(b, s.bytes);
    return b;
}

Bytes mto_block(const MtoBlock& blk, MtoBlockOffsets* where) {
    Bytes mats = blk.materials.empty() ? empty_material_image() : blk.materials;
    Bytes second = second_section(blk);
    MtoBlockOffsets o;
    o.materials = 16;
    o.second = o.materials + uint32_t(mats.size());
    o.palette = o.second + uint32_t(second.size());
    o.mesh = o.palette + uint32_t(blk.palette.size());
    o.size = o.mesh + uint32_t(blk.mesh.size());
    Bytes b;
    // The stored value is 4 less than the real offset: with the 20-byte empty list the second
    // section starts at 36 and 32 is written.
    put_u32(b, o.second - 4);
    put_u32(b, o.palette);
    put_u32(b, o.mesh);
    put_u32(b, 0);
    put_bytes(b, mats);
    put_bytes(b, second);
    put_bytes(b, blk.palette);
    put_bytes(b, blk.mesh);
    if (where) *where = o;
    return b;
}

Bytes mto_file(const char* file_name, const std::vector<MtoBlock>& blocks) {
    std::vector<Bytes> bodies;
    for (const MtoBlock& blk : blocks) bodies.push_back(mto_block(blk));
    Bytes rest;  // after the name field
    put_u32(rest, uint32_t(blocks.size()));
    // Two blocks put the first record at 24 + 24 = 48; if its body has 100 bytes, the next record
    // is at 152.
    uint32_t at = MTO_DIRECTORY + MTO_ENTRY_BYTES * uint32_t(blocks.size());
    for (size_t i = 0; i < blocks.size(); i++) {
        put_entry_name(rest, blocks[i].arena);
        put_u32(rest, at);
        at += 4 + uint32_t(bodies[i].size());
    }
    for (const Bytes& body : bodies) {
        put_u32(rest, uint32_t(body.size()));
        put_bytes(rest, body);
    }
    return make_named_blob(file_name, rest);
}
