#pragma once
// The GL tests' shared headless context: a gtest Environment creates one
// OpenGL 4.1 core context through EGL before the first test and keeps it
// current for the whole run, as a host's render thread would.

#include "programs/kit/HeadlessGL.h"

#include <gtest/gtest.h>

#include <string>

namespace vesktest {

// The run's context set; the primary context is current between tests.
hostkit::HeadlessGL& headlessGL();

// Succeeds when glGetError reports nothing; otherwise names every pending
// error (all are drained, so one fault does not leak into the next check).
// Use as ASSERT_TRUE(vesktest::glOk()) after each GL step.
testing::AssertionResult glOk();

// Path of a file under the test output folder in the build tree (created on
// demand), for images a person may want to look at after a failure.
std::string outputPath(const std::string& fileName);

} // namespace vesktest
