// What a host reads before anything else: the identity records (codes 0 and
// 13), byte for byte, and the log callback export.

#include "ModuleTestSupport.h"

#include "VeskVersion.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ffgl;

namespace {

const unsigned char* bytesOf(const void* record) { return static_cast<const unsigned char*>(record); }

TEST(HostIdentity, VeskGooInfoRecordBytes)
{
    const PluginInfoRecord* info = vesktest::veskGoo().info();
    ASSERT_NE(info, nullptr);
    const unsigned char* bytes = bytesOf(info);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    EXPECT_EQ(std::memcmp(bytes + 8, "VKGO", 4), 0);
    // "Vesk Goo" then NUL padding to the end of the 16-byte field.
    const unsigned char name[16] = {'V', 'e', 's', 'k', ' ', 'G', 'o', 'o', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 12, name, 16), 0);
    EXPECT_EQ(info->PluginType, FF_EFFECT);
    EXPECT_EQ(vesktest::veskGoo().info(), info) << "the record is one static object";
}

TEST(HostIdentity, VeskGooExtendedInfoFollowsInfoRecord)
{
    const PluginInfoRecord* info = vesktest::veskGoo().info();
    const PluginExtendedInfoRecord* extended = vesktest::veskGoo().extendedInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(bytesOf(extended), bytesOf(info) + sizeof(PluginInfoRecord));
    // The project's one version number, and the whole of it in the About text.
    EXPECT_EQ(extended->PluginMajorVersion, static_cast<FFUInt32>(VESK_VERSION_MAJOR));
    EXPECT_EQ(extended->PluginMinorVersion, static_cast<FFUInt32>(VESK_VERSION_MINOR));
    ASSERT_NE(extended->Description, nullptr);
    ASSERT_NE(extended->About, nullptr);
    EXPECT_STREQ(extended->Description, "Glossy animated slime over a keyed performer");
    EXPECT_STREQ(extended->About, "Vesk Goo " VESK_VERSION_TEXT);
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

TEST(HostIdentity, FullLengthNameAndIdentifierCarryNoTerminator)
{
    // The test effect registers "VKTE" and the 16-character "Vesk Test Effect".
    hostkit::Module& module = vesktest::testModule();
    const PluginInfoRecord* info = module.info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::memcmp(info->PluginUniqueID, "VKTE", 4), 0);
    EXPECT_EQ(std::memcmp(info->PluginName, "Vesk Test Effect", 16), 0);
    EXPECT_EQ(info->PluginType, 0u);

    const PluginExtendedInfoRecord* extended = module.extendedInfo();
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->PluginMajorVersion, 3u);
    EXPECT_EQ(extended->PluginMinorVersion, 7u);
    EXPECT_STREQ(extended->Description, "Host-interface test effect");
    EXPECT_STREQ(extended->About, "Vesk tests");
}

int logCalls = 0;
void FF_CALL countLog(const char*) { ++logCalls; }

TEST(HostIdentity, LogCallbackIsStoredButNeverCalled)
{
    vesktest::FreshModule module(VESK_TEST_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    logCalls = 0;
    module->setLogCallback(countLog);
    // Failures the module would be tempted to report.
    EXPECT_TRUE(module->call(FF_INSTANTIATE_GL, 0).failed());
    EXPECT_TRUE(module->call(52).failed());
    EXPECT_EQ(logCalls, 0);
    module->setLogCallback(nullptr);
}

} // namespace
