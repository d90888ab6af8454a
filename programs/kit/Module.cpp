/*
 * Loads a module's shared library, resolves plugMain and SetLogCallback, and gives each FFGL
 * function code a method that packs that code's argument record and routes it through call. load
 * and unload own the library handle: load always unloads first, and when nothing is loaded every
 * wrapper gets the default Reply, whose raw value is FF_FAIL. Argument records are built on the
 * wrapper's stack and passed by address through fromPointer, so they live only for that one
 * plugMain call. The text helpers turn the buffer-filling codes into std::string.
 */
#include "programs/kit/Module.h"

#if defined(_WIN32)
// The Windows test host loads DLLs through the same kit, with plain LoadLibraryW.
#include "platform/Platform.h"
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostkit {

using namespace ffgl;

namespace {
// Large enough for any group or display name a module shows; the module copies
// no terminator, so the buffer starts zeroed and keeps one spare byte.
constexpr FFUInt32 kTextRequestSize = 256;

// Closes the handle with the platform's own call, FreeLibrary or dlclose.
void closeLibrary(void* handle)
{
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}
} // namespace

// Unloading here makes destroying a Module close its library.
Module::~Module() { unload(); }

bool Module::load(const std::string& filePath, std::string& error)
{
    // Unloading first means a failed load leaves the object empty, with loaded() false, rather
    // than holding the old library.
    unload();
#if defined(_WIN32)
    HMODULE handle = LoadLibraryW(platform::toNativePath(filePath).c_str());
    if (!handle) {
        error = "Module: cannot load " + filePath + ": error " + std::to_string(GetLastError());
        return false;
    }
    // Through void(*)(), the generic function pointer type, to the real signatures.
    auto main = reinterpret_cast<FFPlugMainFunc>(reinterpret_cast<void (*)()>(GetProcAddress(handle, "plugMain")));
    auto log = reinterpret_cast<FFSetLogCallbackFunc>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle, "SetLogCallback")));
#else
    // A name without a folder is the file in the working folder, as users
    // mean it; dlopen would search the system's library folders instead.
    const std::string opened = filePath.find('/') == std::string::npos ? "./" + filePath : filePath;
    // RTLD_NOW resolves every symbol at open, so a missing dependency fails here instead of at
    // some later plugMain call. RTLD_LOCAL keeps this module's symbols out of the global
    // namespace, so two loaded modules cannot bind to each other's symbols.
    void* handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, so a fallback text is supplied.
        const char* reason = dlerror();
        error = "Module: cannot load " + filePath + ": " + (reason ? reason : "unknown reason");
        return false;
    }
    auto main = reinterpret_cast<FFPlugMainFunc>(dlsym(handle, "plugMain"));
    auto log = reinterpret_cast<FFSetLogCallbackFunc>(dlsym(handle, "SetLogCallback"));
#endif
    // Both exports are required. A library that lacks either one is closed again, and no member is
    // changed.
    if (!main || !log) {
        error = "Module: " + filePath + " does not export " +
                (!main && !log ? std::string("plugMain and SetLogCallback") : !main ? "plugMain" : "SetLogCallback");
        closeLibrary(handle);
        return false;
    }
    // Members are set only after both lookups pass, so loaded() is true only when plugMain and
    // setLog are both usable.
    library = handle;
    plugMain = main;
    setLog = log;
    modulePath = filePath;
    return true;
}

void Module::unload()
{
    // Every member is reset whether or not a library was open, so unload can be called any number
    // of times.
    if (library)
        closeLibrary(library);
    library = nullptr;
    plugMain = nullptr;
    setLog = nullptr;
    modulePath.clear();
}

Reply Module::call(FFUInt32 code, FFUInt64 input, void* instance) const
{
    // With nothing loaded, the default Reply reports failure and the module is never touched.
    if (!plugMain)
        return Reply{};
    if (!callObserver)
        return Reply{plugMain(code, input, instance)};
    callObserver(code, true);
    // The reply is kept before the leaving notice, so the observer brackets exactly the module's
    // own call.
    const Reply reply{plugMain(code, input, instance)};
    callObserver(code, false);
    return reply;
}

void Module::setLogCallback(FFLogCallback callback) const
{
    // Does nothing when no module is loaded.
    if (setLog)
        setLog(callback);
}

