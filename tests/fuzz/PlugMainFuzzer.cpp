// libFuzzer target for the module's entry point without a GL context: every
// function code with random inputs, and records filled with random bytes.
// Every pointer the module receives points into buffers this harness owns
// (or is null), with sizes and capacities that match those buffers, so a
// report is always the module's fault, never the harness's.
//
// Input format, repeated until the data runs out:
//   byte 0      function code (values 60..255 fold onto a few far codes)
//   byte 1      input kind: 0 number, 1 record, 2 null, 3 text
//   bytes 2..9  a number
//   then 32 record bytes, 32 text bytes and the few bytes the record's
//   pointer fields use to choose between owned buffers and null

#include "host/FFGLTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" ffgl::FFUInt64 plugMain(ffgl::FFUInt32 functionCode, ffgl::FFUInt64 inputValue, void* instanceID);
extern "C" void SetLogCallback(FFLogCallback callback);

namespace {

using namespace ffgl;

constexpr size_t kRecordBytes = 32;
constexpr size_t kTextBytes = 32;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p(data), end(data + size) {}
    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
    void fill(void* out, size_t n)
    {
        const size_t take = std::min(n, static_cast<size_t>(end - p));
        std::memcpy(out, p, take);
        std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
        p += take;
    }

private:
    const uint8_t* p;
    const uint8_t* end;
};

// Buffers the module may be pointed at.
struct Owned {
    alignas(16) uint8_t record[256];
    char text[512];
    char hostName[64];
    char hostVersion[64];
    char reply[1024];
    ParamEventRecord events[64];
    alignas(16) uint8_t pixels[64 * 64 * 4];
    TextureDescriptor textures[4];
    TextureDescriptor* textureList[4];
};

void FF_CALL ignoreLog(const char*) {}

// Points every pointer field of the record a code takes at owned memory and
// clamps sizes and capacities to what that memory holds.
void patchRecord(FFUInt32 code, Owned& o, Reader& in)
{
    switch (code) {
    case FF_SET_PARAMETER: {
        auto* r = reinterpret_cast<SetParamRecord*>(o.record);
        // The value is a float or, for text parameters, a text pointer: give
        // a pointer the module may read either way.
        if (in.byte() & 1)
            r->NewParameterValue = fromPointer(o.text);
        break;
    }
    case FF_PROCESS_OPENGL: {
        auto* r = reinterpret_cast<ProcessFrameRecord*>(o.record);
        in.fill(o.textures, sizeof o.textures);
        for (int i = 0; i < 4; ++i)
            o.textureList[i] = (in.byte() & 3) ? &o.textures[i] : nullptr;
        r->numInputTextures %= 5;
        r->inputTextures = (in.byte() & 7) ? o.textureList : nullptr;
        break;
    }
    case FF_SET_HOSTINFO: {
        auto* r = reinterpret_cast<HostInfoRecord*>(o.record);
        const uint8_t which = in.byte();
        r->name = (which & 1) ? o.hostName : nullptr;
        r->version = (which & 2) ? o.hostVersion : nullptr;
        break;
    }
    case FF_GET_THUMBNAIL: {
        auto* r = reinterpret_cast<ThumbnailRecord*>(o.record);
        r->width %= 65;
        r->height %= 65;
        r->rgbaPixelBuffer = (in.byte() & 1) ? o.pixels : nullptr;
        break;
    }
    case FF_GET_PARAM_EVENTS: {
        auto* r = reinterpret_cast<EventListRecord*>(o.record);
        r->numEvents %= 65;
        r->events = (in.byte() & 3) ? o.events : nullptr;
        break;
    }
    case FF_GET_PARAMETER_GROUP:
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* r = reinterpret_cast<StringRequestRecord*>(o.record);
        r->maxToWrite %= sizeof o.reply + 1;
        r->buffer = (in.byte() & 7) ? o.reply : nullptr;
        if (!r->buffer)
            r->maxToWrite = 0;
        break;
    }
    default:
        // Codes without pointer fields, or that take no record at all: the
        // random bytes stay as they are (none of them is read as a pointer).
        break;
    }
}

