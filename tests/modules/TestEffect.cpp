// A test effect that derives from CFFGLPlugin directly. It defines one
// parameter of every kind the host interface distinguishes and keeps a log of
// the calls the dispatcher makes, readable through code 9 on "Calls", so tests
// can observe dispatch order through plugMain alone. Its frame fills the
// output with one colour.

#include "gltoolkit/GL.h"
#include "gltoolkit/ScopedDrawState.h"
#include "host/Plugin.h"
#include "host/PluginInfo.h"
#include "TestEffectParams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace ffgl;
using namespace testeffect;

namespace {

// Instances are made from any host thread.
std::atomic<int> liveObjects{0};
// The call log of the instance destroyed last: what happened to an instance
// stays readable after it is gone. Never destroyed itself, because the
// prototype may be destroyed during the module's static teardown.
std::string& farewell()
{
    static std::string* text = new std::string;
    return *text;
}

// "VESK_TEST_EFFECT_THROW" set to "defaults" or "start" makes the next
// instantiate run out of memory while its defaults are pushed or in GL start.
void throwIfAsked(const char* where)
{
    const char* asked = std::getenv("VESK_TEST_EFFECT_THROW");
    if (asked && std::strcmp(asked, where) == 0)
        throw std::bad_alloc();
}

class TestEffect : public CFFGLPlugin {
public:
    TestEffect()
    {
        ++liveObjects;
        SetMinInputCount(1);
        SetMaxInputCount(1);

        DefineParam(kAmount, "Amount", FF_TYPE_STANDARD, 0.5f);
        SetGroup(kAmount, "Look");
        SetDisplayName(kAmount, "Amount of goo", false);

        DefineOptionParam(kMode, "Mode", 3, 1.0f);
        SetElement(kMode, 0, "Red", 0.0f);
        SetElement(kMode, 1, "Green", 1.0f);
        SetElement(kMode, 2, "Blue", 2.0f);
        SetGroup(kMode, "Look");

        DefineTextParam(kCaption, "Caption", FF_TYPE_TEXT, "hello");
        DefineFileParam(kImage, "Image", {"png", "jpg"}, "none.png");
        DefineBoolParam(kEnabled, "Enabled", FF_TYPE_BOOLEAN, true);

        DefineParam(kSteps, "Steps", FF_TYPE_INTEGER, 1.5f);
        SetRange(kSteps, 0.0f, 10.0f);
        SetGroup(kSteps, kLongGroup);
        SetDisplayName(kSteps, "Steps", false);

        DefineBoolParam(kShowExtra, "Show_Extra", FF_TYPE_BOOLEAN, false);
        SetDisplayName(kShowExtra, "Show extra", false);
        DefineParam(kExtra, "Extra", FF_TYPE_STANDARD, 0.25f);
        SetVisible(kExtra, false, false);
        SetDisplayName(kExtra, "Extra", false);

        DefineTextParam(kCalls, "Calls", FF_TYPE_TEXT, "");
        DefineParam(kLiveObjects, "Live_Objects", FF_TYPE_STANDARD, 0.0f);
        DefineBoolParam(kRefuse, "Refuse", FF_TYPE_BOOLEAN, false);
        DefineTextParam(kFarewell, "Farewell", FF_TYPE_TEXT, "");

        values.assign(kParamCount, 0.0f);
        texts.assign(kParamCount, std::string());
    }

    ~TestEffect() override
    {
        note("destroy");
        farewell() = calls;
        --liveObjects;
    }

    FFUInt32 GLStart(const ViewportRecord* vp) override
    {
        calls.clear();
        note("start");
        throwIfAsked("start");
        // A zero-sized output is something this effect cannot draw into.
        if (!vp || vp->width == 0 || vp->height == 0)
            return FF_FAIL;
        return CFFGLPlugin::GLStart(vp);
    }

    FFUInt32 GLStop() override
    {
        note("stop");
        return CFFGLPlugin::GLStop();
    }

