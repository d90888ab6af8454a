#pragma once
// Goo: glossy, lit, animated slime clinging to the performer's outline,
// swinging with the body and dripping down the frame. Everything per frame is
// the framework's; the effect brings its parameters and its shader.

#include "framework/FXBase.h"

class Goo : public FXBase {
public:
    Goo();
    ~Goo() override;
};
