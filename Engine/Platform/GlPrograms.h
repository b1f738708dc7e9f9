#pragma once
// The engine's program descriptions as GL programs: each stage's GLSL text gets the
// layer's prelude (constant banks, outputs) and epilogue (Direct3D's clip space and
// pixel centres, the alpha test); see docs/render-device.md.
#include <SDL2/SDL_opengl.h>

#include <cstddef>
#include <string>

namespace plat::gl {

// A linked program of the two stages; 0 with the driver's log when one does not build.
GLuint BuildProgram(const std::string& vertex, const std::string& pixel, std::string& log);

// Direct3D shader byte code opens with a version token whose high word is 0xFFFE
// (vertex) or 0xFFFF (pixel): such a description is refused.
bool IsShaderByteCode(const void* program, size_t size);

} // namespace plat::gl
