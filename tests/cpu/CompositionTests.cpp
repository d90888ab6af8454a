// Composition of an effect's shader text into the framework's sources: the
// call rewrite, the main renaming and coordinate reroute, and the order and
// content of headers, libraries and mains. Pure text, no GL.

#include "framework/Composition.h"

#include "CompositionShaders.h"
#include "GooShader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts overlapping occurrences, since the search resumes one past each hit: "aa" in "aaa" counts
// 2.
size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A prefix longer than the text compares unequal, so the result is false.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size check comes first because the start offset would underflow otherwise.
bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Markers that open and close the common library in composed text.
const char* const kCommonBanner = "// ---------------------------------------------------------------- VeskFX common\n";
const char* const kCommonEnd = "// ---------------------------------------------------------------- end common\n";

// An effect that mentions neither bodyVel nor inertia.
const std::string kTinyEffect = "void main() { fragColor = texture(inputTexture, i_uv); }\n";

} // namespace

// One replaceCalls case: input text, identifier to rewrite, its replacement and the expected
// output.
struct CallCase {
    const char* text;
    const char* name;
    const char* newName;
    const char* expected;
};

class ReplaceCalls : public testing::TestWithParam<CallCase> {};

TEST_P(ReplaceCalls, RewritesOnlyCalls)
{
    const CallCase& c = GetParam();
    EXPECT_EQ(fx::replaceCalls(c.text, c.name, c.newName), c.expected);
}

// The cases fix the rules. A match must not follow an identifier character, a digit or a dot.
// Spaces or tabs may sit before the parenthesis, but a newline may not. A bare name with no call
// stays. Nested calls are all rewritten, and the output is not rescanned. An empty name or empty
// text changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceCalls,
    testing::Values(
        CallCase{"pow(a, b)", "pow", "fxPow", "fxPow(a, b)"},
        CallCase{"x = pow (a, b);", "pow", "fxPow", "x = fxPow (a, b);"},
        CallCase{"x = pow\t \t(a, b);", "pow", "fxPow", "x = fxPow\t \t(a, b);"},
        CallCase{"smoothstep (0.0, 1.0, t)", "smoothstep", "fxSmoothstep", "fxSmoothstep (0.0, 1.0, t)"},
        CallCase{"smoothstep\n(0.0, 1.0, t)", "smoothstep", "fxSmoothstep", "smoothstep\n(0.0, 1.0, t)"},
        CallCase{"power(a) + pow(b, c)", "pow", "fxPow", "power(a) + fxPow(b, c)"},
        CallCase{"my_sqrt(x) + sqrt(y)", "sqrt", "fxSqrt", "my_sqrt(x) + fxSqrt(y)"},
        CallCase{"v.pow(x)", "pow", "fxPow", "v.pow(x)"},
        CallCase{"inversesqrt(x)", "sqrt", "fxSqrt", "inversesqrt(x)"},
        CallCase{"2pow(x)", "pow", "fxPow", "2pow(x)"},
        CallCase{"log2(x) * log(y)", "log", "fxLog", "log2(x) * fxLog(y)"},
        CallCase{"pow(pow(a, b), -pow(c, d))", "pow", "fxPow", "fxPow(fxPow(a, b), -fxPow(c, d))"},
        CallCase{"float pow", "pow", "fxPow", "float pow"},
        CallCase{"x = pow  ", "pow", "fxPow", "x = pow  "},
        CallCase{"pow;pow(", "pow", "fxPow", "pow;fxPow("},
        // A new name that contains the old one must not be rewritten again.
        CallCase{"pow(x)", "pow", "pow", "pow(x)"},
        CallCase{"sqrt(sqrt(x))", "sqrt", "sqrtsqrt", "sqrtsqrt(sqrtsqrt(x))"},
        CallCase{"pow(x)", "", "fxPow", "pow(x)"},
        CallCase{"", "pow", "fxPow", ""}));

// Seven functions get fx wrappers: smoothstep, normalize, sqrt, pow, atan, log2 and log, while exp
// and mix stay. Running the rewrite on its own output checks that it is idempotent.
TEST(SafeMathRewrite, AppliesTheSevenRulesInOrder)
{
    const std::string text = "a = smoothstep(0.,1.,t) + normalize(v).x + sqrt(b) + pow(c, 2.) + atan(y, x)"
                             " + log2(d) + log(e) + exp(f) + mix(g, h, 0.5);";
    const std::string expected = "a = fxSmoothstep(0.,1.,t) + fxNormalize(v).x + fxSqrt(b) + fxPow(c, 2.)"
                                 " + fxAtan(y, x)"
                                 " + fxLog2(d) + fxLog(e) + exp(f) + mix(g, h, 0.5);";
    EXPECT_EQ(fx::rewriteSafeMath(text), expected);
    EXPECT_EQ(fx::rewriteSafeMath(expected), expected) << "the fx wrappers themselves are never calls of the rules";
}

