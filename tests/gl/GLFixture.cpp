#include "GLFixture.h"

#include "gltoolkit/GL.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vesktest {

namespace {

hostkit::HeadlessGL& theContexts()
{
    static hostkit::HeadlessGL contexts;
    return contexts;
}

class HeadlessGLEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Without a context every GL test would only be skipped, which reads
        // as success in CTest; a run that cannot get one fails outright.
        std::string error;
        if (!theContexts().start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(EXIT_FAILURE);
        }
    }

    void TearDown() override { theContexts().shutdown(); }
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new HeadlessGLEnvironment);

const char* errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "unknown GL error";
    }
}

} // namespace

hostkit::HeadlessGL& headlessGL() { return theContexts(); }

testing::AssertionResult glOk()
{
    std::string errors;
    // glGetError loops forever without a current context on some drivers;
    // a bounded loop keeps a broken test from hanging the run.
    for (int i = 0; i < 16; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (!errors.empty())
            errors += ", ";
        errors += errorName(error);
    }
    if (errors.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "GL errors: " << errors;
}

std::string outputPath(const std::string& fileName)
{
    const std::filesystem::path folder(VESK_TEST_OUTPUT_DIR);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / fileName).string();
}

} // namespace vesktest
