// plugMain and SetLogCallback: the module's whole boundary towards the host.
// Every code is answered here, for the plug-in as a whole (from the prototype)
// or for one instance, and nothing is ever thrown across the boundary.

#include "host/FFGLTypes.h"
#include "host/Plugin.h"
#include "host/PluginInfo.h"

#include "gltoolkit/DebugLog.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

using namespace ffgl;

#if defined(_WIN32)
#define FF_EXPORT
#else
// On non-Windows builds, default visibility exports the two entry points so the host can find
// them. On Windows the macro expands to nothing.
#define FF_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// The prototype answers the codes about the plug-in as a whole. A host may
// make its first call from two threads at once (two render threads each
// instantiating): the prototype is made under a lock and published
// atomically, and the GL loader is started under a lock of its own.
std::atomic<CFFGLPlugin*> prototypeSlot{nullptr};
// A function-local static is constructed on its first use, so the mutex exists however early the
// first call comes.
std::mutex& prototypeMutex()
{
    static std::mutex mutex;
    return mutex;
}
// This acquire load pairs with the release store in ensurePrototype, so a thread that sees the
// pointer also sees the fully built prototype.
CFFGLPlugin* prototype() { return prototypeSlot.load(std::memory_order_acquire); }

// loaderAttempted makes the loader run at most once per process, even when it fails, and every
// later call gets the first result.
bool loaderAttempted = false; // both guarded by loaderMutex()
bool loaderSucceeded = false;
std::mutex& loaderMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::atomic<FFLogCallback> hostLogFunction{nullptr}; // kept for the host; nothing calls it yet

// Handles the dispatcher gave out and has not yet taken back. A handle the
// host invents, or keeps after de-instantiating, is refused instead of used.
// Hosts that drive instances in different contexts from different threads
// reach the set at the same time: every use holds its lock.
class LiveInstances {
public:
    void add(const CFFGLPlugin* instance)
    {
        std::lock_guard<std::mutex> lock(mutex);
        instances.insert(instance);
    }
    void remove(const CFFGLPlugin* instance)
    {
        std::lock_guard<std::mutex> lock(mutex);
        instances.erase(instance);
    }
    // Only pointer values are compared; a handle is never dereferenced before it is found here.
    bool contains(const CFFGLPlugin* instance)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return instances.count(instance) != 0;
    }

private:
    std::mutex mutex;
    std::set<const CFFGLPlugin*> instances;
};

LiveInstances& liveInstances()
{
    static LiveInstances instances;
    return instances;
}

constexpr FFUInt64 kFail = FF_FAIL;

// A null or unknown handle comes back as null, so each per-instance case needs only one null
// check.
CFFGLPlugin* asInstance(void* handle)
{
    auto* instance = static_cast<CFFGLPlugin*>(handle);
    if (!instance || !liveInstances().contains(instance))
        return nullptr;
    return instance;
}

// The prototype and every instance come from the same registered factory. The slot is cleared on
// failure, so callers never keep a pointer the factory wrote before it returned FF_FAIL.
bool makeInstance(CFFGLPlugin** slot)
{
    const PluginInfo* info = GetRegisteredPluginInfo();
    if (!info || !info->GetFactoryMethod())
        return false;
    *slot = nullptr;
    if (info->GetFactoryMethod()(slot) == FF_FAIL || *slot == nullptr) {
        *slot = nullptr;
        return false;
    }
    return true;
}

bool ensurePrototype()
{
    if (!GetRegisteredPluginInfo())
        return false;
    // This lock-free check answers the common case cheaply.
    if (prototype())
        return true;
    std::lock_guard<std::mutex> lock(prototypeMutex());
    // The second check, made under the lock, stops two threads that both saw null from each
    // building a prototype.
    if (prototype())
        return true;
    CFFGLPlugin* made = nullptr;
    if (!makeInstance(&made))
        return false;
    // The prototype is published only after the factory has returned. The release order matches
    // the acquire in prototype().
    prototypeSlot.store(made, std::memory_order_release);
    return true;
}

// The registry that answers codes that use the instance when one is given.
CFFGLPluginManager* instanceOrPrototype(void* handle)
{
    // A non-null handle that is not live gives null and does not fall back to the prototype, so a
    // stale handle reads nothing.
    if (handle)
        return asInstance(handle);
    return ensurePrototype() ? prototype() : nullptr;
}

