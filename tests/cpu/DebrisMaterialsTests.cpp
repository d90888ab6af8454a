// The debris material presets as data, without a GL context.

#include "framework/DebrisMaterials.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>

namespace {

// The whole material table, written out the other way round: one line per
// field, one column per material number (the "Material" option index minus
// 2): Fragment, Solid, Leaf Paper, Water, Viscous, Gas Fire, Light, Sparks,
// Sand Dust, Digital. Every value is the float nearest the decimal written.
TEST(DebrisMaterials, EveryValueOfTheTenMaterialsInOptionOrder)
{
    using M = fx::DebrisMaterial;
    struct Field {
        const char* name;
        float M::*member;
        std::array<float, 10> values;
    };
    const Field fields[] = {
        {"mG", &M::mG, {0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0.0f, 2.2f, 4.9f, 3.0f}},
        {"mTau", &M::mTau, {0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f}},
        {"mInherit", &M::mInherit, {2.0f, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1.0f}},
        {"mPop", &M::mPop, {0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f}},
        {"mSpin", &M::mSpin, {3.5f, 6.0f, 1.5f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mFlutA", &M::mFlutA, {0.0f, 0.0f, 0.28f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mFlutW", &M::mFlutW, {0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mStretch", &M::mStretch, {0.0f, 0.0f, 0.0f, 0.12f, 0.25f, 0.0f, 0.0f, 0.35f, 0.05f, 0.0f}},
        {"mExpand", &M::mExpand, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mTwinkle", &M::mTwinkle, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.3f, 0.0f, 0.0f}},
        {"mAdditive", &M::mAdditive, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f}},
        {"mLife", &M::mLife, {1.8f, 2.2f, 3.0f, 1.4f, 1.6f, 2.0f, 1.0f, 0.9f, 1.6f, 1.2f}},
        {"mSizeMin", &M::mSizeMin, {0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f}},
        {"mSizeMax", &M::mSizeMax, {0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f}},
        {"mSpawn", &M::mSpawn, {1.0f, 1.0f, 1.0f, 2.2f, 1.0f, 1.2f, 1.6f, 2.0f, 3.0f, 1.2f}},
        {"mDrip", &M::mDrip, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"mQuant", &M::mQuant, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        {"mTurb", &M::mTurb, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.05f, 0.0f, 0.02f, 0.0f}},
        {"mSizeBy", &M::mSizeBy, {0.3f, 1.0f, 0.5f, -1.0f, -0.5f, 1.0f, 0.0f, -0.3f, 0.0f, 0.5f}},
        {"mRest", &M::mRest, {0.25f, 0.45f, 0.1f, 0.05f, 0.0f, 0.0f, 0.0f, 0.5f, 0.2f, 0.3f}},
        {"mFric", &M::mFric, {0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0.0f, 0.2f, 0.5f, 0.3f}},
        {"mCollide", &M::mCollide, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f}},
    };
    // "Water" and "Viscous" share the drop; every other material has its own shape.
    const int shapes[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(fx::debrisMaterials.size(), std::size(shapes));
    for (size_t m = 0; m < fx::debrisMaterials.size(); ++m) {
        const M& row = fx::debrisMaterials[m];
        EXPECT_EQ(row.mShape, shapes[m]) << "material " << m;
        for (const Field& field : fields)
            EXPECT_EQ(row.*field.member, field.values[m]) << field.name << " of material " << m;
    }
}

} // namespace
