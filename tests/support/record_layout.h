// Layout checks of byte-exact records: each row writes a fill pattern
// through one named field of a zeroed record and expects exactly the bytes
// [offset, offset + width) to carry it.
#pragma once
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

constexpr unsigned char LAYOUT_FILL = 0xA5;

template <class T>
T layout_pattern() {
    T t;
    std::memset(static_cast<void*>(&t), LAYOUT_FILL, sizeof(T));
    return t;
}

template <class R>
struct LayoutRow {
    const char* field;
    size_t offset;
    size_t width;
    void (*write)(R&);
};

// Writes the pattern into every element of the field, by value (packed
// members are never bound to references).
#define LAYOUT_ROW(R, field, off, width)                                          \
    LayoutRow<R>{#field, (off), (width), [](auto& r) {                            \
        using F = std::remove_cvref_t<decltype(r.field)>;                         \
        using E = std::remove_all_extents_t<F>;                                   \
        if constexpr (std::rank_v<F> == 0) {                                      \
            r.field = layout_pattern<E>();                                        \
        } else if constexpr (std::rank_v<F> == 1) {                               \
            for (size_t i = 0; i < std::extent_v<F>; i++)                         \
                r.field[i] = layout_pattern<E>();                                 \
        } else {                                                                  \
            for (size_t i = 0; i < std::extent_v<F, 0>; i++)                      \
                for (size_t j = 0; j < std::extent_v<F, 1>; j++)                  \
                    r.field[i][j] = layout_pattern<E>();                          \
        }                                                                         \
    }}

// Checks each row on its own.
template <class R>
void expect_fields(std::initializer_list<LayoutRow<R>> rows) {
    static_assert(std::is_trivially_copyable_v<R>);
    for (const LayoutRow<R>& row : rows) {
        R rec;
        std::memset(static_cast<void*>(&rec), 0, sizeof rec);
        row.write(rec);
        unsigned char bytes[sizeof(R)];
        std::memcpy(bytes, &rec, sizeof rec);
        size_t first_bad = sizeof(R);
        for (size_t i = 0; i < sizeof(R); i++) {
            bool inside = i >= row.offset && i < row.offset + row.width;
            if (bytes[i] != (inside ? LAYOUT_FILL : 0)) {
                first_bad = i;
                break;
            }
        }
        EXPECT_EQ(first_bad, sizeof(R))
            << row.field << " (offset " << row.offset << ", width " << row.width
            << ") writes the wrong bytes; first wrong byte at " << first_bad;
    }
}

// Checks each row, and that the rows together name every byte of the record.
template <class R>
void expect_layout(std::initializer_list<LayoutRow<R>> rows) {
    expect_fields<R>(rows);
    // Every byte of the record belongs to some row, so a field left out of
    // the table shows up as a gap.
    for (size_t i = 0; i < sizeof(R); i++) {
        bool covered = false;
        for (const LayoutRow<R>& row : rows)
            covered = covered || (i >= row.offset && i < row.offset + row.width);
        if (!covered) {
            ADD_FAILURE() << "byte " << i << " is claimed by no row";
            break;
        }
    }
}