bool isTextType(const ParamDefinition* def)
{
    // Text and file parameters carry strings. Every other type is read and written as a float.
    return def && (def->type == FF_TYPE_TEXT || def->type == FF_TYPE_FILE);
}

bool initLoaderOnce()
{
    // The lock is held across the loader call, so a second thread waits for the first result. It
    // never sees loaderAttempted set while loaderSucceeded is still false.
    std::lock_guard<std::mutex> lock(loaderMutex());
    if (!loaderAttempted) {
        loaderAttempted = true;
        std::string diagnostic;
        loaderSucceeded = platform::initGLLoader(diagnostic);
        if (!diagnostic.empty())
            ffglex::DebugLog(diagnostic.c_str());
    }
    return loaderSucceeded;
}

// Builds one instance: factory, parameter defaults, loader, then GL start. Each failing step
// returns kFail, and the unique_ptr deletes the partial instance.
FFUInt64 instantiate(const ViewportRecord* viewport)
{
    if (!GetRegisteredPluginInfo() || !viewport)
        return kFail;
    if (!ensurePrototype())
        return kFail;
    CFFGLPlugin* made = nullptr;
    if (!makeInstance(&made))
        return kFail;
    // Owned here until it is handed out: a failure, or an exception (out of
    // memory while the defaults are pushed or in GL start), leaves nothing.
    std::unique_ptr<CFFGLPlugin> instance(made);
    // The raw pointer given here is the same value the host later receives as its handle.
    instance->SetOwnHandle(made);
    const CFFGLPlugin* defaults = prototype();
    if (!defaults)
        return kFail; // de-initialised by another thread meanwhile
    // The defaults come from the prototype's definitions. An index without a definition is
    // skipped, and any refused value aborts before any GL work has been done.
    const size_t count = defaults->GetParamCount();
    for (size_t i = 0; i < count; ++i) {
        const ParamDefinition* def = defaults->FindDefinition(static_cast<FFUInt32>(i));
        if (!def)
            continue;
        const FFUInt32 result = isTextType(def)
                                    ? instance->SetText(static_cast<FFUInt32>(i), def->defaultText.c_str())
                                    : instance->SetFloat(static_cast<FFUInt32>(i), def->defaultValue);
        if (result == FF_FAIL)
            return kFail;
    }
    // The loader starts after the defaults are pushed and before GLStart, which is the first step
    // here that uses GL.
    if (!initLoaderOnce())
        return kFail;
    FFUInt32 started = FF_FAIL;
    // GLStop runs on both the throw path and the failure path, so partial GL objects are freed
    // before the unique_ptr deletes the instance. The rethrow ends in the catch in plugMain, which
    // answers kFail.
    try {
        started = instance->GLStart(viewport);
    } catch (...) {
        // What GL start made before it threw goes with the instance.
        instance->GLStop();
        throw;
    }
    if (started != FF_SUCCESS) {
        instance->GLStop();
        return kFail;
    }
    // Only a fully started instance becomes a live handle; release then hands ownership to the
    // host.
    liveInstances().add(made);
    return fromPointer(instance.release());
}

// The caller has already checked that the handle is live. An active instance is deactivated first,
// then its GL objects are freed. It leaves the live set before delete, so a later call with the
// same handle is refused.
FFUInt64 deinstantiate(CFFGLPlugin* instance)
{
    if (instance->IsActive()) {
        instance->Deactivate();
        instance->SetActive(false);
    }
    instance->GLStop();
    liveInstances().remove(instance);
    delete instance;
    return FF_SUCCESS;
}

FFUInt64 copyText(const std::string& text, StringRequestRecord* request)
{
    // At most maxToWrite bytes are copied, so "Colour" with maxToWrite 4 gives "Colo". Callers
    // have already checked the buffer and maxToWrite.
    const size_t n = std::min<size_t>(text.size(), request->maxToWrite);
    std::memcpy(request->buffer, text.data(), n);
    return FF_SUCCESS;
}

