/*
 * Supplies the default behaviour of a plug-in instance. The host-state setters store what the host
 * passes so the getters can return it, and GLStop, Activate and Deactivate succeed without doing
 * anything. The parameter value calls fail or return zero until an effect class overrides them.
 * Display text for float parameters goes through one buffer per instance.
 */
#include "host/Plugin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace ffgl;

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation)
    : CFFGLPluginManager(supportTopLeftTextureOrientation)
{
}

CFFGLPlugin::~CFFGLPlugin() = default;

FFUInt32 CFFGLPlugin::GLStart(const ViewportRecord* vp)
{
    // A null viewport keeps the previously stored one.
    if (vp)
        viewport = *vp;
    return FF_SUCCESS;
}

FFUInt32 CFFGLPlugin::GLStop() { return FF_SUCCESS; }

const char* CFFGLPlugin::GetDisplayText(FFUInt32 index)
{
    // Definitions are looked up on the handle set by SetOwnHandle when there is one, otherwise on
    // this object, while values still come from this object's overrides.
    const CFFGLPlugin* self = ownHandle ? ownHandle : this;
    const ParamDefinition* def = self->FindDefinition(index);
    if (!def)
        return nullptr;
    if (def->type == FF_TYPE_TEXT || def->type == FF_TYPE_FILE)
        return GetText(index);
    return FormatDisplayValue(GetFloat(index));
}

const char* CFFGLPlugin::FormatDisplayValue(float value)
{
    char formatted[64];
    // %f always prints six decimals, so 0.5 becomes 0.500000; 100000000.0 gives 16 characters and
    // is cut to 100000000.00000 to fit the 16-byte buffer with its NUL.
    std::snprintf(formatted, sizeof formatted, "%f", static_cast<double>(value));
    // Zeroing first guarantees a terminator after the copied characters.
    std::memset(displayBuffer, 0, sizeof displayBuffer);
    std::memcpy(displayBuffer, formatted, std::min(std::strlen(formatted), sizeof displayBuffer - 1));
    return displayBuffer;
}

FFUInt32 CFFGLPlugin::SetFloat(FFUInt32, float) { return FF_FAIL; }
FFUInt32 CFFGLPlugin::SetText(FFUInt32, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloat(FFUInt32) { return 0.0f; }
char* CFFGLPlugin::GetText(FFUInt32) { return reinterpret_cast<char*>(static_cast<uintptr_t>(FF_FAIL)); }
FFUInt32 CFFGLPlugin::ProcessFrame(const ProcessFrameRecord*) { return FF_FAIL; }

FFUInt32 CFFGLPlugin::SetHostTime(double seconds)
{
    hostTime = seconds;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeat(float newBpm, float newBarPhase)
{
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostIdentity(const char* name, const char* version)
{
    // A null becomes empty, and the texts are copied into owned strings, so the host's pointers
    // need not outlive the call.
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

void CFFGLPlugin::SetAudioSampleRate(int rate) { audioSampleRate = rate; }
void CFFGLPlugin::RefreshParamEvents() {}

FFUInt32 CFFGLPlugin::GetInputState(FFUInt32 inputIndex)
{
    // With a maximum of 2, indices 0 and 1 answer 1 and index 2 answers FF_FAIL; a negative
    // maximum is clamped to 0, so every index fails.
    return inputIndex < static_cast<FFUInt32>(GetMaxInputCount()) ? 1u : FF_FAIL;
}

const char* CFFGLPlugin::GetAbbreviation() { return nullptr; }
FFUInt32 CFFGLPlugin::Activate() { return FF_SUCCESS; }
FFUInt32 CFFGLPlugin::Deactivate() { return FF_SUCCESS; }

FFUInt32 CFFGLPlugin::SetViewport(const ViewportRecord* vp)
{
    if (vp)
        viewport = *vp;
    return FF_SUCCESS;
}
