#include "ModuleTestSupport.h"

#include "GLFixture.h"
#include "TestEffectParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace vesktest {

namespace {

// Loaded on first use and, like a host does before unloading, de-initialised
// (code 2) at exit so the prototype is released.
struct SharedModule {
    hostkit::Module module;

    hostkit::Module& loadOnce(const char* path)
    {
        if (!module.loaded()) {
            std::string error;
            if (!module.load(path, error))
                ADD_FAILURE() << error;
        }
        return module;
    }

    ~SharedModule()
    {
        if (module.loaded())
            module.deinitialise();
    }
};

} // namespace

hostkit::Module& veskGoo()
{
    static SharedModule shared;
    return shared.loadOnce(VESK_GOO_MODULE_PATH);
}

hostkit::Module& testModule()
{
    static SharedModule shared;
    return shared.loadOnce(VESK_TEST_MODULE_PATH);
}

FreshModule::FreshModule(const std::string& path)
{
    // The dynamic loader shares one copy per file, so a fresh copy needs a
    // file of its own.
    static std::atomic<int> serial{0};
    const std::filesystem::path source(path);
    const std::string copyName = source.stem().string() + "-fresh-" + std::to_string(getpid()) + "-" +
                                 std::to_string(serial++) + source.extension().string();
    const std::string copyPath = outputPath(copyName);
    std::error_code error;
    std::filesystem::copy_file(source, copyPath, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        loadError = "cannot copy " + path + ": " + error.message();
        return;
    }
    module.load(copyPath, loadError);
    std::filesystem::remove(copyPath, error);
}

FreshModule::~FreshModule()
{
    if (module.loaded())
        module.deinitialise();
    module.unload();
}

std::string callLog(const hostkit::Module& module, void* instance)
{
    const char* text = module.getParameter(instance, testeffect::kCalls).asText();
    return text ? std::string(text) : std::string("<no log>");
}

float liveObjects(const hostkit::Module& module, void* instance)
{
    // Read through the display text (code 7): code 9 looks the type up in the
    // prototype and would make one, disturbing what is being counted.
    const char* text = module.displayValue(instance, testeffect::kLiveObjects).asText();
    return text ? std::strtof(text, nullptr) : -1.0f;
}

} // namespace vesktest
