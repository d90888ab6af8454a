/*
 * Builds a GL program from vertex, optional geometry and fragment GLSL, and reuses a program
 * already linked from the same sources in the current context through ProgramCache. Compile first
 * releases whatever the object held, then builds a cache key from the sources. On a hit it takes
 * the shared program; on a miss it compiles each stage, links, drops the stage objects and
 * registers the new program. Release returns the entry to the cache and deletes a program number
 * only when its owning context is current. Uniform locations are looked up once per name and
 * cached until the program changes.
 */
#include "gltoolkit/ShaderProgram.h"

#include "gltoolkit/DebugLog.h"
#include "gltoolkit/ProgramCache.h"

#include <vector>

namespace ffglex {

bool ShaderProgram::Compile(const char* vertexSource, const char* fragmentSource)
{
    // The two-stage overloads pass a null geometry source, which the three-argument Compile treats
    // like an empty one: there is no geometry stage, and the middle part of the cache key is
    // empty.
    return Compile(vertexSource, nullptr, fragmentSource);
}

bool ShaderProgram::Compile(const std::string& vertexSource, const std::string& fragmentSource)
{
    return Compile(vertexSource.c_str(), nullptr, fragmentSource.c_str());
}

bool ShaderProgram::Compile(const char* vertexSource, const char* geometrySource, const char* fragmentSource)
{
    // Null or empty vertex or fragment text fails before Release runs, so a bad call leaves a
    // previously built program in place.
    if (!vertexSource || !*vertexSource || !fragmentSource || !*fragmentSource)
        return false;
    // Releasing before the lookup drops this object's hold on its old cache entry and any leftover
    // stage objects before it takes a new one.
    Release();

    const platform::GLContextHandle context = platform::currentGLContext();
    std::string key = vertexSource;
    // Each source is followed by a separator byte, so ("ab", "", "c") gives ab\x01\x01c\x01 while
    // ("a", "b", "c") gives a\x01b\x01c\x01, and the two keys stay distinct.
    key += '\x01';
    key += geometrySource ? geometrySource : "";
    key += '\x01';
    key += fragmentSource;
    key += '\x01';

    // A hit leaves this object with no stage shaders of its own. The location cache is cleared
    // because the names now resolve against another program.
    if (ProgramCacheEntry* shared = ProgramCache::Instance().Acquire(context, key)) {
        cacheEntry = shared;
        program = shared->program;
        uniformLocations.clear();
        return true;
    }

    // The && chain stops at the first stage that fails, and an empty geometry source skips that
    // stage. CompileStage and Link have already logged the reason.
    const bool built = CompileStage(vertexShader, GL_VERTEX_SHADER, vertexSource) &&
                       (!geometrySource || !*geometrySource ||
                        CompileStage(geometryShader, GL_GEOMETRY_SHADER, geometrySource)) &&
                       CompileStage(fragmentShader, GL_FRAGMENT_SHADER, fragmentSource) && Link();
    if (!built) {
        // This deletes whatever stage objects and program were created before the failure.
        Release();
        return false;
    }

    // The linked program keeps working without its stage objects.
    for (GLuint* shader : {&vertexShader, &geometryShader, &fragmentShader}) {
        if (*shader == 0)
            continue;
        glDetachShader(program, *shader);
        glDeleteShader(*shader);
        *shader = 0;
    }
    // Only a freshly linked program is added. The key is moved in because it is not used again.
    cacheEntry = ProgramCache::Instance().Add(context, std::move(key), program);
    return true;
}

bool ShaderProgram::CompileStage(GLuint& shader, GLenum stage, const char* source)
{
    // The member is written before compiling, so a stage that fails still leaves its object where
    // Release can delete it.
    shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The extra zeroed byte keeps the text terminated even when the reported length is 0 or the
    // driver writes nothing.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    // Any stage other than vertex or geometry is reported as a fragment error.
    const char* prefix = stage == GL_VERTEX_SHADER     ? "Vertex Shader error: "
                         : stage == GL_GEOMETRY_SHADER ? "Geometry Shader error: "
                                                       : "Fragment Shader error: ";
    DebugLog((std::string(prefix) + log.data()).c_str());
    return false;
}

bool ShaderProgram::Link()
{
    uniformLocations.clear();
    // The program is created before the link result is known. On failure its number stays in
    // program, and the Release in Compile deletes it.
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    if (geometryShader != 0)
        glAttachShader(program, geometryShader);
    if (fragmentShader != 0)
        glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return true;

    char log[1024] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(program, 1023, &length, log);
    // The reported length excludes the terminator. The index is clamped into the buffer, so a
    // reported 1500 ends the text at 1023.
    log[length >= 0 && length < 1024 ? length : 1023] = '\0';
    // Link failures share the fragment prefix: that is where users look.
    DebugLog((std::string("Fragment Shader error: ") + log).c_str());
    return false;
}

void ShaderProgram::Release()
{
    if (cacheEntry) {
        ProgramCacheEntry* entry = cacheEntry;
        cacheEntry = nullptr;
        const platform::GLContextHandle owner = entry->context;
        // Drop hands back a program number. A nonzero one is deleted here only when the entry's
        // context is current and GL still knows it as a program.
        const GLuint last = ProgramCache::Instance().Drop(entry);
        // Program numbers belong to their context: from another one the same
        // number is someone else's program. It is left to its own context's
        // teardown then, as the target pool does.
        if (last != 0 && owner == platform::currentGLContext() && glIsProgram(last))
            glDeleteProgram(last);
        // program held the shared number, so it is cleared whether or not it was deleted. This
        // keeps the later program != 0 branch from deleting it a second time.
        program = 0;
    }
    // Stage objects remain only after a failed build; a successful Compile has already zeroed
    // them.
    for (GLuint* shader : {&vertexShader, &fragmentShader, &geometryShader}) {
        if (*shader != 0) {
            glDeleteShader(*shader);
            *shader = 0;
        }
    }
    if (program != 0) {
        glDeleteProgram(program);
        program = 0;
    }
    uniformLocations.clear();
}

GLint ShaderProgram::UniformLocation(const char* name)
{
    if (program == 0)
        return -1; // asking GL about program 0 would only raise an error
    // Misses are cached as well as hits, so a name GL answers -1 for is not queried again.
    auto found = uniformLocations.find(name);
    if (found != uniformLocations.end())
        return found->second;
    const GLint location = glGetUniformLocation(program, name);
    uniformLocations.emplace(name, location);
    return location;
}

// Each setter writes to the program currently in use, so this program must already be in use. GL
// ignores a location of -1.
void ShaderProgram::SetUniform(const char* name, float x) { glUniform1f(UniformLocation(name), x); }
void ShaderProgram::SetUniform(const char* name, float x, float y) { glUniform2f(UniformLocation(name), x, y); }
void ShaderProgram::SetUniform(const char* name, float x, float y, float z)
{
    glUniform3f(UniformLocation(name), x, y, z);
}
void ShaderProgram::SetUniform(const char* name, float x, float y, float z, float w)
{
    glUniform4f(UniformLocation(name), x, y, z, w);
}
void ShaderProgram::SetUniformInt(const char* name, int i) { glUniform1i(UniformLocation(name), i); }

} // namespace ffglex
