#pragma once
// CFFGLPlugin: the base of every plug-in instance. It carries the instance's
// parameter registry and what the host hands a running instance. The virtual
// operations keep a fixed slot order; the dispatcher always calls them through
// the instance so overrides take effect.

#include "host/PluginManager.h"

#include <string>

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override;

    virtual ffgl::FFUInt32 GLStart(const ffgl::ViewportRecord* viewport);
    virtual ffgl::FFUInt32 GLStop();
    virtual const char* GetDisplayText(ffgl::FFUInt32 index);
    virtual ffgl::FFUInt32 SetFloat(ffgl::FFUInt32 index, float value);
    virtual ffgl::FFUInt32 SetText(ffgl::FFUInt32 index, const char* text);
    virtual float GetFloat(ffgl::FFUInt32 index);
    virtual char* GetText(ffgl::FFUInt32 index);
    virtual ffgl::FFUInt32 ProcessFrame(const ffgl::ProcessFrameRecord* frame);
    virtual ffgl::FFUInt32 SetHostTime(double seconds);
    virtual void SetBeat(float bpm, float barPhase);
    virtual void SetHostIdentity(const char* name, const char* version);
    virtual void SetAudioSampleRate(int rate);
    virtual void RefreshParamEvents();
    virtual ffgl::FFUInt32 GetInputState(ffgl::FFUInt32 inputIndex);
    virtual const char* GetAbbreviation();
    virtual ffgl::FFUInt32 Activate();
    virtual ffgl::FFUInt32 Deactivate();
    virtual ffgl::FFUInt32 SetViewport(const ffgl::ViewportRecord* viewport);

    bool IsActive() const { return active; }
    void SetActive(bool on) { active = on; }
    void SetOwnHandle(CFFGLPlugin* handle) { ownHandle = handle; }
    const ffgl::ViewportRecord& GetViewport() const { return viewport; }
    float GetBpm() const { return bpm; }
    float GetBarPhase() const { return barPhase; }
    double GetHostTime() const { return hostTime; }
    const std::string& GetHostName() const { return hostName; }
    const std::string& GetHostVersion() const { return hostVersion; }
    int GetAudioSampleRate() const { return audioSampleRate; }

protected:
    // `value` as code 7's text ("%f", at most 15 characters) in this
    // instance's own buffer: valid until the next call for this instance, and
    // hosts reading two instances from two threads never share it.
    const char* FormatDisplayValue(float value);

    ffgl::ViewportRecord viewport{0, 0, 0, 0};
    int audioSampleRate = 0;

private:
    bool active = false;
    CFFGLPlugin* ownHandle = nullptr;
    float bpm = 120.0f;
    float barPhase = 0.0f;
    std::string hostName;
    std::string hostVersion;
    double hostTime = 0.0;
    char displayBuffer[16] = {}; // code 7's text for a float parameter
};
