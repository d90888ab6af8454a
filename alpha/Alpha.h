#pragma once
// Alpha: the family's keyer. Ordinary video in, the performer out as a
// premultiplied picture with alpha, by difference against a learned
// background plate (static camera), by chroma (green or blue screen) or by
// luma (a performer over black). It shows only keyer parameters and runs
// none of the framework's body stages: its own stages make the matte.

#include "alpha/KeyStages.h"
#include "framework/FXBase.h"

class Alpha : public FXBase {
public:
    Alpha();
    ~Alpha() override;

    ffgl::FFUInt32 OnGLStart() override;
    void OnGLStop() override;

protected:
    void runOwnStages(const fx::FrameContext& frame, GLuint source) override;
    void bindOwnInputs(ffglex::ShaderProgram& program, ffglex::ScopedTextureUnits& units) override;

private:
    alpha::KeyStages stages;
    int lastMode = -1;
};
