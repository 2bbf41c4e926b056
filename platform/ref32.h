// 32-bit references into the game address space, and 32-bit call-back ids.
//
// ref32<T> is what a pointer field of a byte-exact record holds: an offset
// from the start of the space, 0 for null. It has alignment 1 so that it can
// sit at any offset of a packed record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "platform/space.h"

#pragma pack(push, 1)
template <class T>
struct ref32 {
    uint32_t off;

    ref32() = default;
    ref32(std::nullptr_t) : off(0) {}
    ref32(T* p) : off(p ? space_offset_of(p) : 0) {}

    // Raw form: sentinel values such as -1 that are not addresses.
    static ref32 raw(uint32_t v) { ref32 r; r.off = v; return r; }
    uint32_t raw() const { return off; }

    T* get() const { return off ? reinterpret_cast<T*>(space_base() + off) : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return off != 0; }

    // Byte arithmetic for positions inside a blob.
    ref32 add_bytes(int32_t n) const { return raw(off + uint32_t(n)); }
    template <class U> ref32<U> as() const { return ref32<U>::raw(off); }

    bool operator==(const ref32& o) const { return off == o.off; }
    bool operator!=(const ref32& o) const { return off != o.off; }
    bool operator==(std::nullptr_t) const { return off == 0; }
    bool operator!=(std::nullptr_t) const { return off != 0; }
};
#pragma pack(pop)

static_assert(sizeof(ref32<int>) == 4 && alignof(ref32<int>) == 1);

// cb32<Fn>: a call-back stored in a record, as an index into a fixed table of
// functions of one signature. Index 0 is the null call-back.
constexpr uint32_t CB32_MAX = 256;

template <class Fn>
struct Cb32Table {
    static inline Fn fns[CB32_MAX] = {};
    static inline uint32_t count = 1;
};

#pragma pack(push, 1)
template <class Fn>
struct cb32 {
    uint32_t index;

    cb32() = default;
    cb32(std::nullptr_t) : index(0) {}
    static cb32 raw(uint32_t v) { cb32 c; c.index = v; return c; }

    // The id of f, registered on first use; the same function always gets the
    // same id for the life of the process.
    static cb32 of(Fn f) {
        cb32 c; c.index = 0;
        if (!f) return c;
        auto& t = Cb32Table<Fn>::count;
        for (uint32_t i = 1; i < t; i++)
            if (Cb32Table<Fn>::fns[i] == f) { c.index = i; return c; }
        if (t >= CB32_MAX) {
            fprintf(stderr, "cb32: call-back table full\n");
            abort();
        }
        Cb32Table<Fn>::fns[t] = f;
        c.index = t++;
        return c;
    }
    Fn get() const { return index < CB32_MAX && index < Cb32Table<Fn>::count ? Cb32Table<Fn>::fns[index] : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const cb32& o) const { return index == o.index; }
    bool operator!=(const cb32& o) const { return index != o.index; }

    template <class... A>
    auto operator()(A&&... a) const { return get()(static_cast<A&&>(a)...); }
};
#pragma pack(pop)
