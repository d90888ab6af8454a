// A test module built on the effect framework whose effect shows the
// framework's helper fields instead of an effect picture.
//
// It also opens the debris simulation to tests: "Place_Pieces" writes whole
// pieces into the front state before the next frame's simulation step, and
// after every frame with debris "Debris_State" holds the front state of all
// 96 pieces as text, read through code 9.

#include "framework/FXBase.h"
#include "gltoolkit/ScopedBindings.h"
#include "host/PluginInfo.h"

#include "FXProbeShader.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPieces = 96;
constexpr int kStateTextures = 4;
constexpr int kValuesPerPiece = 4 * kStateTextures;

class FXProbe : public FXBase {
public:
    FXProbe()
    {
        RegisterParam(ffglqs::ParamRange::Create("Probe", 0.0f, {0.0f, 8.0f}));
        RegisterParam(ffglqs::ParamText::Create("Place_Pieces", ""));
        RegisterParam(ffglqs::ParamText::Create("Debris_State", ""));
        fx::EffectConfig config;
        config.autoMaterial = 4;
        configureEffect(probe_shaders::FXProbe_glsl, config);
    }

    void beforeEffectDraw() override { GetMainProgram().SetUniform("probeFrameStep", getFrameStep()); }

    ffgl::FFUInt32 OnRender(const ffgl::ProcessFrameRecord* frame) override
    {
        placePieces();
        const ffgl::FFUInt32 result = FXBase::OnRender(frame);
        reportPieces();
        return result;
    }

private:
    // "i v0 .. v15; i v0 .. v15; ...": piece i gets S0.rgba, S1.rgba,
    // S2.rgba, S3.rgba. Waits until the state exists (the first debris frame).
    void placePieces()
    {
        auto request = FindTextParam("Place_Pieces");
        if (!request || request->GetText().empty() || debrisStateTexture(0) == 0)
            return;
        const std::string text = request->GetText();
        const char* cursor = text.c_str();
        while (*cursor) {
            char* end = nullptr;
            const long index = std::strtol(cursor, &end, 10);
            if (end == cursor)
                break;
            cursor = end;
            std::array<float, kValuesPerPiece> values{};
            for (float& value : values) {
                value = std::strtof(cursor, &end);
                cursor = end;
            }
            while (*cursor == ' ' || *cursor == ';' || *cursor == '\n')
                ++cursor;
            if (index < 0 || index >= kPieces)
                continue;
            for (int s = 0; s < kStateTextures; ++s) {
                ffglex::Scoped2DTextureBinding texture(debrisStateTexture(s));
                glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(index), 0, 1, 1, GL_RGBA, GL_FLOAT,
                                &values[static_cast<size_t>(4 * s)]);
            }
        }
        request->SetText("");
    }

    // One line per piece: "i" and the 16 state values, exact as text.
    void reportPieces()
    {
        auto report = FindTextParam("Debris_State");
        if (!report)
            return;
        if (debrisStateTexture(0) == 0) {
            report->SetText("");
            return;
        }
        std::vector<float> state(static_cast<size_t>(kStateTextures * kPieces * 4));
        for (int s = 0; s < kStateTextures; ++s) {
            ffglex::Scoped2DTextureBinding texture(debrisStateTexture(s));
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, &state[static_cast<size_t>(s * kPieces * 4)]);
        }
        std::string text;
        char number[32];
        for (int i = 0; i < kPieces; ++i) {
            text += std::to_string(i);
            for (int s = 0; s < kStateTextures; ++s)
                for (int c = 0; c < 4; ++c) {
                    std::snprintf(number, sizeof number, " %.9g", state[static_cast<size_t>((s * kPieces + i) * 4 + c)]);
                    text += number;
                }
            text += '\n';
        }
        report->SetText(text.c_str());
    }
};

const PluginIdentity kIdentity = {"VKFP", "Vesk FX Probe", "", "", 1, 0};

PluginInfo pluginInfo(CreateInstance<FXProbe>, kIdentity);

} // namespace
