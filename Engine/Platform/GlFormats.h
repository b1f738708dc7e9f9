#pragma once
// Direct3D formats as OpenGL texture formats: the internal format, how the layer's
// memory order is handed to GL, and the swizzle that gives missing channels Direct3D's
// values (luminance and alpha formats, X8 alpha of 1).
#include <SDL2/SDL_opengl.h>

#include <cstdint>

namespace plat::gl {

struct FormatInfo {
    uint32_t d3d = 0;
    GLenum internal = 0;      // 0: a format without storage (NULL)
    GLenum format = 0;        // 0 for block formats
    GLenum type = 0;
    uint32_t bytesPerPixel = 0; // 0 for block formats
    uint32_t blockBytes = 0;    // bytes of one 4 x 4 block
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool depth = false;
    bool stencil = false;
    bool compares = false; // depth sampled through a comparing sampler (D16, D24X8)
};

// Null for a format the backend does not serve.
const FormatInfo* FindFormat(uint32_t d3dFormat);

// Bytes from one row to the next of a level that wide (a row of blocks in block formats).
uint32_t RowPitch(const FormatInfo& f, uint32_t width);
// Rows of that pitch in a level that high.
uint32_t RowCount(const FormatInfo& f, uint32_t height);

} // namespace plat::gl