const PluginInfoRecord* Module::info() const
{
    const Reply reply = call(FF_GET_INFO);
    // The record lives in the module's memory and is returned as is. A failed reply gives null
    // instead.
    return reply.failed() ? nullptr : static_cast<const PluginInfoRecord*>(reply.asPointer());
}

Reply Module::deinitialise() const { return call(FF_DEINITIALISE); }
Reply Module::parameterCount() const { return call(FF_GET_NUM_PARAMETERS); }
Reply Module::parameterName(FFUInt32 index) const { return call(FF_GET_PARAMETER_NAME, index); }
Reply Module::parameterDefault(FFUInt32 index) const { return call(FF_GET_PARAMETER_DEFAULT, index); }
Reply Module::capability(FFUInt32 number) const { return call(FF_GET_PLUGIN_CAPS, number); }

const PluginExtendedInfoRecord* Module::extendedInfo() const
{
    const Reply reply = call(FF_GET_EXTENDED_INFO);
    return reply.failed() ? nullptr : static_cast<const PluginExtendedInfoRecord*>(reply.asPointer());
}

Reply Module::parameterType(FFUInt32 index) const { return call(FF_GET_PARAMETER_TYPE, index); }
Reply Module::usage(FFUInt32 index) const { return call(FF_GET_PARAMETER_USAGE, index); }
Reply Module::abbreviation() const { return call(FF_GET_PLUGIN_SHORT_NAME); }
Reply Module::initialise() const { return call(FF_INITIALISE_V2); }

Reply Module::range(FFUInt32 index, RangeRecord& out) const
{
    // Only parameterNumber is set here. The module fills in min and max, and the caller's preset
    // values stay when it writes nothing.
    out.parameterNumber = index;
    return call(FF_GET_RANGE, fromPointer(&out));
}

Reply Module::thumbnail(ThumbnailRecord& record) const { return call(FF_GET_THUMBNAIL, fromPointer(&record)); }
Reply Module::fileExtensionCount(FFUInt32 index) const { return call(FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, index); }

Reply Module::fileExtension(FFUInt32 index, FFUInt32 extension) const
{
    // The value field is unused for this query and left at 0; setElementValue is the one that
    // fills it.
    ElementRecord record{index, extension, 0.0f};
    return call(FF_GET_FILE_PARAMETER_EXTENSION, fromPointer(&record));
}

Reply Module::separatorCount(FFUInt32 index) const { return call(FF_GET_NUM_PARAMETER_SEPARATORS, index); }

Reply Module::separator(FFUInt32 index, FFUInt32 entry) const
{
    ElementRecord record{index, entry, 0.0f};
    return call(FF_GET_PARAMETER_SEPARATOR, fromPointer(&record));
}

Reply Module::group(FFUInt32 index, char* buffer, FFUInt32 size) const
{
    // The size passed here is what the module is told it may write into the buffer.
    StringRequestRecord request{index, buffer, size};
    return call(FF_GET_PARAMETER_GROUP, fromPointer(&request));
}

std::string Module::groupText(FFUInt32 index) const
{
    // The 256-byte buffer starts zeroed, but the module is told 255. So even a module that fills
    // every byte without a terminator leaves the last byte 0, and std::string(buffer) stops there.
    char buffer[kTextRequestSize] = {};
    if (group(index, buffer, kTextRequestSize - 1).failed())
        return std::string();
    return std::string(buffer);
}

Reply Module::elementCount(FFUInt32 index, void* instance) const
{
    return call(FF_GET_NUM_PARAMETER_ELEMENTS, index, instance);
}

Reply Module::elementName(FFUInt32 index, FFUInt32 element, void* instance) const
{
    ElementRecord record{index, element, 0.0f};
    return call(FF_GET_PARAM_ELEMENT_NAME, fromPointer(&record), instance);
}

Reply Module::elementDefault(FFUInt32 index, FFUInt32 element, void* instance) const
{
    ElementRecord record{index, element, 0.0f};
    return call(FF_GET_PARAM_ELEMENT_DEFAULT, fromPointer(&record), instance);
}

Reply Module::visibility(FFUInt32 index, void* instance) const
{
    return call(FF_GET_PARAM_VISIBILITY, index, instance);
}

Reply Module::instantiate(const ViewportRecord& viewport) const
{
    return call(FF_INSTANTIATE_GL, fromPointer(&viewport));
}

