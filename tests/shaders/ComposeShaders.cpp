// Writes complete fragment shaders built from the composed texts, for an
// offline validator: the slime effect's main source and the pre-pass and
// memory variants of a small effect, each behind a stand-in of the
// quick-start preamble with Goo's parameter uniforms (checked against the
// preamble the quick-start layer really assembles).

#include "framework/Composition.h"
#include "quickstart/Effect.h"
#include "quickstart/Param.h"

#include "GooShader.h"
#include "ShaderCheckTexts.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const char* const kGooParams[] = {
    "Palette", "Thickness", "Drips", "Drip_Length", "Flow", "Gloss", "Iridescence", "Body_Dim", "Volume_3D",
    "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay", "Debris", "Collide", "Ground", "Material",
    "Edge_Smooth", "Inertia", "Scope", "Mask_Source", "Luma_Key", "Render_Scale"};

// A quick-start effect with Goo's parameters: its assembled preamble is what
// the stand-in must equal, or the check would validate the wrong text.
class GooParameters : public ffglqs::Effect {
public:
    GooParameters()
    {
        for (const char* name : kGooParams)
            RegisterParam(ffglqs::Param::Create(name, 0.0f));
    }
};

bool writeShader(const std::string& folder, const char* fileName, const std::string& composed)
{
    const std::string path = folder + "/" + fileName;
    std::ofstream out(path, std::ios::binary);
    out << shader_check::StandInPreamble_glsl << composed;
    out.close();
    if (!out) {
        std::fprintf(stderr, "vesk_compose_shaders: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk_compose_shaders OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (GooParameters().BuildFragmentSource("") != shader_check::StandInPreamble_glsl) {
        std::fprintf(stderr, "vesk_compose_shaders: the stand-in preamble no longer matches the quick-start one\n");
        return 1;
    }
    const std::string goo = goo_shaders::Goo_glsl;
    // Goo's configuration: inertia of its own, no studio 3D, motion reveal on.
    const fx::CompositionSwitches gooSwitches{!fx::handlesInertiaItself(goo), false, true};
    // Every switch on, so the code under each define is checked as well.
    const fx::CompositionSwitches allOn{true, true, true};
    const std::string variantEffect = shader_check::VariantEffect_glsl;

    const bool written = writeShader(folder, "goo_main.frag", fx::composeMainSource(goo, gooSwitches)) &&
                         writeShader(folder, "all_switches_main.frag",
                                     fx::composeMainSource(variantEffect, allOn)) &&
                         writeShader(folder, "pre_variant.frag", fx::composePreSource(variantEffect)) &&
                         writeShader(folder, "state_variant.frag", fx::composeStateSource(variantEffect));
    return written ? 0 : 1;
}
