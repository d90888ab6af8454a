// The parameter registry and the instance base, without a GL context.

#include "host/Plugin.h"
#include "host/PluginManager.h"

#include <gtest/gtest.h>

using namespace ffgl;

TEST(Registry, StartsEmptyWithDefaultCapabilities)
{
    CFFGLPluginManager registry;
    EXPECT_EQ(registry.GetParamCount(), 0u);
    EXPECT_EQ(registry.FindDefinition(0), nullptr);
    EXPECT_EQ(registry.GetCapability(FF_CAP_SET_TIME), 1u);
}