// Two switches do the work. The first answers codes about the plug-in as a whole, or codes that
// fall back to the prototype, and breaks for anything else. The second looks up the handle once
// and answers the per-instance codes; an unknown code fails there.
FFUInt64 dispatch(FFUInt32 code, FFUInt64 input, void* handle)
{
    switch (code) {
    case FF_GET_INFO: {
        // These info codes need only the registered info, not the prototype.
        const PluginInfo* info = GetRegisteredPluginInfo();
        return info ? fromPointer(info->GetPluginInfo()) : kFail;
    }
    case FF_DEINITIALISE: {
        if (!GetRegisteredPluginInfo())
            return kFail;
        // The prototype lock keeps ensurePrototype from building a new prototype midway. exchange
        // clears the slot and returns the old pointer, and deleting null does nothing when none
        // was ever made.
        std::lock_guard<std::mutex> lock(prototypeMutex());
        delete prototypeSlot.exchange(nullptr, std::memory_order_acq_rel);
        return FF_SUCCESS;
    }
    case FF_GET_EXTENDED_INFO: {
        const PluginInfo* info = GetRegisteredPluginInfo();
        return info ? fromPointer(info->GetPluginExtendedInfo()) : kFail;
    }
    case FF_INITIALISE_V2:
        return ensurePrototype() ? FF_SUCCESS : kFail;
    case FF_INSTANTIATE_GL:
        return instantiate(toPointer<const ViewportRecord>(input));
    case FF_GET_THUMBNAIL: {
        auto* record = toPointer<ThumbnailRecord>(input);
        if (!record)
            return kFail;
        // No thumbnail is offered: the record's size is zeroed and the call fails.
        record->width = 0;
        record->height = 0;
        return kFail;
    }

    // Answered from the prototype.
    case FF_GET_NUM_PARAMETERS:
        // These codes are answered from the prototype, so the counts and definitions are the same
        // for every instance.
        return ensurePrototype() ? fromUInt(static_cast<FFUInt32>(prototype()->GetParamCount())) : kFail;
    case FF_GET_PARAMETER_NAME: {
        // Codes that return a string answer 0 on failure, which the host reads as a null pointer.
        if (!ensurePrototype())
            return 0;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        return def ? fromPointer(def->name.c_str()) : 0;
    }
    case FF_GET_PARAMETER_DEFAULT: {
        if (!ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        if (!def)
            return kFail;
        // The 64-bit result carries either a pointer to the default text or the packed float
        // default, depending on the parameter type.
        return isTextType(def) ? fromPointer(def->defaultText.c_str()) : fromFloat(def->defaultValue);
    }
    case FF_GET_PLUGIN_CAPS:
        return ensurePrototype() ? fromUInt(prototype()->GetCapability(static_cast<FFUInt32>(input))) : kFail;
    case FF_GET_PARAMETER_TYPE: {
        if (!ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        return def ? fromUInt(def->type) : kFail;
    }
    case FF_GET_PARAMETER_USAGE: {
        if (!ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        return def ? fromUInt(def->usage) : kFail;
    }
    case FF_GET_PLUGIN_SHORT_NAME:
        return ensurePrototype() ? fromPointer(prototype()->GetAbbreviation()) : 0;
    case FF_GET_RANGE: {
        auto* record = toPointer<RangeRecord>(input);
        if (!record || !ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(record->parameterNumber);
        // An unknown parameter still succeeds and reports the range 0 to 1.
        record->min = def ? def->rangeMin : 0.0f;
        record->max = def ? def->rangeMax : 1.0f;
        return FF_SUCCESS;
    }
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS: {
        if (!ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        // An unknown parameter reports 0 extensions instead of failing.
        return def ? fromUInt(static_cast<FFUInt32>(def->fileExtensions.size())) : 0;
    }
    case FF_GET_FILE_PARAMETER_EXTENSION: {
        const auto* record = toPointer<const ElementRecord>(input);
        if (!record)
            return kFail;
        if (!ensurePrototype())
            return 0;
        const ParamDefinition* def = prototype()->FindDefinition(record->ParameterNumber);
        // Element numbers are bounds-checked: with 2 extensions, element 2 gets 0.
        if (!def || record->ElementNumber >= def->fileExtensions.size())
            return 0;
        return fromPointer(def->fileExtensions[record->ElementNumber].c_str());
    }
    case FF_GET_NUM_PARAMETER_SEPARATORS: {
        if (!ensurePrototype())
            return 0;
        const ParamDefinition* def = prototype()->FindDefinition(static_cast<FFUInt32>(input));
        return def ? fromUInt(static_cast<FFUInt32>(def->separators.size())) : 0;
    }
    case FF_GET_PARAMETER_SEPARATOR: {
        const auto* record = toPointer<const ElementRecord>(input);
        if (!record || !ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(record->ParameterNumber);
        if (!def || record->ElementNumber >= def->separators.size())
            return kFail;
        return fromUInt(def->separators[record->ElementNumber]);
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* request = toPointer<StringRequestRecord>(input);
        // A zero-size or null buffer is refused before anything is copied.
        if (!request || request->maxToWrite == 0 || !request->buffer || !ensurePrototype())
            return kFail;
        const ParamDefinition* def = prototype()->FindDefinition(request->parameterNumber);
        // A parameter without a definition succeeds with nothing written.
        return def ? copyText(def->group, request) : FF_SUCCESS;
    }

    // Answered by the instance when one is given, else by the prototype.
    case FF_GET_NUM_PARAMETER_ELEMENTS: {
        // An instance answers from its own definitions, whose element values
        // FF_SET_PARAM_ELEMENT_VALUE can change. Without a handle the prototype answers.
        CFFGLPluginManager* registry = instanceOrPrototype(handle);
        const ParamDefinition* def = registry ? registry->FindDefinition(static_cast<FFUInt32>(input)) : nullptr;
        return def ? fromUInt(static_cast<FFUInt32>(def->elements.size())) : kFail;
    }
    case FF_GET_PARAM_ELEMENT_NAME: {
        const auto* record = toPointer<const ElementRecord>(input);
        if (!record)
            return kFail;
        CFFGLPluginManager* registry = instanceOrPrototype(handle);
        const ParamDefinition* def = registry ? registry->FindDefinition(record->ParameterNumber) : nullptr;
        if (!def || record->ElementNumber >= def->elements.size())
            return 0;
        return fromPointer(def->elements[record->ElementNumber].name.c_str());
    }
    case FF_GET_PARAM_ELEMENT_DEFAULT: {
        const auto* record = toPointer<const ElementRecord>(input);
        if (!record)
            return kFail;
        CFFGLPluginManager* registry = instanceOrPrototype(handle);
        const ParamDefinition* def = registry ? registry->FindDefinition(record->ParameterNumber) : nullptr;
        if (!def || record->ElementNumber >= def->elements.size())
            return kFail;
        return fromFloat(def->elements[record->ElementNumber].value);
    }
    case FF_GET_PARAM_VISIBILITY: {
        CFFGLPluginManager* registry = instanceOrPrototype(handle);
        const ParamDefinition* def = registry ? registry->FindDefinition(static_cast<FFUInt32>(input)) : nullptr;
        return def ? fromUInt(def->visible ? 1u : 0u) : kFail;
    }
    case FF_ENABLE_PLUGIN_CAP: {
        CFFGLPlugin* instance = asInstance(handle);
        const auto capability = static_cast<FFUInt32>(input);
        // Only top-left orientation is acted on, and only when the instance's capability query
        // answers 1. The reply is kFail in every case.
        if (instance && capability == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION &&
            instance->GetCapability(capability) == 1)
            instance->EnableTopLeftTextureOrientation();
        return kFail;
    }
    default:
        break;
    }

    // Everything below needs a live instance.
    CFFGLPlugin* instance = asInstance(handle);
    // The handle looked up just above serves every case below, and each case checks it for null.
    switch (code) {
    case FF_GET_PARAMETER_DISPLAY:
        return instance ? fromPointer(instance->GetDisplayText(static_cast<FFUInt32>(input))) : kFail;
    case FF_SET_PARAMETER: {
        const auto* record = toPointer<const SetParamRecord>(input);
        if (!instance || !record)
            return kFail;
        // The prototype's definition decides between text and float. With no prototype or no
        // definition, the value is taken as a float.
        const ParamDefinition* def = ensurePrototype() ? prototype()->FindDefinition(record->ParameterNumber) : nullptr;
        if (isTextType(def))
            return instance->SetText(record->ParameterNumber, toPointer<const char>(record->NewParameterValue));
        return instance->SetFloat(record->ParameterNumber, toFloat(record->NewParameterValue));
    }
    case FF_GET_PARAMETER: {
        if (!instance)
            return kFail;
        const auto index = static_cast<FFUInt32>(input);
        const ParamDefinition* def = ensurePrototype() ? prototype()->FindDefinition(index) : nullptr;
        // The same prototype-based type choice decides whether the 64-bit result is a text pointer
        // or a packed float.
        if (isTextType(def))
            return fromPointer(instance->GetText(index));
        return fromFloat(instance->GetFloat(index));
    }
    case FF_GET_INPUT_STATUS:
        return instance ? fromUInt(instance->GetInputState(static_cast<FFUInt32>(input))) : kFail;
    case FF_PROCESS_OPENGL: {
        const auto* frame = toPointer<const ProcessFrameRecord>(input);
        if (!instance || !frame)
            return kFail;
        // A frame that arrives for an inactive instance activates it and marks it active before
        // processing.
        if (!instance->IsActive()) {
            instance->Activate();
            instance->SetActive(true);
        }
        return instance->ProcessFrame(frame);
    }
    case FF_DEINSTANTIATE_GL:
        return instance ? deinstantiate(instance) : kFail;
    case FF_SET_TIME: {
        // The time arrives as a pointer to a double, not inside the 64-bit value itself.
        const auto* seconds = toPointer<const double>(input);
        if (!instance || !seconds)
            return kFail;
        return instance->SetHostTime(*seconds);
    }
    case FF_CONNECT: {
        if (!instance)
            return kFail;
        // The active flag changes only when Activate succeeds; otherwise its failure code passes
        // through to the host.
        const FFUInt32 result = instance->Activate();
        if (result != FF_SUCCESS)
            return result;
        instance->SetActive(true);
        return FF_SUCCESS;
    }
    case FF_DISCONNECT: {
        if (!instance)
            return kFail;
        const FFUInt32 result = instance->Deactivate();
        if (result != FF_SUCCESS)
            return result;
        instance->SetActive(false);
        return FF_SUCCESS;
    }
    case FF_RESIZE: {
        const auto* viewport = toPointer<const ViewportRecord>(input);
        if (!instance || !viewport)
            return kFail;
        return instance->SetViewport(viewport);
    }
    case FF_SET_PARAM_ELEMENT_VALUE: {
        const auto* record = toPointer<const ElementRecord>(input);
        if (!instance || !record)
            return kFail;
        // The value is written into the definition this instance returns, so later element queries
        // with this handle see it.
        ParamDefinition* def = instance->FindDefinition(record->ParameterNumber);
        if (!def || record->ElementNumber >= def->elements.size())
            return kFail;
        def->elements[record->ElementNumber].value = record->value;
        return FF_SUCCESS;
    }
    case FF_SET_BEATINFO: {
        const auto* beat = toPointer<const BeatRecord>(input);
        if (!instance || !beat)
            return kFail;
        instance->SetBeat(beat->bpm, beat->barPhase);
        return FF_SUCCESS;
    }
    case FF_SET_HOSTINFO: {
        const auto* host = toPointer<const HostInfoRecord>(input);
        if (!instance || !host)
            return kFail;
        instance->SetHostIdentity(host->name, host->version);
        return FF_SUCCESS;
    }
    case FF_SET_SAMPLERATE:
        if (!instance)
            return kFail;
        // The sample rate arrives in the low 32 bits of the input.
        instance->SetAudioSampleRate(static_cast<int>(static_cast<FFUInt32>(input)));
        return FF_SUCCESS;
    case FF_GET_PARAM_EVENTS: {
        auto* list = toPointer<EventListRecord>(input);
        if (!instance || !list)
            return kFail;
        // The event list follows a two-call pattern: a null events pointer asks for the pending
        // count, and otherwise up to numEvents events are gathered and numEvents is set to the
        // result.
        instance->RefreshParamEvents();
        if (!list->events)
            list->numEvents = instance->CountPendingEvents();
        else
            list->numEvents = instance->GatherEvents(list->events, list->numEvents);
        return FF_SUCCESS;
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = toPointer<StringRequestRecord>(input);
        // The same buffer checks as FF_GET_PARAMETER_GROUP apply, but the display name comes from
        // the instance.
        if (!instance || !request || request->maxToWrite == 0 || !request->buffer)
            return kFail;
        const ParamDefinition* def = instance->FindDefinition(request->parameterNumber);
        return def ? copyText(def->displayName, request) : FF_SUCCESS;
    }
    default:
        return kFail;
    }
}

} // namespace

extern "C" {

FF_EXPORT FFUInt64 FF_CALL plugMain(FFUInt32 functionCode, FFUInt64 inputValue, void* instanceID)
{
    // Every exception, including the one instantiate rethrows, ends here as kFail, so nothing is
    // thrown into the host.
    try {
        return dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        return kFail;
    }
}

// The callback is only stored; the atomic lets it be set from any thread.
FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) { hostLogFunction = callback; }

}