Reply Module::deinstantiate(void* instance) const { return call(FF_DEINSTANTIATE_GL, 0, instance); }

Reply Module::displayValue(void* instance, FFUInt32 index) const
{
    return call(FF_GET_PARAMETER_DISPLAY, index, instance);
}

Reply Module::setFloat(void* instance, FFUInt32 index, float value) const
{
    // fromFloat packs the float into the record's 64-bit value field.
    SetParamRecord record{index, fromFloat(value)};
    return call(FF_SET_PARAMETER, fromPointer(&record), instance);
}

Reply Module::setText(void* instance, FFUInt32 index, const char* text) const
{
    // The value field carries the text's address, so the caller's text must stay valid for the
    // duration of the call.
    SetParamRecord record{index, fromPointer(text)};
    return call(FF_SET_PARAMETER, fromPointer(&record), instance);
}

Reply Module::getParameter(void* instance, FFUInt32 index) const { return call(FF_GET_PARAMETER, index, instance); }
Reply Module::inputStatus(void* instance, FFUInt32 input) const { return call(FF_GET_INPUT_STATUS, input, instance); }

Reply Module::processFrame(void* instance, const ProcessFrameRecord& frame) const
{
    return call(FF_PROCESS_OPENGL, fromPointer(&frame), instance);
}

Reply Module::processFrame(void* instance, const std::vector<TextureDescriptor>& inputs,
                           FFUInt32 hostFramebuffer) const
{
    // The module receives pointers to copies, so the caller's const vector is never exposed for
    // writing. Copies is not resized after the pointers are taken, so they stay valid until
    // processFrame returns.
    std::vector<TextureDescriptor> copies = inputs;
    std::vector<TextureDescriptor*> pointers;
    for (TextureDescriptor& texture : copies)
        pointers.push_back(&texture);
    // No inputs gives a count of 0 and a null array, not a pointer to an empty vector.
    ProcessFrameRecord frame{static_cast<FFUInt32>(pointers.size()), pointers.empty() ? nullptr : pointers.data(),
                             hostFramebuffer};
    return processFrame(instance, frame);
}

Reply Module::setTime(void* instance, double seconds) const
{
    // The time goes by address, as a pointer to the local double.
    return call(FF_SET_TIME, fromPointer(&seconds), instance);
}

Reply Module::activate(void* instance) const { return call(FF_CONNECT, 0, instance); }
Reply Module::deactivate(void* instance) const { return call(FF_DISCONNECT, 0, instance); }

Reply Module::resize(void* instance, const ViewportRecord& viewport) const
{
    return call(FF_RESIZE, fromPointer(&viewport), instance);
}

Reply Module::setElementValue(void* instance, FFUInt32 index, FFUInt32 element, float value) const
{
    ElementRecord record{index, element, value};
    return call(FF_SET_PARAM_ELEMENT_VALUE, fromPointer(&record), instance);
}

Reply Module::setBeat(void* instance, float bpm, float barPhase) const
{
    BeatRecord beat{bpm, barPhase};
    return call(FF_SET_BEATINFO, fromPointer(&beat), instance);
}

Reply Module::setHostIdentity(void* instance, const char* name, const char* version) const
{
    HostInfoRecord host{name, version};
    return call(FF_SET_HOSTINFO, fromPointer(&host), instance);
}

Reply Module::setSampleRate(void* instance, FFUInt32 rate) const { return call(FF_SET_SAMPLERATE, rate, instance); }

Reply Module::events(void* instance, EventListRecord& list) const
{
    return call(FF_GET_PARAM_EVENTS, fromPointer(&list), instance);
}

Reply Module::enableCapability(void* instance, FFUInt32 number) const
{
    return call(FF_ENABLE_PLUGIN_CAP, number, instance);
}

Reply Module::displayName(void* instance, FFUInt32 index, char* buffer, FFUInt32 size) const
{
    StringRequestRecord request{index, buffer, size};
    return call(FF_GET_PARAMETER_DISPLAY_NAME, fromPointer(&request), instance);
}

std::string Module::displayNameText(void* instance, FFUInt32 index) const
{
    char buffer[kTextRequestSize] = {};
    // Same bounded-buffer scheme as groupText: an empty string on failure.
    if (displayName(instance, index, buffer, kTextRequestSize - 1).failed())
        return std::string();
    return std::string(buffer);
}

} // namespace hostkit
