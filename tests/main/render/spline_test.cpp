/*
 * Checks the tangents computed for spline keys: first for a single key between two neighbours,
 * then for whole open and closed paths, where the choice of neighbours at the ends matters.
 * Expected values are written as multiples of the steps to the key from the previous one and from
 * it to the next, or taken from the single-key function once that has been tested.
 */
#include "main/render/spline.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

SplineKey key(int32_t time, Vector p, float tension = 0, float continuity = 0, float bias = 0) {
    SplineKey k;
    memset(&k, 0, sizeof k);
    k.time = time;
    k.position = p;
    k.tension = tension;
    k.continuity = continuity;
    k.bias = bias;
    // No expected tangent is 99, so a tangent that was never written fails the comparison.
    k.tangent_in = {99, 99, 99};
    k.tangent_out = {99, 99, 99};
    return k;
}

// The comparison allows only a few units in the last place, so an expected zero must be met almost
// exactly.
void expect_vector(Vector got, Vector want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.z, want.z);
}

Vector times(float f, Vector v) {
    return {f * v.x, f * v.y, f * v.z};
}

struct TangentCase {
    const char* what;
    // Times of the previous key, the key itself and the next. They weight the two sides: 0, 10, 40
    // gives 10/40 = 0.25 going in and 30/40 = 0.75 going out. With all three equal the span is
    // zero, and zero tangents are expected.
    int32_t tp, tk, tn;
    float tension, continuity, bias;
    // Expected tangents as multiples of dIn and dOut: in = a dIn + b dOut,
    // out = c dIn + d dOut.
    float a, b, c, d;
};

const TangentCase CASES[] = {
    {"even times, no shaping", 0, 10, 20, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f},
    {"uneven times", 0, 10, 40, 0, 0, 0, 0.25f, 0.25f, 0.75f, 0.75f},
    {"full tension", 0, 10, 20, 1, 0, 0, 0, 0, 0, 0},
    {"bias toward the previous key", 0, 10, 20, 0, 0, 1, 1, 0, 1, 0},
    {"bias toward the next key", 0, 10, 20, 0, 0, -1, 0, 1, 0, 1},
    // r = o = 1 + 0.5 - 0.5 = 1; s = 0.5.
    {"continuity", 0, 10, 20, 0, 0.5f, 0, 0.25f, 0.75f, 0.75f, 0.25f},
    {"equal neighbour times", 10, 10, 10, 0, 0, 0, 0, 0, 0, 0},
};

TEST(Spline, KeyTangentsByTensionContinuityAndBias) {
    const Vector P = {0, 0, 0}, K = {1, 2, 0}, N = {4, 0, 2};
    // K - P and N - K. With uneven times the incoming tangent is 0.25 x (4, 0, 2) = (1, 0, 0.5).
    const Vector din = {1, 2, 0}, dout = {3, -2, 2};
    for (const TangentCase& t : CASES) {
        SCOPED_TRACE(t.what);
        SplineKey p = key(t.tp, P), k = key(t.tk, K, t.tension, t.continuity, t.bias), n = key(t.tn, N);
        key_tangents(&p, &k, &n);
        Vector in = {t.a * din.x + t.b * dout.x, t.a * din.y + t.b * dout.y, t.a * din.z + t.b * dout.z};
        Vector out = {t.c * din.x + t.d * dout.x, t.c * din.y + t.d * dout.y, t.c * din.z + t.d * dout.z};
        expect_vector(k.tangent_in, in);
        expect_vector(k.tangent_out, out);
    }
}

TEST(Spline, OpenPathEndsUseThemselvesAsNeighbours) {
    SplineKey keys[3] = {key(0, {0, 0, 0}, 0, 0.5f), key(10, {2, 2, 2}), key(20, {4, 0, 0})};
    spline_tangents_open(3, keys);
    // First key: dIn = 0 and r = |C| = 0.5, o = 2 + 0.5 - 1 = 1.5, s = 0.5.
    Vector dout = {2, 2, 2};
    // The factors are r, s and 1 + C, here 0.375 in all. The outgoing side has o, s and 1 - C,
    // which gives the same product.
    expect_vector(keys[0].tangent_in, times(0.5f * 0.5f * 1.5f, dout));
    expect_vector(keys[0].tangent_out, times(1.5f * 0.5f * 0.5f, dout));
    // Middle key: (N - P) / 2.
    expect_vector(keys[1].tangent_in, {2, 0, 0});
    expect_vector(keys[1].tangent_out, {2, 0, 0});
    // Last key: dOut = 0, r = 2, o = 0.
    expect_vector(keys[2].tangent_in, {2, -2, -2});
    expect_vector(keys[2].tangent_out, {0, 0, 0});
}

TEST(Spline, ClosedLoopJoinsTheEnds) {
    SplineKey keys[4] = {key(0, {0, 0, 0}), key(10, {1, 0, 0}), key(20, {1, 1, 0}), key(30, {0, 1, 1})};
    SplineKey want[4];
    // Copied before the call, so the expected tangents are worked out from untouched keys.
    memcpy(want, keys, sizeof keys);
    // Key 0 takes the last key as its previous one, and key 3 takes key 0 as its next. Times are
    // passed as stored, without adding the loop's length.
    key_tangents(&want[3], &want[0], &want[1]);
    key_tangents(&want[0], &want[1], &want[2]);
    key_tangents(&want[1], &want[2], &want[3]);
    key_tangents(&want[2], &want[3], &keys[0]);
    spline_tangents_closed(4, keys);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        expect_vector(keys[i].tangent_in, want[i].tangent_in);
        expect_vector(keys[i].tangent_out, want[i].tangent_out);
    }
}

TEST(Spline, TangentsLeaveTheOtherBytesAlone) {
    SplineKey keys[2] = {key(0, {0, 0, 0}), key(5, {1, 1, 1})};
    memset(keys[0].unused0, 0xAB, 4);
    memset(keys[0].unused1, 0xCD, 8);
    spline_tangents_open(2, keys);
    // The last byte of each unused field is checked, where a write running on from the field
    // before would show least.
    EXPECT_EQ(keys[0].unused0[3], 0xAB);
    EXPECT_EQ(keys[0].unused1[7], 0xCD);
    EXPECT_EQ(keys[0].time, 0);
    expect_vector(keys[1].position, {1, 1, 1});
    // A single key has no neighbours: zero tangents, nothing read beyond it.
    SplineKey one = key(3, {1, 2, 3});
    spline_tangents_open(1, &one);
    expect_vector(one.tangent_in, {0, 0, 0});
    expect_vector(one.tangent_out, {0, 0, 0});
}

}  // namespace
