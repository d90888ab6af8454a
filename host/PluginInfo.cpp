/*
 * Builds the two host-visible identity records from the constructor arguments and publishes the
 * object through a file-scope pointer that GetRegisteredPluginInfo returns. The texts are copied
 * into members that the records point at, so the records stay valid for the object's lifetime. A
 * refused registration leaves the pointer null.
 */
#include "host/PluginInfo.h"

#include "gltoolkit/DebugLog.h"

#include <cstring>

using namespace ffgl;

namespace {
// Set by the last constructor that completes registration.
const PluginInfo* registeredPluginInfo = nullptr;

// Copies up to `limit` characters including the terminating NUL; a text of
// exactly `limit` characters is left without a terminator, as the record wants.
void copyFixedField(char* field, const char* text, size_t limit)
{
    // Longer texts are cut at limit. Bytes past the terminator are not written and keep the zeros
    // from the records{} initialiser, so "Glow" in the 16-byte name field fills 5 bytes and leaves
    // 11 zeros.
    for (size_t i = 0; i < limit; ++i) {
        field[i] = text[i];
        if (text[i] == '\0')
            break;
    }
}
} // namespace

const PluginInfo* GetRegisteredPluginInfo() { return registeredPluginInfo; }

PluginInfo::PluginInfo(FFGLFactoryFunc factoryFunc, const char* identifier, const char* name, FFUInt32 apiMajor,
                       FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor, FFUInt32 pluginType,
                       const char* descriptionText, const char* aboutText, FFUInt32 extendedDataSize,
                       const void* extendedDataBlock)
{
    // A missing text would leave the host a dangling pointer. Refusing to
    // register keeps the module loadable: every call then reports failure.
    if (!descriptionText || !aboutText || !identifier || !name) {
        ffglex::DebugLog("PluginInfo: registration refused, a required text is missing");
        return;
    }
    // The strings are filled before c_str() is taken; PluginInfo cannot be copied, so these
    // members never move and the pointers stay valid.
    about = aboutText;
    description = descriptionText;
    records.extended.Description = description.c_str();
    records.extended.About = about.c_str();
    factory = factoryFunc;
    records.info.APIMajorVersion = apiMajor;
    records.info.APIMinorVersion = apiMinor;
    copyFixedField(records.info.PluginName, name, sizeof records.info.PluginName);
    copyFixedField(records.info.PluginUniqueID, identifier, sizeof records.info.PluginUniqueID);
    records.info.PluginType = pluginType;
    records.extended.PluginMajorVersion = pluginMajor;
    records.extended.PluginMinorVersion = pluginMinor;
    // The block is copied into an owned vector; a zero size or a null block both publish size 0
    // and a null pointer.
    if (extendedDataSize != 0 && extendedDataBlock) {
        const auto* bytes = static_cast<const unsigned char*>(extendedDataBlock);
        extendedData.assign(bytes, bytes + extendedDataSize);
        records.extended.FreeFrameExtendedDataSize = extendedDataSize;
        records.extended.FreeFrameExtendedDataBlock = extendedData.data();
    } else {
        records.extended.FreeFrameExtendedDataSize = 0;
        records.extended.FreeFrameExtendedDataBlock = nullptr;
    }
    // The object is registered only after every field is filled.
    registeredPluginInfo = this;
}

// Fixes the API version at 2.1 and the type at FF_EFFECT, and publishes no extended data.
PluginInfo::PluginInfo(FFGLFactoryFunc factoryFunc, const PluginIdentity& identity)
    : PluginInfo(factoryFunc, identity.identifier, identity.name, 2, 1, identity.majorVersion, identity.minorVersion,
                 FF_EFFECT, identity.description, identity.about)
{
}