// Detection is a case-sensitive substring test that matches inside comments too: "Inertia" fails
// while a comment containing "inertia" passes.
TEST(InertiaDetection, LooksForBodyVelOrInertiaAnywhere)
{
    EXPECT_TRUE(fx::handlesInertiaItself("vec2 v = bodyVel(uv);"));
    EXPECT_TRUE(fx::handlesInertiaItself("vec2 d = inertiaP(P);"));
    EXPECT_TRUE(fx::handlesInertiaItself("// no inertia here\nvoid main() {}"));
    EXPECT_FALSE(fx::handlesInertiaItself("float k = Inertia;"));
    EXPECT_FALSE(fx::handlesInertiaItself(kTinyEffect));
    EXPECT_TRUE(fx::handlesInertiaItself(goo_shaders::Goo_glsl));
}

TEST(CompositionHeader, HasOneDefinePerSwitchThenTheDeclarations)
{
    const std::string declarations = "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
                                     "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    struct Case {
        fx::CompositionSwitches switches;
        const char* defines;
    };
    // The switch fields are, in order, generic inertia, make 3D and motion reveal. Each is printed
    // as 0 or 1 before the fixed declarations.
    const Case cases[] = {
        {{false, false, true}, "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"},
        {{true, true, false}, "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"},
        {{false, false, false}, "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fx::compositionHeader(c.switches), c.defines + declarations);
}

TEST(ComposeMain, GooGetsItsSwitchesAndIsWrapped)
{
    const std::string goo = goo_shaders::Goo_glsl;
    // Goo's configuration: it handles inertia itself, no studio 3D, and the
    // framework's motion parameters make the reveal available.
    const fx::CompositionSwitches switches{!fx::handlesInertiaItself(goo), false, true};
    const std::string composed = fx::composeMainSource(goo, switches);

    EXPECT_TRUE(
        startsWith(composed, "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"));
    // Goo's main is renamed exactly once and the wrapper main is the only main left.
    // fxUnusedMainVesk belongs only to the pre and state variants.
    EXPECT_EQ(countOf(composed, "void fxMainVesk()"), 1u);
    EXPECT_EQ(countOf(composed, "void main()"), 1u) << "only the wrapper main remains";
    EXPECT_EQ(composed.find("fxUnusedMainVesk"), std::string::npos);

    // Header, then the safe-math library untouched, then the library banner,
    // the effect and the wrapper main, in that order.
    const std::string header = fx::compositionHeader(switches);
    const std::string safeMath = fx_shaders::SafeMath_glsl;
    // ASSERT stops the test here, because the substr below is meaningful only when this prefix
    // matches.
    ASSERT_TRUE(startsWith(composed, header + safeMath));
    const std::string body = composed.substr(header.size() + safeMath.size());
    EXPECT_TRUE(startsWith(body, std::string("\n") + kCommonBanner));
    const size_t end = body.find(kCommonEnd);
    const size_t rimTube = body.find("vec4 rimTube3(");
    const size_t make3D = body.find("vec4 make3DPM(");
    const size_t effectMain = body.find("void fxMainVesk()");
    const size_t wrapperMain = body.find("void main()");
    // The library end marker precedes the 3D helpers, which precede the effect, which precedes the
    // wrapper.
    EXPECT_LT(end, rimTube);
    EXPECT_LT(rimTube, make3D);
    EXPECT_LT(make3D, effectMain);
    EXPECT_LT(effectMain, wrapperMain);

    // The whole body went through the rewrite: nothing left for it to do.
    EXPECT_EQ(fx::rewriteSafeMath(body), body);
    // Samples of Goo's own code showing the rewrite applied inside the effect.
    EXPECT_NE(body.find("fxSmoothstep(0.5, 0.56, h[0])"), std::string::npos);
    EXPECT_NE(body.find("fxNormalize(vec3(-vec2(hx, hy)"), std::string::npos);
    // The effect reads the prepared coordinate, the wrapper the raw one.
    EXPECT_NE(body.find("vec2 uv = fxUV / maxUV;"), std::string::npos);
    EXPECT_NE(body.find("vec2 uv0 = i_uv / maxUV;"), std::string::npos);
}

TEST(ComposeMain, RenamesTheFirstExactMainAndReroutesEveryIUv)
{
    struct Case {
        const char* effect;
        const char* expectedEffect;
    };
    const Case cases[] = {
        {"void main() { vec2 a = i_uv; }\n", "void fxMainVesk() { vec2 a = fxUV; }\n"},
        // Plain substring matching: longer identifiers and comments included.
        {"vec2 i_uv2; // from i_uv\nvoid main() { i_uv2 = i_uvi_uv; }\n",
         "vec2 fxUV2; // from fxUV\nvoid fxMainVesk() { fxUV2 = fxUVfxUV; }\n"},
        // The first occurrence is taken, even inside a comment: the real main
        // stays and the composed source fails to compile, as documented.
        {"// was void main() before\nvoid main() { }\n", "// was void fxMainVesk() before\nvoid main() { }\n"},
        // Not written exactly so: left alone.
        {"void  main() { }\n", "void  main() { }\n"},
        {"void main(void) { }\n", "void main(void) { }\n"},
    };
    // Generic inertia on, the others off. Expected text is built from the same header and
    // libraries, so only the effect part differs.
    const fx::CompositionSwitches switches{true, false, false};
    for (const Case& c : cases) {
        const std::string composed = fx::composeMainSource(c.effect, switches);
        // The common library passes through the rewrite too, so compare after it.
        const std::string expected = fx::compositionHeader(switches) + fx_shaders::SafeMath_glsl +
                                     fx::rewriteSafeMath(std::string(fx_shaders::Common_glsl) + c.expectedEffect +
                                                         fx_shaders::WrapperMain_glsl);
        EXPECT_EQ(composed, expected) << c.effect;
    }
}

TEST(ComposeMain, EffectCallsAreRewrittenButTheLibrariesAreNot)
{
    const std::string effect = "void main() { float a = pow(x, 2.0) + my_sqrt(y) + v.pow(z) + inversesqrt(w)"
                               " + power(q) + log2(r) + smoothstep (0.0, 1.0, s) + smoothstep\n(0.0, 1.0, u); }\n";
    // Default switches; this effect line shows the replaceCalls rules at work inside composition.
    const std::string composed = fx::composeMainSource(effect, {});
    EXPECT_NE(composed.find("float a = fxPow(x, 2.0) + my_sqrt(y) + v.pow(z) + inversesqrt(w) + power(q) + fxLog2(r)"
                            " + fxSmoothstep (0.0, 1.0, s) + smoothstep\n(0.0, 1.0, u); }"),
              std::string::npos);
    // The wrappers call the real built-ins.
    EXPECT_NE(composed.find("return pow(max(x, 1e-30), y);"), std::string::npos);
    EXPECT_NE(composed.find("return sqrt(max(x, 0.0));"), std::string::npos);
}

TEST(ComposeVariants, HeaderLibraryEffectAndOneLineMain)
{
    struct Case {
        std::string (*compose)(const std::string&, const fx::CompositionSwitches&);
        const char* header;
        const char* main;
    };
    // The pre and state variants emit only their own define plus fxUV, fxUV0 and revealField. They
    // rename main to fxUnusedMainVesk without rerouting i_uv. Each ends with a one-line main that
    // replaces non-finite results with zero and clamps: pre to plus or minus 65000, state to
    // 0..65000.
    const Case cases[] = {
        {fx::composePreSource, "#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n",
         "\nvoid main() { fragColor = clamp(fxFiniteOr(fxPre(i_uv / maxUV), vec4(0.0)), vec4(-65000.0), vec4(65000.0)); "
         "}\n"},
        {fx::composeStateSource, "#define FX_STATE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n",
         "\nvoid main() { fragColor = clamp(fxFiniteOr(fxState(i_uv / maxUV), vec4(0.0)), vec4(0.0), vec4(65000.0)); "
         "}\n"},
    };
    const std::string effect = "// i_uv stays\nvoid main() { fragColor = vec4(pow(i_uv.x, 2.0)); }\n";
    for (const Case& c : cases) {
        const std::string composed = c.compose(effect, {});
        EXPECT_EQ(composed, std::string(c.header) + fx_shaders::SafeMath_glsl +
                                fx::rewriteSafeMath(std::string(fx_shaders::Common_glsl) +
                                                    "// i_uv stays\nvoid fxUnusedMainVesk() { fragColor = "
                                                    "vec4(fxPow(i_uv.x, 2.0)); }\n" +
                                                    c.main));
        EXPECT_TRUE(endsWith(composed, c.main));
        // None of the main variant's switches or names may appear in these sources.
        for (const char* absent :
             {"FX_GENERIC_INERTIA", "FX_MAKE_3D", "FX_MOTION_REVEAL", "inertiaField", "fxMainVesk"})
            EXPECT_EQ(composed.find(absent), std::string::npos) << absent;
    }
}

TEST(ShaderTexts, ConstantTextsBeginWithTheirOwnNewline)
{
    // Each constant text starts on its own line, so appending it after text that lacks a trailing
    // newline still starts a new line.
    for (const char* text : {fx_shaders::Common_glsl, fx_shaders::WrapperMain_glsl, fx_shaders::PreMain_glsl,
                             fx_shaders::StateMain_glsl})
        EXPECT_EQ(text[0], '\n');
    EXPECT_TRUE(startsWith(fx_shaders::Common_glsl, std::string("\n") + kCommonBanner));
    // Exactly one end marker, so searching for it in a composed body finds the library's end.
    EXPECT_EQ(countOf(fx_shaders::Common_glsl, kCommonEnd), 1u);
}
