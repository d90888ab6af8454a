/*
 * Defines the integer codes and fixed-layout records exchanged with an FFGL 2 host, and helpers
 * that pack values into and out of the single 64-bit slot that plugMain passes and returns. The
 * host reads or writes these structs through pointers carried in that slot, so field order,
 * padding and size are part of the contract. The static_asserts stop the build if any layout
 * drifts. The helpers go through memcpy and uintptr_t, so a float or a pointer round-trips through
 * the slot without aliasing tricks.
 */
#pragma once
// The records and constants of the FFGL 2 host boundary. Everything here is
// laid out byte for byte as hosts expect it (little-endian, natural alignment,
// 64-bit pointers); static_asserts keep the layouts honest.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
// With MSVC on Windows the exports use the stdcall convention; elsewhere the macro is empty and
// the default convention applies.
#define FF_CALL __stdcall
#else
#define FF_CALL
#endif

namespace ffgl {

using FFUInt32 = uint32_t;
using FFUInt64 = uint64_t;

// Result values at the boundary: a 32-bit code zero-extended to 64 bits.
constexpr FFUInt32 FF_SUCCESS = 0;
// Returned through the 64-bit slot this becomes 0x00000000FFFFFFFF, not all ones, so a caller must
// compare against the zero-extended value.
constexpr FFUInt32 FF_FAIL = 0xFFFFFFFFu;

// Function codes of plugMain.
enum FunctionCode : FFUInt32 {
    // The values are fixed by the host protocol, and the gaps are codes this enum does not name;
    // renumbering any entry changes which call the host reaches.
    FF_GET_INFO = 0,
    FF_DEINITIALISE = 2,
    FF_GET_NUM_PARAMETERS = 4,
    FF_GET_PARAMETER_NAME = 5,
    FF_GET_PARAMETER_DEFAULT = 6,
    FF_GET_PARAMETER_DISPLAY = 7,
    FF_SET_PARAMETER = 8,
    FF_GET_PARAMETER = 9,
    FF_GET_PLUGIN_CAPS = 10,
    FF_GET_EXTENDED_INFO = 13,
    FF_GET_PARAMETER_TYPE = 15,
    FF_GET_INPUT_STATUS = 16,
    FF_PROCESS_OPENGL = 17,
    FF_INSTANTIATE_GL = 18,
    FF_DEINSTANTIATE_GL = 19,
    FF_SET_TIME = 20,
    FF_CONNECT = 21,
    FF_DISCONNECT = 22,
    FF_RESIZE = 23,
    FF_GET_NUM_PARAMETER_ELEMENTS = 31,
    FF_GET_PARAMETER_USAGE = 32,
    FF_GET_PLUGIN_SHORT_NAME = 33,
    FF_INITIALISE_V2 = 34,
    FF_GET_PARAM_ELEMENT_NAME = 35,
    FF_GET_PARAM_ELEMENT_DEFAULT = 36,
    FF_SET_PARAM_ELEMENT_VALUE = 37,
    FF_SET_BEATINFO = 38,
    FF_SET_HOSTINFO = 39,
    FF_SET_SAMPLERATE = 40,
    FF_GET_RANGE = 41,
    FF_GET_THUMBNAIL = 42,
    FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
    FF_GET_FILE_PARAMETER_EXTENSION = 44,
    FF_GET_PARAM_VISIBILITY = 45,
    FF_GET_PARAM_EVENTS = 46,
    FF_GET_NUM_PARAMETER_SEPARATORS = 47,
    FF_GET_PARAMETER_SEPARATOR = 48,
    FF_ENABLE_PLUGIN_CAP = 49,
    FF_GET_PARAMETER_GROUP = 50,
    FF_GET_PARAMETER_DISPLAY_NAME = 51,
};

// Capability numbers of code 10.
enum Capability : FFUInt32 {
    // Only these four numbers get a specific answer in GetCapability; any other capability is
    // answered with 0.
    FF_CAP_SET_TIME = 5,
    FF_CAP_MINIMUM_INPUT_FRAMES = 10,
    FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
    FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};

// Parameter type numbers.
enum ParamType : FFUInt32 {
    FF_TYPE_BOOLEAN = 0,
    FF_TYPE_EVENT = 1,
    FF_TYPE_RED = 2,
    FF_TYPE_GREEN = 3,
    FF_TYPE_BLUE = 4,
    FF_TYPE_STANDARD = 10,
    FF_TYPE_OPTION = 11,
    FF_TYPE_BUFFER = 12,
    FF_TYPE_INTEGER = 13,
    FF_TYPE_FILE = 14,
    FF_TYPE_TEXT = 100,
    FF_TYPE_HUE = 200,
    FF_TYPE_SATURATION = 201,
    FF_TYPE_BRIGHTNESS = 202,
    FF_TYPE_ALPHA = 203,
};

enum ParamUsage : FFUInt32 { FF_USAGE_STANDARD = 0, FF_USAGE_FFT = 1 };

// Event flag bits the registry raises itself.
constexpr FFUInt64 FF_EVENT_FLAG_VISIBILITY = 1;
constexpr FFUInt64 FF_EVENT_FLAG_DISPLAY_NAME = 2;
constexpr FFUInt64 FF_EVENT_FLAG_ELEMENTS = 8;

// The plug-in type that PluginInfo's identity constructor writes into PluginInfoRecord.
constexpr FFUInt32 FF_EFFECT = 0;

struct ViewportRecord {
    FFUInt32 x, y, width, height;
};

struct TextureDescriptor {
    FFUInt32 Width, Height;
    FFUInt32 HardwareWidth, HardwareHeight;
    FFUInt32 Handle;
};

// On 64-bit the pointer forces four bytes of padding after numInputTextures, so inputTextures sits
// at 8 and HostFBO at 16, as asserted below.
struct ProcessFrameRecord {
    FFUInt32 numInputTextures;
    TextureDescriptor** inputTextures;
    FFUInt32 HostFBO;
};

// The value field is 64-bit aligned, so four padding bytes follow ParameterNumber.
struct SetParamRecord {
    FFUInt32 ParameterNumber;
    FFUInt64 NewParameterValue; // float bits in the low 32, or a text pointer
};

struct RangeRecord {
    FFUInt32 parameterNumber;
    float min;
    float max;
};

struct ElementRecord {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    float value;
};

struct StringRequestRecord {
    FFUInt32 parameterNumber;
    char* buffer;
    FFUInt32 maxToWrite;
};

// The flags occupy a 64-bit field, which makes each entry 16 bytes; GatherEvents fills an array of
// these.
struct ParamEventRecord {
    FFUInt32 parameterNumber;
    FFUInt64 eventFlags;
};

struct EventListRecord {
    FFUInt32 numEvents;
    ParamEventRecord* events;
};

struct ThumbnailRecord {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

struct BeatRecord {
    float bpm;
    float barPhase;
};

struct HostInfoRecord {
    const char* name;
    const char* version;
};

// The fields pack without padding: 4 + 4 + 4 + 16 + 4 = 32 bytes, with the name at 12 and the type
// at 28.
struct PluginInfoRecord {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};

// The two u32 versions fill the first 8 bytes, so the pointers align naturally. The data size at
// 24 is padded so the block pointer lands at 32, for 40 bytes in total.
struct PluginExtendedInfoRecord {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// A 32-bit build fails here instead of producing records with the wrong offsets.
static_assert(sizeof(void*) == 8, "the host records are laid out for 64-bit hosts");
static_assert(sizeof(ViewportRecord) == 16, "ViewportRecord layout");
static_assert(sizeof(TextureDescriptor) == 20, "TextureDescriptor layout");
static_assert(offsetof(ProcessFrameRecord, inputTextures) == 8 && offsetof(ProcessFrameRecord, HostFBO) == 16,
              "ProcessFrameRecord layout");
static_assert(offsetof(SetParamRecord, NewParameterValue) == 8, "SetParamRecord layout");
static_assert(sizeof(RangeRecord) == 12, "RangeRecord layout");
static_assert(sizeof(ElementRecord) == 12, "ElementRecord layout");
static_assert(offsetof(StringRequestRecord, buffer) == 8 && offsetof(StringRequestRecord, maxToWrite) == 16,
              "StringRequestRecord layout");
static_assert(sizeof(ParamEventRecord) == 16 && offsetof(ParamEventRecord, eventFlags) == 8, "ParamEventRecord layout");
static_assert(offsetof(EventListRecord, events) == 8, "EventListRecord layout");
static_assert(offsetof(ThumbnailRecord, rgbaPixelBuffer) == 8, "ThumbnailRecord layout");
static_assert(sizeof(BeatRecord) == 8, "BeatRecord layout");
static_assert(offsetof(HostInfoRecord, version) == 8, "HostInfoRecord layout");
static_assert(sizeof(PluginInfoRecord) == 32 && offsetof(PluginInfoRecord, PluginName) == 12 &&
                  offsetof(PluginInfoRecord, PluginType) == 28,
              "PluginInfoRecord layout");
static_assert(sizeof(PluginExtendedInfoRecord) == 40 && offsetof(PluginExtendedInfoRecord, About) == 16 &&
                  offsetof(PluginExtendedInfoRecord, FreeFrameExtendedDataBlock) == 32,
              "PluginExtendedInfoRecord layout");

// The 64-bit value slot: a u32, a float's bits (upper half zero) or a pointer.
inline FFUInt64 fromUInt(FFUInt32 v) { return v; }
// Copies the float's bits rather than converting its value: 1.0f yields 0x3F800000 in the low half
// and zero above.
inline FFUInt64 fromFloat(float f)
{
    FFUInt32 bits;
    static_assert(sizeof bits == sizeof f, "float is 32-bit");
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
inline FFUInt64 fromPointer(const void* p) { return static_cast<FFUInt64>(reinterpret_cast<uintptr_t>(p)); }
// Reads only the low 32 bits, so anything in the upper half is ignored.
inline float toFloat(FFUInt64 v)
{
    FFUInt32 bits = static_cast<FFUInt32>(v);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
template <class T> T* toPointer(FFUInt64 v) { return reinterpret_cast<T*>(static_cast<uintptr_t>(v)); }

} // namespace ffgl

// The module's two exports.
extern "C" {
// Signature of a logging function the host can hand over; it receives one message text.
typedef void(FF_CALL* FFLogCallback)(const char* message);
// plugMain takes a function code, one 64-bit value slot and the instance pointer, and answers in a
// 64-bit slot packed with the helpers above.
typedef ffgl::FFUInt64(FF_CALL* FFPlugMainFunc)(ffgl::FFUInt32 functionCode, ffgl::FFUInt64 inputValue,
                                                void* instanceID);
typedef void(FF_CALL* FFSetLogCallbackFunc)(FFLogCallback callback);
}
