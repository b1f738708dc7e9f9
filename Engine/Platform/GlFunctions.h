#pragma once
// The OpenGL entry points the Direct3D 9 backend uses, loaded through SDL from the
// current context's driver: only these, so a driver lacking one is refused at start-up
// instead of crashing at first use. Main thread only; one table per process, reloaded for
// each new context.
#include <SDL2/SDL_opengl.h>

#include <string>

namespace plat::gl {

// return type, name (without the gl prefix), parameters.
#define GE_GL_FUNCTIONS(X)                                                                                 \
    X(void, Clear, (GLbitfield mask))                                                                      \
    X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                      \
    X(void, ClearDepth, (GLdouble depth))                                                                  \
    X(void, ClearStencil, (GLint s))                                                                       \
    X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h))                                            \
    X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h))                                             \
    X(void, Enable, (GLenum cap))                                                                          \
    X(void, Disable, (GLenum cap))                                                                         \
    X(void, ColorMaski, (GLuint buf, GLboolean r, GLboolean g, GLboolean b, GLboolean a))                  \
    X(void, DepthMask, (GLboolean flag))                                                                   \
    X(void, DepthFunc, (GLenum func))                                                                      \
    X(void, DepthRange, (GLdouble n, GLdouble f))                                                          \
    X(void, StencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask))                       \
    X(void, StencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass))                  \
    X(void, StencilMaskSeparate, (GLenum face, GLuint mask))                                               \
    X(void, BlendFuncSeparate, (GLenum sc, GLenum dc, GLenum sa, GLenum da))                               \
    X(void, BlendEquationSeparate, (GLenum c, GLenum a))                                                   \
    X(void, BlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                      \
    X(void, CullFace, (GLenum mode))                                                                       \
    X(void, FrontFace, (GLenum mode))                                                                      \
    X(void, PolygonMode, (GLenum face, GLenum mode))                                                       \
    X(void, PolygonOffset, (GLfloat factor, GLfloat units))                                                \
    X(GLenum, GetError, (void))                                                                            \
    X(const GLubyte*, GetString, (GLenum name))                                                            \
    X(const GLubyte*, GetStringi, (GLenum name, GLuint index))                                             \
    X(void, GetIntegerv, (GLenum name, GLint* data))                                                       \
    X(void, GetFloatv, (GLenum name, GLfloat* data))                                                       \
    X(void, Finish, (void))                                                                                \
    X(void, PixelStorei, (GLenum name, GLint param))                                                       \
    X(void, ReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p))             \
    X(void, ReadBuffer, (GLenum mode))                                                                     \
    X(void, DrawBuffers, (GLsizei n, const GLenum* bufs))                                                  \
    X(void, GenTextures, (GLsizei n, GLuint* names))                                                       \
    X(void, DeleteTextures, (GLsizei n, const GLuint* names))                                              \
    X(void, BindTexture, (GLenum target, GLuint name))                                                     \
    X(void, ActiveTexture, (GLenum unit))                                                                  \
    X(void, TexImage2D, (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum ty,  \
                         const void* p))                                                                   \
    X(void, CompressedTexImage2D, (GLenum t, GLint l, GLenum i, GLsizei w, GLsizei h, GLint b, GLsizei n, \
                                   const void* p))                                                         \
    X(void, TexParameteri, (GLenum t, GLenum name, GLint v))                                               \
    X(void, GenSamplers, (GLsizei n, GLuint* names))                                                       \
    X(void, DeleteSamplers, (GLsizei n, const GLuint* names))                                              \
    X(void, BindSampler, (GLuint unit, GLuint sampler))                                                    \
    X(void, SamplerParameteri, (GLuint s, GLenum name, GLint v))                                           \
    X(void, SamplerParameterf, (GLuint s, GLenum name, GLfloat v))                                         \
    X(void, SamplerParameterfv, (GLuint s, GLenum name, const GLfloat* v))                                 \
    X(void, GenFramebuffers, (GLsizei n, GLuint* names))                                                   \
    X(void, DeleteFramebuffers, (GLsizei n, const GLuint* names))                                          \
    X(void, BindFramebuffer, (GLenum target, GLuint fb))                                                   \
    X(void, FramebufferTexture2D, (GLenum t, GLenum a, GLenum tt, GLuint tex, GLint level))                \
    X(GLenum, CheckFramebufferStatus, (GLenum target))                                                     \
    X(void, BlitFramebuffer, (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h,      \
                              GLbitfield mask, GLenum filter))                                             \
    X(void, GenBuffers, (GLsizei n, GLuint* names))                                                        \
    X(void, DeleteBuffers, (GLsizei n, const GLuint* names))                                               \
    X(void, BindBuffer, (GLenum target, GLuint buffer))                                                    \
    X(void, BufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                  \
    X(void, BufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))            \
    X(void, BindBufferBase, (GLenum target, GLuint index, GLuint buffer))                                  \
    X(void, GenVertexArrays, (GLsizei n, GLuint* names))                                                   \
    X(void, DeleteVertexArrays, (GLsizei n, const GLuint* names))                                          \
    X(void, BindVertexArray, (GLuint vao))                                                                 \
    X(void, EnableVertexAttribArray, (GLuint index))                                                       \
    X(void, DisableVertexAttribArray, (GLuint index))                                                      \
    X(void, VertexAttribPointer, (GLuint i, GLint size, GLenum type, GLboolean norm, GLsizei stride,       \
                                  const void* pointer))                                                    \
    X(void, VertexAttribDivisor, (GLuint index, GLuint divisor))                                           \
    X(GLuint, CreateShader, (GLenum type))                                                                 \
    X(void, ShaderSource, (GLuint s, GLsizei n, const GLchar* const* text, const GLint* lengths))          \
    X(void, CompileShader, (GLuint s))                                                                     \
    X(void, GetShaderiv, (GLuint s, GLenum name, GLint* v))                                                \
    X(void, GetShaderInfoLog, (GLuint s, GLsizei max, GLsizei* n, GLchar* log))                            \
    X(void, DeleteShader, (GLuint s))                                                                      \
    X(GLuint, CreateProgram, (void))                                                                       \
    X(void, AttachShader, (GLuint p, GLuint s))                                                            \
    X(void, LinkProgram, (GLuint p))                                                                       \
    X(void, GetProgramiv, (GLuint p, GLenum name, GLint* v))                                               \
    X(void, GetProgramInfoLog, (GLuint p, GLsizei max, GLsizei* n, GLchar* log))                           \
    X(void, DeleteProgram, (GLuint p))                                                                     \
    X(void, UseProgram, (GLuint p))                                                                        \
    X(GLint, GetUniformLocation, (GLuint p, const GLchar* name))                                           \
    X(GLuint, GetUniformBlockIndex, (GLuint p, const GLchar* name))                                        \
    X(void, UniformBlockBinding, (GLuint p, GLuint block, GLuint binding))                                 \
    X(void, Uniform1i, (GLint location, GLint v))                                                          \
    X(void, Uniform1f, (GLint location, GLfloat v))                                                        \
    X(void, Uniform4f, (GLint location, GLfloat a, GLfloat b, GLfloat c, GLfloat d))                       \
    X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                         \
    X(void, DrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* indices,         \
                                     GLint base))

struct Functions {
#define GE_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
    GE_GL_FUNCTIONS(GE_GL_MEMBER)
#undef GE_GL_MEMBER
};

// The table of the current context; Load fills it and names the first missing entry in
// *missing when one is absent.
Functions& Get();
bool Load(std::string* missing);

} // namespace plat::gl
