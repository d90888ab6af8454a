#pragma once
// The debris material presets: one row of numbers per material, each field
// named after the shader uniform it feeds. Behaviour differences between
// chips, leaves, drops, gas, sparks and grains are all data; the shaders are
// the same for every material.

#include <array>

namespace fx {

struct DebrisMaterial {
    float mG;        // gravity scale; 0 <= mG < 0.5 means a slow random drift instead
    float mTau;      // drag time constant (s) of a middle-sized piece
    float mInherit;  // share of the body's velocity taken along at spawn
    float mPop;      // outward kick at spawn, also the scale of the depth kick
    float mSpin;     // spin-rate scale
    float mFlutA;    // flutter amplitude
    float mFlutW;    // flutter angular frequency (rad/s)
    float mStretch;  // stretch along the direction of travel
    float mExpand;   // growth over the lifetime
    float mTwinkle;  // twinkle strength
    float mAdditive; // glow share of the gas shape
    float mLife;     // base lifetime (s)
    float mSizeMin;  // smallest half-size, frame heights
    float mSizeMax;  // largest half-size, frame heights
    float mSpawn;    // spawn-rate factor
    float mDrip;     // above 0: slow pieces may drip off the body's underside
    float mQuant;    // above 0.5: pieces snap to a grid of their own size
    float mTurb;     // turbulence strength
    int mShape;      // drawn shape, 0..8
    float mSizeBy;   // how a violent move picks the size (sign: towards max or min)
    float mRest;     // restitution
    float mFric;     // friction
    float mCollide;  // collision strength, scaled by "Collide"
};

constexpr int debrisMaterialCount = 10;

// Indexed by material number: the "Material" option index minus 2.
extern const std::array<DebrisMaterial, debrisMaterialCount> debrisMaterials;

} // namespace fx