    FFUInt32 SetFloat(FFUInt32 index, float value) override
    {
        note("float " + std::to_string(index));
        if (index == kAmount)
            throwIfAsked("defaults");
        const ParamDefinition* def = FindDefinition(index);
        if (!def || isText(*def))
            return FF_FAIL;
        values[index] = value;
        if (index == kShowExtra) {
            const bool show = value > 0.5f;
            SetDisplayName(kShowExtra, show ? "Hide extra" : "Show extra", true);
            SetVisible(kExtra, show, true);
            SetDisplayName(kExtra, show ? "Extra shown" : "Extra", true);
        }
        return FF_SUCCESS;
    }

    FFUInt32 SetText(FFUInt32 index, const char* text) override
    {
        note("text " + std::to_string(index));
        const ParamDefinition* def = FindDefinition(index);
        if (!def || !isText(*def) || !text)
            return FF_FAIL;
        if (index != kCalls && index != kFarewell)
            texts[index] = text;
        return FF_SUCCESS;
    }

    float GetFloat(FFUInt32 index) override
    {
        if (index == kLiveObjects)
            return static_cast<float>(liveObjects);
        const ParamDefinition* def = FindDefinition(index);
        return def && !isText(*def) ? values[index] : 0.0f;
    }

    char* GetText(FFUInt32 index) override
    {
        if (index == kCalls)
            return calls.data();
        if (index == kFarewell)
            return farewell().data();
        const ParamDefinition* def = FindDefinition(index);
        if (!def || !isText(*def))
            return CFFGLPlugin::GetText(index);
        return texts[index].data();
    }

    // Fills the host's output with the Mode colour at Amount's opacity
    // (premultiplied): a frame that answers success has drawn. The dispatch
    // tests send frames with no framebuffer to draw into; those only log.
    FFUInt32 ProcessFrame(const ProcessFrameRecord*) override
    {
        note("frame");
        if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return FF_SUCCESS;
        ffglex::ScopedDrawState drawState;
        const float amount = values[kAmount];
        const float alpha = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
        const float mode = values[kMode];
        const int channel = std::isfinite(mode) ? static_cast<int>(std::clamp(std::round(mode), 0.0f, 2.0f)) : 0;
        GLfloat previous[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
        glClearColor(channel == 0 ? alpha : 0.0f, channel == 1 ? alpha : 0.0f, channel == 2 ? alpha : 0.0f, alpha);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(previous[0], previous[1], previous[2], previous[3]);
        return FF_SUCCESS;
    }

    FFUInt32 SetHostTime(double seconds) override
    {
        note("time");
        return CFFGLPlugin::SetHostTime(seconds);
    }

    void SetBeat(float newBpm, float newBarPhase) override
    {
        note("beat");
        CFFGLPlugin::SetBeat(newBpm, newBarPhase);
    }

    FFUInt32 SetViewport(const ViewportRecord* vp) override
    {
        note("resize " + (vp ? std::to_string(vp->width) + "x" + std::to_string(vp->height) : std::string("null")));
        return CFFGLPlugin::SetViewport(vp);
    }

    FFUInt32 Activate() override
    {
        note("activate");
        return refusing() ? FF_FAIL : FF_SUCCESS;
    }

    FFUInt32 Deactivate() override
    {
        note("deactivate");
        return refusing() ? FF_FAIL : FF_SUCCESS;
    }

private:
    static bool isText(const ParamDefinition& def) { return def.type == FF_TYPE_TEXT || def.type == FF_TYPE_FILE; }
    bool refusing() const { return values[kRefuse] > 0.5f; }

    void note(const std::string& call)
    {
        if (!calls.empty())
            calls += ';';
        calls += call;
    }

    std::vector<float> values;
    std::vector<std::string> texts;
    std::string calls;
};

const PluginIdentity kIdentity = {"VKTE", "Vesk Test Effect", "Host-interface test effect", "Vesk tests", 3, 7};

PluginInfo pluginInfo(CreateInstance<TestEffect>, kIdentity);

} // namespace
