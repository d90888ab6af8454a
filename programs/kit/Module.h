#pragma once
// One FFGL module as a host sees it: a file loaded with dlopen whose only
// doors are plugMain and SetLogCallback. The typed wrappers build the records
// of each function code and return the module's raw 64-bit reply, so callers
// can check exact result values as well as use the convenient readings.

#include "host/FFGLTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace hostkit {

// The 64-bit reply of one plugMain call and its readings.
struct Reply {
    ffgl::FFUInt64 raw = ffgl::FF_FAIL;

    bool failed() const { return raw == ffgl::FF_FAIL; }
    bool succeeded() const { return raw == ffgl::FF_SUCCESS; }
    ffgl::FFUInt32 asUInt() const { return static_cast<ffgl::FFUInt32>(raw); }
    float asFloat() const { return ffgl::toFloat(raw); }
    void* asPointer() const { return ffgl::toPointer<void>(raw); }
    // A text reply; null when the module answered null or failure.
    const char* asText() const { return failed() ? nullptr : ffgl::toPointer<const char>(raw); }
};

class Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // dlopen (RTLD_NOW | RTLD_LOCAL) and resolve both exports.
    bool load(const std::string& path, std::string& error);
    void unload();
    bool loaded() const { return library != nullptr; }
    const std::string& path() const { return modulePath; }

    // Any code, any input, any handle: for tests of bad input.
    Reply call(ffgl::FFUInt32 code, ffgl::FFUInt64 input = 0, void* instance = nullptr) const;
    void setLogCallback(FFLogCallback callback) const;
    // Told before (true) and after (false) every plugMain call, with its code:
    // lets a tool tell the module's GL work from its own (the validator's
    // debug-output scenario). Empty to stop.
    using CallObserver = std::function<void(ffgl::FFUInt32 code, bool entering)>;
    void setCallObserver(CallObserver observer) { callObserver = std::move(observer); }

    // Plug-in-wide codes.
    const ffgl::PluginInfoRecord* info() const;                  // 0
    Reply deinitialise() const;                                  // 2
    Reply parameterCount() const;                                // 4
    Reply parameterName(ffgl::FFUInt32 index) const;             // 5
    Reply parameterDefault(ffgl::FFUInt32 index) const;          // 6
    Reply capability(ffgl::FFUInt32 capability) const;           // 10
    const ffgl::PluginExtendedInfoRecord* extendedInfo() const;  // 13
    Reply parameterType(ffgl::FFUInt32 index) const;             // 15
    Reply usage(ffgl::FFUInt32 index) const;                     // 32
    Reply abbreviation() const;                                  // 33
    Reply initialise() const;                                    // 34
    Reply range(ffgl::FFUInt32 index, ffgl::RangeRecord& out) const;          // 41
    Reply thumbnail(ffgl::ThumbnailRecord& record) const;                     // 42
    Reply fileExtensionCount(ffgl::FFUInt32 index) const;                     // 43
    Reply fileExtension(ffgl::FFUInt32 index, ffgl::FFUInt32 extension) const; // 44
    Reply separatorCount(ffgl::FFUInt32 index) const;                         // 47
    Reply separator(ffgl::FFUInt32 index, ffgl::FFUInt32 entry) const;        // 48
    Reply group(ffgl::FFUInt32 index, char* buffer, ffgl::FFUInt32 size) const; // 50
    std::string groupText(ffgl::FFUInt32 index) const;

    // Codes answered by the instance when one is given, else the prototype.
    Reply elementCount(ffgl::FFUInt32 index, void* instance = nullptr) const;                          // 31
    Reply elementName(ffgl::FFUInt32 index, ffgl::FFUInt32 element, void* instance = nullptr) const;    // 35
    Reply elementDefault(ffgl::FFUInt32 index, ffgl::FFUInt32 element, void* instance = nullptr) const; // 36
    Reply visibility(ffgl::FFUInt32 index, void* instance = nullptr) const;                            // 45

    // Instance codes.
    Reply instantiate(const ffgl::ViewportRecord& viewport) const;      // 18
    Reply deinstantiate(void* instance) const;                          // 19
    Reply displayValue(void* instance, ffgl::FFUInt32 index) const;     // 7
    Reply setFloat(void* instance, ffgl::FFUInt32 index, float value) const;        // 8
    Reply setText(void* instance, ffgl::FFUInt32 index, const char* text) const;    // 8
    Reply getParameter(void* instance, ffgl::FFUInt32 index) const;     // 9
    float getFloat(void* instance, ffgl::FFUInt32 index) const { return getParameter(instance, index).asFloat(); }
    const char* getText(void* instance, ffgl::FFUInt32 index) const { return getParameter(instance, index).asText(); }
    Reply inputStatus(void* instance, ffgl::FFUInt32 input) const;      // 16
    Reply processFrame(void* instance, const ffgl::ProcessFrameRecord& frame) const; // 17
    Reply processFrame(void* instance, const std::vector<ffgl::TextureDescriptor>& inputs,
                       ffgl::FFUInt32 hostFramebuffer) const;           // 17
    Reply setTime(void* instance, double seconds) const;                // 20
    Reply activate(void* instance) const;                               // 21
    Reply deactivate(void* instance) const;                             // 22
    Reply resize(void* instance, const ffgl::ViewportRecord& viewport) const; // 23
    Reply setElementValue(void* instance, ffgl::FFUInt32 index, ffgl::FFUInt32 element, float value) const; // 37
    Reply setBeat(void* instance, float bpm, float barPhase) const;     // 38
    Reply setHostIdentity(void* instance, const char* name, const char* version) const; // 39
    Reply setSampleRate(void* instance, ffgl::FFUInt32 rate) const;     // 40
    Reply events(void* instance, ffgl::EventListRecord& list) const;    // 46
    Reply enableCapability(void* instance, ffgl::FFUInt32 capability) const; // 49
    Reply displayName(void* instance, ffgl::FFUInt32 index, char* buffer, ffgl::FFUInt32 size) const; // 51
    std::string displayNameText(void* instance, ffgl::FFUInt32 index) const;

private:
    void* library = nullptr;
    FFPlugMainFunc plugMain = nullptr;
    FFSetLogCallbackFunc setLog = nullptr;
    std::string modulePath;
    CallObserver callObserver;
};

} // namespace hostkit
