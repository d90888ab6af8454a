#pragma once
// A linked GL program built from GLSL text, with a uniform location cache.
// Programs are shared through the process-wide ProgramCache: the same sources
// in the same GL context are compiled once, however many instances ask.

#include "gltoolkit/GL.h"

#include <string>
#include <unordered_map>

namespace ffglex {

struct ProgramCacheEntry;

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    // Frees only the uniform cache: GL objects are released by the owner's GL
    // teardown, with its context current.
    ~ShaderProgram() = default;

    bool Compile(const char* vertexSource, const char* fragmentSource);
    bool Compile(const std::string& vertexSource, const std::string& fragmentSource);
    bool Compile(const char* vertexSource, const char* geometrySource, const char* fragmentSource);

    bool IsReady() const { return program != 0; }
    GLuint GetProgramId() const { return program; }
    void Release();

    GLint UniformLocation(const char* name);
    void SetUniform(const char* name, float x);
    void SetUniform(const char* name, float x, float y);
    void SetUniform(const char* name, float x, float y, float z);
    void SetUniform(const char* name, float x, float y, float z, float w);
    void SetUniformInt(const char* name, int i);

    // Test and diagnostics access to the shared entry this object holds.
    const ProgramCacheEntry* GetCacheEntry() const { return cacheEntry; }

private:
    bool CompileStage(GLuint& shader, GLenum stage, const char* source);
    bool Link();

    GLuint vertexShader = 0;
    GLuint geometryShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    std::unordered_map<std::string, GLint> uniformLocations;
    ProgramCacheEntry* cacheEntry = nullptr;
};

} // namespace ffglex
