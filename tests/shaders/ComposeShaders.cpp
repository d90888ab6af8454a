// Writes complete fragment shaders built from the composed texts, for an
// offline validator: the slime effect's main source and the pre-pass and
// memory variants of a small effect, each behind a stand-in of the
// quick-start preamble with Goo's parameter uniforms (checked against the
// preamble a Goo instance really assembles), and the main source exactly as a
// Goo instance hands it to the compiler; the keyer's main source as an Alpha
// instance hands it over, and each of the keyer's passes for every mode.

#include "alpha/Alpha.h"
#include "effect/Goo.h"
#include "framework/Composition.h"

#include "GooShader.h"
#include "ShaderCheckTexts.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::string& folder, const char* fileName, const std::string& text)
{
    const std::string path = folder + "/" + fileName;
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "vesk_compose_shaders: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool writeShader(const std::string& folder, const char* fileName, const std::string& composed)
{
    return writeFile(folder, fileName, shader_check::StandInPreamble_glsl + composed);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vesk_compose_shaders OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Built like the host's throw-away prototype: no GL context needed.
    const Goo instance;
    if (instance.BuildFragmentSource("") != shader_check::StandInPreamble_glsl) {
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
                         writeShader(folder, "state_variant.frag", fx::composeStateSource(variantEffect)) &&
                         writeFile(folder, "goo_instance_main.frag",
                                   instance.BuildFragmentSource(instance.getMainShaderSource()));
    // The keyer: its composed main source and every pass in every mode (the
    // mode defines select what a pass compiles).
    const Alpha keyer;
    bool keyerWritten =
        writeFile(folder, "alpha_instance_main.frag", keyer.BuildFragmentSource(keyer.getMainShaderSource()));
    int passes = 0;
    const alpha::KeyPassText* texts = alpha::keyPassTexts(passes);
    for (int i = 0; i < passes; ++i)
        for (int mode = 0; mode < 3; ++mode) {
            const std::string name = std::string("alpha_") + texts[i].name + "_mode" + std::to_string(mode) + ".frag";
            keyerWritten = keyerWritten && writeFile(folder, name.c_str(), alpha::keyPassSource(texts[i].body, mode));
        }
    return written && keyerWritten ? 0 : 1;
}
