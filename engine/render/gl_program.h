#pragma once
// Linked GLSL program with its uniforms looked up by name. Internal to the renderer.

#include <string>
#include <unordered_map>

#include "engine/render/gl_api.h"

namespace engine::render {

class GlProgram {
public:
    GlProgram() = default;
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    // Compiles and links; attribute locations come from the sources' layout qualifiers.
    // Empty on success, else the compiler's log naming `name`.
    std::string Build(const std::string& name, const char* vertexSource, const char* fragmentSource);
    void Use() const { glUseProgram(id_); }
    // Location of a uniform, -1 (ignored by glUniform*) when the program does not use it.
    GLint Uniform(const char* name);

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> uniforms_;
};

// Sources of the renderer's programs.
extern const char* const kLitVertexShader;
extern const char* const kLitFragmentShader;
extern const char* const kDepthVertexShader;
extern const char* const kDepthFragmentShader;
extern const char* const kLineVertexShader;
extern const char* const kLineFragmentShader;
extern const char* const kUiVertexShader;
extern const char* const kUiFragmentShader;

}  // namespace engine::render
