#pragma once
// The plug-in's identity as the host reads it (codes 0 and 13) and the factory
// the dispatcher uses for the prototype and every instance. One static object,
// registered during the module's static initialisation.

#include "host/FFGLTypes.h"

#include <new>
#include <string>
#include <vector>

class CFFGLPlugin;

using FFGLFactoryFunc = ffgl::FFUInt32 (*)(CFFGLPlugin** instance);

struct PluginIdentity {
    const char* identifier;
    const char* name;
    const char* description;
    const char* about;
    ffgl::FFUInt32 majorVersion;
    ffgl::FFUInt32 minorVersion;
};

class PluginInfo {
public:
    PluginInfo(FFGLFactoryFunc factory, const char* identifier, const char* name, ffgl::FFUInt32 apiMajor,
               ffgl::FFUInt32 apiMinor, ffgl::FFUInt32 pluginMajor, ffgl::FFUInt32 pluginMinor,
               ffgl::FFUInt32 pluginType, const char* description, const char* about,
               ffgl::FFUInt32 extendedDataSize = 0, const void* extendedData = nullptr);
    PluginInfo(FFGLFactoryFunc factory, const PluginIdentity& identity);
    PluginInfo(const PluginInfo&) = delete;
    PluginInfo& operator=(const PluginInfo&) = delete;

    const ffgl::PluginInfoRecord* GetPluginInfo() const { return &records.info; }
    const ffgl::PluginExtendedInfoRecord* GetPluginExtendedInfo() const { return &records.extended; }
    FFGLFactoryFunc GetFactoryMethod() const { return factory; }

private:
    // The two host-visible records lie back to back, as hosts expect.
    struct Records {
        ffgl::PluginInfoRecord info;
        ffgl::PluginExtendedInfoRecord extended;
    } records{};
    std::string description;
    std::string about;
    std::vector<unsigned char> extendedData;
    FFGLFactoryFunc factory = nullptr;
};

// The registered plug-in information, or null before registration (or when
// registration was refused).
const PluginInfo* GetRegisteredPluginInfo();

// The usual factory: one object of the effect class. Allocation failure or an
// exception from the constructor is reported as failure, never thrown.
template <class Effect> ffgl::FFUInt32 CreateInstance(CFFGLPlugin** instance)
{
    if (!instance)
        return ffgl::FF_FAIL;
    try {
        *instance = new (std::nothrow) Effect();
    } catch (...) {
        *instance = nullptr;
    }
    return *instance ? ffgl::FF_SUCCESS : ffgl::FF_FAIL;
}
