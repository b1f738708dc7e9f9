#include "Platform/GlPrograms.h"

#include <cstring>

#include "Platform/GlFunctions.h"

namespace plat::gl {

namespace {

const char* const kVertexPrelude = R"(#version 330 core
layout(std140) uniform GeVertexConstants { vec4 vc[512]; };
uniform vec4 ge_PixelOffset;
#define main ge_main
#line 1
)";
// Direct3D's clip space: depth 0..1, pixel centres on integer coordinates, y drawn
// downward in memory.
const char* const kVertexEpilogue = R"(
#undef main
void main() {
    ge_main();
    gl_Position.xy += ge_PixelOffset.xy * gl_Position.w;
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
const char* const kPixelPrelude = R"(#version 330 core
layout(std140) uniform GePixelConstants { vec4 pc[512]; };
layout(location = 0) out vec4 oC0;
layout(location = 1) out vec4 oC1;
layout(location = 2) out vec4 oC2;
layout(location = 3) out vec4 oC3;
#define main ge_main
#line 1
)";
// The alpha test compares the 8-bit alpha with the reference, as the fixed stage does.
const char* const kPixelEpilogue = R"(
#undef main
uniform int ge_AlphaFunc;
uniform int ge_AlphaRef;
void main() {
    ge_main();
    int a = int(floor(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5));
    bool pass = true;
    if (ge_AlphaFunc == 1) pass = false;
    else if (ge_AlphaFunc == 2) pass = a < ge_AlphaRef;
    else if (ge_AlphaFunc == 3) pass = a == ge_AlphaRef;
    else if (ge_AlphaFunc == 4) pass = a <= ge_AlphaRef;
    else if (ge_AlphaFunc == 5) pass = a > ge_AlphaRef;
    else if (ge_AlphaFunc == 6) pass = a != ge_AlphaRef;
    else if (ge_AlphaFunc == 7) pass = a >= ge_AlphaRef;
    if (!pass) discard;
}
)";

GLuint CompileStage(GLenum stage, const std::string& source, std::string& log) {
    const bool vertex = stage == GL_VERTEX_SHADER;
    const GLchar* parts[3] = {vertex ? kVertexPrelude : kPixelPrelude, source.c_str(),
                              vertex ? kVertexEpilogue : kPixelEpilogue};
    const GLuint shader = Get().CreateShader(stage);
    Get().ShaderSource(shader, 3, parts, nullptr);
    Get().CompileShader(shader);
    GLint ok = 0;
    Get().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char text[1024] = {};
        Get().GetShaderInfoLog(shader, sizeof text, nullptr, text);
        log = text;
        Get().DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GLuint BuildProgram(const std::string& vertex, const std::string& pixel, std::string& log) {
    Functions& g = Get();
    const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, log);
    const GLuint ps = vs ? CompileStage(GL_FRAGMENT_SHADER, pixel, log) : 0;
    GLuint name = 0;
    if (vs && ps) {
        name = g.CreateProgram();
        g.AttachShader(name, vs);
        g.AttachShader(name, ps);
        g.LinkProgram(name);
        GLint linked = 0;
        g.GetProgramiv(name, GL_LINK_STATUS, &linked);
        if (!linked) {
            char text[1024] = {};
            g.GetProgramInfoLog(name, sizeof text, nullptr, text);
            log = text;
            g.DeleteProgram(name);
            name = 0;
        }
    }
    if (vs) g.DeleteShader(vs);
    if (ps) g.DeleteShader(ps);
    return name;
}

bool IsShaderByteCode(const void* program, size_t size) {
    if (size < 4) return false;
    uint32_t token = 0;
    std::memcpy(&token, program, 4);
    return (token >> 16) == 0xFFFEu || (token >> 16) == 0xFFFFu;
}

} // namespace plat::gl
