// Loads one of our module DLLs the way a Windows host does, here under wine and without
// a GL context: the Windows loader must resolve every import from Windows
// itself, both exports must be found by name and by ordinal, and plugMain must
// answer the plug-in-wide questions. Instantiating must fail cleanly, since
// the GL loader finds no context.
//
//   module_windows_test <path of the DLL> <identifier> <name> <parameter count>
//   (VeskGoo.dll VKGO "Vesk Goo" 23, VeskAlpha.dll VKAL "Vesk Alpha" 17)

#include "host/FFGLTypes.h"
#include "tests/windows/Check.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using wintest::check;
using namespace ffgl;

template <typename Function>
Function exportOf(HMODULE module, const char* nameOrOrdinal)
{
    // Through void(*)(), the generic function pointer type, to the real signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, nameOrOrdinal)));
}

const char* ordinal(WORD number) { return MAKEINTRESOURCEA(number); }

struct Identity {
    std::string id;
    std::string name;
    FFUInt64 parameters = 0;
};

void testPluginWideQueries(FFPlugMainFunc plugMain, const Identity& expected)
{
    check(plugMain(FF_INITIALISE_V2, 0, nullptr) == FF_SUCCESS, "initialise succeeds");

    const auto* info = reinterpret_cast<const PluginInfoRecord*>(plugMain(FF_GET_INFO, 0, nullptr));
    check(info != nullptr, "get info gives the plug-in information");
    if (info) {
        const std::string id(info->PluginUniqueID, sizeof info->PluginUniqueID);
        const std::string name(info->PluginName, strnlen(info->PluginName, sizeof info->PluginName));
        check(id == expected.id, "identifier: " + id);
        check(name == expected.name, "name: " + name);
        check(info->APIMajorVersion == 2 && info->APIMinorVersion == 1, "FFGL API 2.1");
        check(info->PluginType == FF_EFFECT, "an effect");
    }
    check(plugMain(FF_GET_NUM_PARAMETERS, 0, nullptr) == expected.parameters,
          std::to_string(expected.parameters) + " parameters");

    ViewportRecord viewport = {0, 0, 64, 64};
    check(plugMain(FF_INSTANTIATE_GL, reinterpret_cast<FFUInt64>(&viewport), nullptr) == FF_FAIL,
          "instantiate without a GL context fails");
    check(plugMain(FF_DEINITIALISE, 0, nullptr) == FF_SUCCESS, "de-initialise succeeds");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::printf("usage: %s <path of the DLL> <identifier> <name> <parameter count>\n", argv[0]);
        return EXIT_FAILURE;
    }
    const Identity expected{argv[2], argv[3], std::strtoull(argv[4], nullptr, 10)};
    HMODULE module = LoadLibraryA(argv[1]);
    check(module != nullptr, std::string("LoadLibrary ") + argv[1] + ", error " + std::to_string(GetLastError()));
    if (!module)
        return wintest::summary();

    const auto plugMain = exportOf<FFPlugMainFunc>(module, "plugMain");
    const auto setLogCallback = exportOf<FFSetLogCallbackFunc>(module, "SetLogCallback");
    check(plugMain != nullptr, "plugMain is exported by name");
    check(setLogCallback != nullptr, "SetLogCallback is exported by name");
    check(exportOf<FFSetLogCallbackFunc>(module, ordinal(1)) == setLogCallback, "ordinal 1 is SetLogCallback");
    check(exportOf<FFPlugMainFunc>(module, ordinal(2)) == plugMain, "ordinal 2 is plugMain");

    if (setLogCallback)
        setLogCallback(nullptr);
    if (plugMain)
        testPluginWideQueries(plugMain, expected);

    check(FreeLibrary(module) != 0, "the module unloads");
    return wintest::summary();
}