bool takesRecord(FFUInt32 code)
{
    switch (code) {
    case FF_SET_PARAMETER: case FF_PROCESS_OPENGL: case FF_INSTANTIATE_GL: case FF_SET_TIME: case FF_RESIZE:
    case FF_GET_PARAM_ELEMENT_NAME: case FF_GET_PARAM_ELEMENT_DEFAULT: case FF_SET_PARAM_ELEMENT_VALUE:
    case FF_SET_BEATINFO: case FF_SET_HOSTINFO: case FF_GET_RANGE: case FF_GET_THUMBNAIL:
    case FF_GET_FILE_PARAMETER_EXTENSION: case FF_GET_PARAM_EVENTS: case FF_GET_PARAMETER_SEPARATOR:
    case FF_GET_PARAMETER_GROUP: case FF_GET_PARAMETER_DISPLAY_NAME:
        return true;
    default:
        return false;
    }
}

// Codes whose reply is a pointer to text or a record the host reads.
void touchReply(FFUInt32 code, FFUInt64 reply)
{
    if (reply == 0 || reply == FF_FAIL)
        return;
    volatile size_t sink = 0;
    switch (code) {
    case FF_GET_INFO: sink = toPointer<const PluginInfoRecord>(reply)->PluginType; break;
    case FF_GET_EXTENDED_INFO: {
        const auto* r = toPointer<const PluginExtendedInfoRecord>(reply);
        sink = std::strlen(r->Description) + std::strlen(r->About);
        break;
    }
    case FF_GET_PARAMETER_NAME:
    case FF_GET_PARAM_ELEMENT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
    case FF_GET_PLUGIN_SHORT_NAME:
        sink = std::strlen(toPointer<const char>(reply));
        break;
    default: break;
    }
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool logSet = false;
    if (!logSet) {
        SetLogCallback(ignoreLog);
        logSet = true;
    }
    Reader in(data, size);
    Owned owned{};
    while (in.more()) {
        const uint8_t codeByte = in.byte();
        static const FFUInt32 farCodes[] = {52, 100, 255, 0x7FFFFFFFu, 0xFFFFFFFFu};
        const FFUInt32 code = codeByte < 60 ? codeByte : farCodes[codeByte % 5];
        const uint8_t kind = in.byte() % 4;
        uint8_t numberBytes[8];
        in.fill(numberBytes, sizeof numberBytes);
        FFUInt64 number = 0;
        std::memcpy(&number, numberBytes, sizeof number);
        // Every record is at most 24 bytes; the rest of the buffer stays zero.
        std::memset(owned.record, 0, sizeof owned.record);
        in.fill(owned.record, kRecordBytes);
        std::memset(owned.text, 0, sizeof owned.text);
        in.fill(owned.text, kTextBytes);
        std::memcpy(owned.hostName, owned.text, kTextBytes / 2);
        std::memcpy(owned.hostVersion, owned.text + kTextBytes / 2, kTextBytes / 2);

        FFUInt64 input = 0;
        if (takesRecord(code)) {
            // Pointer inputs: our record (patched) or null; never a number.
            if (kind != 2) {
                patchRecord(code, owned, in);
                input = fromPointer(owned.record);
            }
        } else if (kind == 0) {
            input = number;
        } else if (kind == 3) {
            input = number & 0xFF; // small indices reach real parameters
        }
        const FFUInt64 reply = plugMain(code, input, nullptr);
        touchReply(code, reply);
        // Without a GL context an instantiate must fail; should one succeed,
        // the instance goes again at once, as a host would clean up.
        if (code == FF_INSTANTIATE_GL && reply != FF_FAIL && reply != 0)
            plugMain(FF_DEINSTANTIATE_GL, 0, toPointer<void>(reply));
    }
    // Leave the process as a host would before unloading.
    plugMain(FF_DEINITIALISE, 0, nullptr);
    return 0;
}
