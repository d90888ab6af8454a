// The named configuration of an effect: which common parameters the host
// sees, in which order, with which defaults, which helper stages the frame
// will run, and what the composed shader gets in place of a common
// parameter the effect does not show. No GL: effects configure in their
// constructor, before any context exists.

#include "framework/FXBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kEffectSource = "void main() { fragColor = vec4(maskAt(i_uv / maxUV)); }\n";

class ConfiguredEffect : public FXBase {
public:
    ConfiguredEffect(const fx::EffectConfig& config, bool ownMotionSens = false)
    {
        RegisterParam(ffglqs::ParamRange::Create("Own", 0.5f, {0.0f, 1.0f}));
        if (ownMotionSens)
            RegisterParam(ffglqs::ParamRange::Create("Motion_Sens", 0.3f, {0.0f, 1.0f}));
        configureEffect(kEffectSource, config);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& param : GetParams())
            result.push_back(param->GetName());
        return result;
    }

    float defaultOf(const std::string& name) const
    {
        auto param = FindParam(name);
        return param ? param->Get() : -1.0f;
    }
};

using Names = std::vector<std::string>;

fx::EffectConfig nothingCommon()
{
    fx::EffectConfig config;
    config.motion = config.debris = config.edgeSmooth = config.inertia = config.person = config.renderScale = false;
    config.stabiliser = config.maskField = config.bodyPhysics = false;
    return config;
}

TEST(EffectConfig, GroupsShowTheirParametersInTheFamilyOrder)
{
    struct Case {
        const char* what;
        fx::EffectConfig config;
        Names expected;
    };
    fx::EffectConfig full;
    fx::EffectConfig motionAndScale = nothingCommon();
    motionAndScale.motion = true;
    motionAndScale.renderScale = true;
    fx::EffectConfig personWith3D = nothingCommon();
    personWith3D.person = true;
    personWith3D.studio3D = true;
    const Case cases[] = {
        {"the full set, as the slime has it", full,
         {"Own", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Debris", "Collide", "Ground", "Material",
          "Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"}},
        {"nothing common, as the keyer has it", nothingCommon(), {"Own"}},
        {"motion and render scale", motionAndScale,
         {"Own", "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Render_Scale"}},
        {"person scope with studio 3D", personWith3D, {"Own", "Studio_3D", "Scope", "Mask_Source", "Luma_Key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfiguredEffect effect(c.config);
        EXPECT_EQ(effect.names(), c.expected);
        EXPECT_EQ(effect.hasMotionPass(), c.config.motion);
        EXPECT_EQ(effect.hasMotionReveal(), c.config.motion);
    }
}

TEST(EffectConfig, MaskPresetsSetScopeAndMaskSourceDefaults)
{
    struct Case {
        fx::MaskPreset preset;
        float scope;
        float maskSource;
    };
    for (const Case& c : {Case{fx::MaskPreset::PersonByAlpha, 1.0f, 0.0f}, Case{fx::MaskPreset::PersonByLuma, 1.0f, 1.0f},
                          Case{fx::MaskPreset::FullFrame, 0.0f, 0.0f}}) {
        fx::EffectConfig config;
        config.maskPreset = c.preset;
        ConfiguredEffect effect(config);
        EXPECT_EQ(effect.defaultOf("Scope"), c.scope) << static_cast<int>(c.preset);
        EXPECT_EQ(effect.defaultOf("Mask_Source"), c.maskSource) << static_cast<int>(c.preset);
    }
}

TEST(EffectConfig, StagesFollowWhatTheGroupsRead)
{
    // Debris and inertia move with the body physics, which reads the field.
    fx::EffectConfig debris = nothingCommon();
    debris.debris = true;
    EXPECT_TRUE(ConfiguredEffect(debris).getConfig().bodyPhysics);
    EXPECT_TRUE(ConfiguredEffect(debris).getConfig().maskField);
    fx::EffectConfig inertia = nothingCommon();
    inertia.inertia = true;
    EXPECT_TRUE(ConfiguredEffect(inertia).getConfig().bodyPhysics);
    // Without them nothing is forced on.
    const fx::EffectConfig none = ConfiguredEffect(nothingCommon()).getConfig();
    EXPECT_FALSE(none.bodyPhysics);
    EXPECT_FALSE(none.maskField);
    EXPECT_FALSE(none.stabiliser);
    // An inertia-free configuration never displaces the effect generically.
    EXPECT_FALSE(ConfiguredEffect(nothingCommon()).hasGenericInertia());
    EXPECT_TRUE(ConfiguredEffect(fx::EffectConfig{}).hasGenericInertia());
}

TEST(EffectConfig, AutoMaterialIsClamped)
{
    for (const auto& [given, stored] : {std::pair{-3, 0}, std::pair{4, 4}, std::pair{42, 9}}) {
        fx::EffectConfig config;
        config.autoMaterial = given;
        EXPECT_EQ(ConfiguredEffect(config).getAutoMaterial(), stored) << given;
    }
}

TEST(EffectConfig, OwnMotionSensStillKeepsTheMotionGroupAway)
{
    ConfiguredEffect effect(fx::EffectConfig{}, true);
    EXPECT_FALSE(effect.hasMotionReveal());
    EXPECT_FALSE(effect.hasMotionPass());
    EXPECT_EQ(effect.names().size(), 12u);
    EXPECT_EQ(effect.defaultOf("Motion_Sens"), 0.3f);
}

TEST(EffectConfig, MissingCommonParametersBecomeConstantsOfTheirFallbackValues)
{
    // The common library's maskAt reads Scope, Mask_Source and Luma_Key, the
    // wrapper Inertia: an effect that does not show them still compiles, and
    // reads what the frame pipeline uses in their place.
    const std::string bare = ConfiguredEffect(nothingCommon()).getMainShaderSource();
    for (const char* line : {"const float Scope = 1.0;\n", "const float Mask_Source = 0.0;\n",
                             "const float Luma_Key = 0.12;\n", "const float Inertia = 1.0;\n"})
        EXPECT_NE(bare.find(line), std::string::npos) << line;
    const std::string full = ConfiguredEffect(fx::EffectConfig{}).getMainShaderSource();
    EXPECT_EQ(full.find("const float Scope"), std::string::npos);
    EXPECT_EQ(full.find("const float Inertia"), std::string::npos);
}

} // namespace
