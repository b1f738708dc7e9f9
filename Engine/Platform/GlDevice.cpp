// The OpenGL device: targets, clears, states, drawing, read-back and presentation.
#include "Platform/GlDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/GlFunctions.h"
#include "Platform/GlPrograms.h"
#include "Platform/PresentArea.h"

namespace plat::d3d9 {

namespace {

gl::Functions& G() { return gl::Get(); }

constexpr GLenum kMaxAnisotropyExt = 0x84FE;     // GL_TEXTURE_MAX_ANISOTROPY_EXT
constexpr GLenum kMaxMaxAnisotropyExt = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT

float FloatBits(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

GLenum Compare(uint32_t cmp) {
    static const GLenum kTable[] = {GL_NEVER,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return cmp < 9 ? kTable[cmp] : GL_ALWAYS;
}

GLenum StencilOperation(uint32_t op) {
    static const GLenum kTable[] = {GL_KEEP, GL_KEEP,   GL_ZERO, GL_REPLACE, GL_INCR,
                                    GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? kTable[op] : GL_KEEP;
}

GLenum BlendFactor(uint32_t blend) {
    static const GLenum kTable[] = {GL_ONE,
                                    GL_ZERO,
                                    GL_ONE,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_DST_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA_SATURATE,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_CONSTANT_COLOR,
                                    GL_ONE_MINUS_CONSTANT_COLOR};
    return blend < 16 ? kTable[blend] : GL_ONE;
}

GLenum BlendEquation(uint32_t op) {
    static const GLenum kTable[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                    GL_MAX};
    return op < 6 ? kTable[op] : GL_FUNC_ADD;
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set the destination factor too.
void BlendPair(uint32_t src, uint32_t dst, GLenum& s, GLenum& d) {
    if (src == kBlendBothSrcAlpha) {
        s = GL_SRC_ALPHA;
        d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == kBlendBothInvSrcAlpha) {
        s = GL_ONE_MINUS_SRC_ALPHA;
        d = GL_SRC_ALPHA;
    } else {
        s = BlendFactor(src);
        d = BlendFactor(dst);
    }
}

uint32_t VertexCount(uint32_t type, uint32_t primitives, GLenum& mode) {
    switch (type) {
    case kPtPointList: mode = GL_POINTS; return primitives;
    case kPtLineList: mode = GL_LINES; return primitives * 2;
    case kPtLineStrip: mode = GL_LINE_STRIP; return primitives + 1;
    case kPtTriangleList: mode = GL_TRIANGLES; return primitives * 3;
    case kPtTriangleStrip: mode = GL_TRIANGLE_STRIP; return primitives + 2;
    case kPtTriangleFan: mode = GL_TRIANGLE_FAN; return primitives + 2;
    default: return 0;
    }
}

// Attribute locations by declaration usage (docs/render-device.md); -1: not passed.
int32_t AttributeLocation(uint8_t usage, uint8_t index) {
    switch (usage) {
    case kUsagePosition: return index == 0 ? 0 : -1;
    case kUsageBlendWeight: return index == 0 ? 1 : -1;
    case kUsageBlendIndices: return index == 0 ? 2 : -1;
    case kUsageNormal: return index == 0 ? 3 : -1;
    case kUsageColor: return index < 2 ? 4 + index : -1;
    case kUsageTexCoord: return index < 8 ? 6 + index : -1;
    case kUsageTangent: return index == 0 ? 14 : -1;
    case kUsageBinormal: return index == 0 ? 15 : -1;
    default: return -1;
    }
}

struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalised;
    uint32_t bytes;
};

bool AttributeFormatOf(uint8_t type, AttributeFormat& out) {
    switch (type) {
    case kDeclFloat1: out = {1, GL_FLOAT, GL_FALSE, 4}; return true;
    case kDeclFloat2: out = {2, GL_FLOAT, GL_FALSE, 8}; return true;
    case kDeclFloat3: out = {3, GL_FLOAT, GL_FALSE, 12}; return true;
    case kDeclFloat4: out = {4, GL_FLOAT, GL_FALSE, 16}; return true;
    case kDeclColor: out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case kDeclUByte4: out = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case kDeclShort2: out = {2, GL_SHORT, GL_FALSE, 4}; return true;
    case kDeclShort4: out = {4, GL_SHORT, GL_FALSE, 8}; return true;
    case kDeclUByte4N: out = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case kDeclShort2N: out = {2, GL_SHORT, GL_TRUE, 4}; return true;
    case kDeclShort4N: out = {4, GL_SHORT, GL_TRUE, 8}; return true;
    case kDeclUShort2N: out = {2, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case kDeclUShort4N: out = {4, GL_UNSIGNED_SHORT, GL_TRUE, 8}; return true;
    case kDeclUDec3: out = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 4}; return true;
    case kDeclDec3N: out = {4, GL_INT_2_10_10_10_REV, GL_TRUE, 4}; return true;
    case kDeclFloat16x2: out = {2, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    case kDeclFloat16x4: out = {4, GL_HALF_FLOAT, GL_FALSE, 8}; return true;
    default: return false;
    }
}

} // namespace

GlDevice::GlDevice(SDL_Window* window, void* context) : mpWindow(window), mpContext(context) {}

GlDevice::~GlDevice() {
    for (GlResource* resource : mResources) resource->Orphan();
    mResources.clear();
    mpBackBuffer.reset();
    mpAutoDepth.reset();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mpContext));
}

bool GlDevice::Start(const PresentParameters& parameters, std::string* why) {
    std::string missing;
    if (!gl::Load(&missing)) {
        *why = "the driver lacks " + missing;
        return false;
    }
    GLint major = 0, minor = 0;
    G().GetIntegerv(GL_MAJOR_VERSION, &major);
    G().GetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        *why = "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is below 3.3";
        return false;
    }
    GLint extensions = 0;
    G().GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        const char* name = reinterpret_cast<const char*>(G().GetStringi(GL_EXTENSIONS, GLuint(i)));
        if (name && (!std::strcmp(name, "GL_EXT_texture_filter_anisotropic") ||
                     !std::strcmp(name, "GL_ARB_texture_filter_anisotropic")))
            mAnisotropy = true;
    }
    mCaps.VertexShaderVersion = VertexShaderVersion(3, 0);
    mCaps.PixelShaderVersion = PixelShaderVersion(3, 0);
    mCaps.PS20Caps = Caps::kPs20GradientInstructions;
    mCaps.TextureFilterCaps = Caps::kFilterMipLinear | (mAnisotropy ? uint32_t(Caps::kFilterMinAnisotropic) : 0u);
    mCaps.TextureAddressCaps = Caps::kAddressCapsBorder;
    mCaps.MaxTextureWidth = mCaps.MaxTextureHeight = kMaxTextureSide;
    mCaps.MaxAnisotropy = 1;
    if (mAnisotropy) {
        GLfloat most = 1.0f;
        G().GetFloatv(kMaxMaxAnisotropyExt, &most);
        mCaps.MaxAnisotropy = uint32_t(std::max(most, 1.0f));
    }
    mCaps.DeclTypes = 0x3FF;
    G().GenFramebuffers(1, &mDrawFramebuffer);
    G().GenFramebuffers(1, &mReadFramebuffer);
    G().GenVertexArrays(1, &mVertexArray);
    G().BindVertexArray(mVertexArray);
    G().GenSamplers(GLsizei(kStages), mSamplers.data());
    for (ConstantBank* bank : {&mVertexConstants, &mPixelConstants}) {
        G().GenBuffers(1, &bank->buffer);
        G().BindBuffer(GL_UNIFORM_BUFFER, bank->buffer);
        G().BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bank->values.size() * 4), bank->values.data(), GL_DYNAMIC_DRAW);
    }
    G().BindBufferBase(GL_UNIFORM_BUFFER, 0, mVertexConstants.buffer);
    G().BindBufferBase(GL_UNIFORM_BUFFER, 1, mPixelConstants.buffer);
    if (!MakeBackBuffer(parameters)) {
        *why = "the back buffer's format is not served";
        return false;
    }
    ResetState();
    if (G().GetError() != GL_NO_ERROR) {
        *why = "the driver reported an error at start";
        return false;
    }
    return true;
}

bool GlDevice::MakeBackBuffer(const PresentParameters& pp) {
    const gl::FormatInfo* colour = gl::FindFormat(pp.BackBufferFormat ? pp.BackBufferFormat : kFmtX8R8G8B8);
    if (!colour || colour->depth || colour->blockBytes || !colour->internal) return false;
    const uint32_t width = std::max(pp.BackBufferWidth, 1u), height = std::max(pp.BackBufferHeight, 1u);
    mpBackBuffer.reset(); // before the new one, whose surface must not be dropped
    mpAutoDepth.reset();
    mpBackBuffer = std::make_unique<GlTexture>(nullptr, *colour, width, height, 1, kUsageRenderTarget, kPoolDefault);
    if (pp.EnableAutoDepthStencil) {
        const gl::FormatInfo* depth = gl::FindFormat(pp.AutoDepthStencilFormat);
        if (!depth || !depth->depth) return false;
        mpAutoDepth = std::make_unique<GlTexture>(nullptr, *depth, width, height, 1, kUsageDepthStencil, kPoolDefault);
    }
    SDL_GL_SetSwapInterval(pp.PresentationInterval == kPresentIntervalImmediate ? 0 : 1);
    return true;
}

// Direct3D's state after creation and after Reset.
void GlDevice::ResetState() {
    mRenderStates.fill(0);
    auto& rs = mRenderStates;
    rs[kRsZEnable] = mpAutoDepth ? 1 : 0;
    rs[kRsFillMode] = kFillSolid;
    rs[kRsZWriteEnable] = 1;
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCCW;
    rs[kRsZFunc] = kCmpLessEqual;
    rs[kRsAlphaFunc] = kCmpAlways;
    rs[kRsStencilFail] = rs[kRsStencilZFail] = rs[kRsStencilPass] = kStencilKeep;
    rs[kRsStencilFunc] = kCmpAlways;
    rs[kRsStencilMask] = rs[kRsStencilWriteMask] = 0xFFFFFFFFu;
    rs[kRsColorWriteEnable] = rs[kRsColorWriteEnable1] = rs[kRsColorWriteEnable2] = rs[kRsColorWriteEnable3] = 0xF;
    rs[kRsBlendOp] = rs[kRsBlendOpAlpha] = kBlendOpAdd;
    rs[kRsBlendFactor] = 0xFFFFFFFFu;
    rs[kRsSrcBlendAlpha] = kBlendOne;
    rs[kRsDestBlendAlpha] = kBlendZero;
    mStatesDirty = true;
    for (uint32_t unit = 0; unit < kStages; ++unit) {
        auto& s = mSamplerStates[unit];
        s.fill(0);
        s[kSampAddressU] = s[kSampAddressV] = s[kSampAddressW] = kAddressWrap;
        s[kSampMagFilter] = s[kSampMinFilter] = kFilterPoint;
        s[kSampMipFilter] = kFilterNone;
        s[kSampMaxAnisotropy] = 1;
        mTextures[unit] = nullptr;
        ApplySampler(unit);
    }
    mStreams.fill({});
    mpIndices = nullptr;
    mpDeclaration = nullptr;
    mpVertexShader = mpPixelShader = nullptr;
    mTargets.fill(nullptr);
    mTargets[0] = mpBackBuffer->GetSurfaceLevel(0);
    mDepth = mpAutoDepth ? mpAutoDepth->GetSurfaceLevel(0) : nullptr;
    mTargetsDirty = true;
    mViewport = Viewport{0, 0, mTargets[0]->GetWidth(), mTargets[0]->GetHeight(), 0.0f, 1.0f};
    mScissor = Rect{0, 0, int32_t(mViewport.Width), int32_t(mViewport.Height)};
}

HRESULT GlDevice::GetDeviceCaps(Caps& caps) {
    caps = mCaps;
    return kOk;
}

HRESULT GlDevice::Present(WindowHandle) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(mpWindow, &width, &height);
    Surface* back = mpBackBuffer->GetSurfaceLevel(0);
    G().BindFramebuffer(GL_READ_FRAMEBUFFER, mReadFramebuffer);
    G().FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mpBackBuffer->Name(), 0);
    G().ReadBuffer(GL_COLOR_ATTACHMENT0);
    G().BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    G().Disable(GL_SCISSOR_TEST);
    const GLint backWidth = GLint(back->GetWidth()), backHeight = GLint(back->GetHeight());
    const PresentArea area = FitPresentArea(backWidth, backHeight, width, height);
    if (!area.Covers(width, height)) {
        G().ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        G().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        G().Clear(GL_COLOR_BUFFER_BIT);
    }
    // Memory row 0 is the top row; the window's row 0 is its bottom.
    G().BlitFramebuffer(0, 0, backWidth, backHeight, area.x, height - area.y, area.x + area.width,
                        height - area.y - area.height, GL_COLOR_BUFFER_BIT, area.scaled ? GL_LINEAR : GL_NEAREST);
    SDL_GL_SwapWindow(mpWindow);
    G().BindFramebuffer(GL_FRAMEBUFFER, mDrawFramebuffer);
    mStatesDirty = true;
    return kOk;
}

HRESULT GlDevice::Reset(PresentParameters& parameters, const DisplayModeEx*) {
    if (!MakeBackBuffer(parameters)) return kInvalidCall;
    ResetState();
    return kOk;
}

HRESULT GlDevice::SetRenderState(uint32_t state, uint32_t value) {
    if (state >= mRenderStates.size()) return kInvalidCall;
    mRenderStates[state] = value;
    mStatesDirty = true;
    return kOk;
}

// Direct3D's pixel samplers 0..15, then D3DVERTEXTEXTURESAMPLER0..3 (257..260).
int32_t GlDevice::StageUnit(uint32_t sampler) const {
    if (sampler < 16) return int32_t(sampler);
    if (sampler >= 257 && sampler <= 260) return int32_t(sampler - 257 + 16);
    return -1;
}

HRESULT GlDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    const int32_t unit = StageUnit(sampler);
    if (unit < 0 || type >= mSamplerStates[0].size()) return kInvalidCall;
    mSamplerStates[unit][type] = value;
    ApplySampler(uint32_t(unit));
    return kOk;
}

void GlDevice::ApplySampler(uint32_t unit) {
    const auto& s = mSamplerStates[unit];
    const GLuint sampler = mSamplers[unit];
    auto address = [](uint32_t a) -> GLint {
        switch (a) {
        case kAddressMirror: return GL_MIRRORED_REPEAT;
        case kAddressClamp: return GL_CLAMP_TO_EDGE;
        case kAddressBorder: return GL_CLAMP_TO_BORDER;
        default: return GL_REPEAT;
        }
    };
    G().SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(s[kSampAddressU]));
    G().SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(s[kSampAddressV]));
    G().SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address(s[kSampAddressW]));
    const uint32_t border = s[kSampBorderColor];
    const GLfloat colour[4] = {float(border >> 16 & 0xFF) / 255.0f, float(border >> 8 & 0xFF) / 255.0f,
                               float(border & 0xFF) / 255.0f, float(border >> 24) / 255.0f};
    G().SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    const bool magLinear = s[kSampMagFilter] >= kFilterLinear, minLinear = s[kSampMinFilter] >= kFilterLinear;
    G().SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (s[kSampMipFilter] == kFilterPoint) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (s[kSampMipFilter] >= kFilterLinear)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    G().SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    G().SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatBits(s[kSampMipMapLodBias]));
    G().SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[kSampMaxMipLevel]));
    if (mAnisotropy) {
        const bool anisotropic = s[kSampMinFilter] == kFilterAnisotropic || s[kSampMagFilter] == kFilterAnisotropic;
        const float most = float(std::clamp(s[kSampMaxAnisotropy], 1u, mCaps.MaxAnisotropy));
        G().SamplerParameterf(sampler, kMaxAnisotropyExt, anisotropic ? most : 1.0f);
    }
    // Depth textures other than INTZ compare with the reference: the PCF of shadow maps.
    const GlTexture* texture = mTextures[unit];
    const bool compares = texture && texture->Format().compares;
    G().SamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, compares ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    G().SamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

HRESULT GlDevice::SetViewport(const Viewport& viewport) {
    mViewport = viewport;
    mStatesDirty = true;
    return kOk;
}

HRESULT GlDevice::SetScissorRect(const Rect& rect) {
    mScissor = rect;
    mStatesDirty = true;
    return kOk;
}

Surface* GlDevice::GetRenderTarget(uint32_t index) { return index < mTargets.size() ? mTargets[index] : nullptr; }

HRESULT GlDevice::SetRenderTarget(uint32_t index, Surface* target) {
    if (index >= mTargets.size() || (index == 0 && !target)) return kInvalidCall;
    const auto* surface = static_cast<GlSurface*>(target);
    if (surface && surface->Format().depth) return kInvalidCall;
    mTargets[index] = target;
    mTargetsDirty = true;
    if (index == 0) {
        mViewport = Viewport{0, 0, target->GetWidth(), target->GetHeight(), 0.0f, 1.0f};
        mScissor = Rect{0, 0, int32_t(target->GetWidth()), int32_t(target->GetHeight())};
        mStatesDirty = true;
    }
    return kOk;
}

HRESULT GlDevice::SetDepthStencilSurface(Surface* surface) {
    if (surface && !static_cast<GlSurface*>(surface)->Format().depth) return kInvalidCall;
    mDepth = surface;
    mTargetsDirty = true;
    mStatesDirty = true;
    return kOk;
}

void GlDevice::DropSurface(Surface* surface) {
    for (Surface*& target : mTargets)
        if (target == surface) target = nullptr;
    if (mTargets[0] == nullptr && mpBackBuffer) mTargets[0] = mpBackBuffer->GetSurfaceLevel(0);
    if (mDepth == surface) mDepth = nullptr;
    mTargetsDirty = true;
}

void GlDevice::Forget(GlResource* resource) {
    mResources.erase(resource);
    for (GlTexture*& texture : mTextures)
        if (texture && static_cast<GlResource*>(texture) == resource) texture = nullptr;
    for (Stream& stream : mStreams)
        if (stream.buffer && static_cast<GlResource*>(stream.buffer) == resource) stream = {};
    if (mpIndices && static_cast<GlResource*>(mpIndices) == resource) mpIndices = nullptr;
    if (mpDeclaration && static_cast<GlResource*>(mpDeclaration) == resource) mpDeclaration = nullptr;
    if (mpVertexShader && static_cast<GlResource*>(mpVertexShader) == resource) mpVertexShader = nullptr;
    if (mpPixelShader && static_cast<GlResource*>(mpPixelShader) == resource) mpPixelShader = nullptr;
}

void GlDevice::ForgetShader(uint64_t id) {
    for (auto it = mPrograms.begin(); it != mPrograms.end();) {
        if (it->first.first == id || it->first.second == id) {
            if (it->second.name) G().DeleteProgram(it->second.name);
            it = mPrograms.erase(it);
        } else {
            ++it;
        }
    }
}

void GlDevice::BindTargets() {
    G().BindFramebuffer(GL_FRAMEBUFFER, mDrawFramebuffer);
    if (!mTargetsDirty) return;
    mTargetsDirty = false;
    GLenum buffers[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const auto* surface = static_cast<const GlSurface*>(mTargets[i]);
        const bool real = surface && surface->Format().internal; // the NULL format draws no colour
        G().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D,
                                 real ? surface->TextureName() : 0, real ? GLint(surface->Level()) : 0);
        buffers[i] = real ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    G().DrawBuffers(4, buffers);
    const auto* depth = static_cast<const GlSurface*>(mDepth);
    G().FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    // A depth surface smaller than colour target 0 is left out: OpenGL would draw only where
    // the two overlap. (A full-screen pass into a square blur level taller than a wide render
    // area keeps the area's depth surface bound without using it.)
    const Surface* colour = mTargets[0];
    if (depth && colour && (depth->GetWidth() < colour->GetWidth() || depth->GetHeight() < colour->GetHeight()))
        depth = nullptr;
    if (depth)
        G().FramebufferTexture2D(GL_FRAMEBUFFER, depth->Format().stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                 GL_TEXTURE_2D, depth->TextureName(), GLint(depth->Level()));
}

void GlDevice::ApplyViewport() {
    G().Viewport(GLint(mViewport.X), GLint(mViewport.Y), GLsizei(mViewport.Width), GLsizei(mViewport.Height));
    G().DepthRange(mViewport.MinZ, mViewport.MaxZ);
}

HRESULT GlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    BindTargets();
    ApplyViewport();
    // A clear fills the viewport (and the scissor rectangle when that test is on) whatever
    // the write masks say.
    int32_t left = int32_t(mViewport.X), top = int32_t(mViewport.Y);
    int32_t right = left + int32_t(mViewport.Width), bottom = top + int32_t(mViewport.Height);
    if (mRenderStates[kRsScissorTestEnable]) {
        left = std::max(left, mScissor.left);
        top = std::max(top, mScissor.top);
        right = std::min(right, mScissor.right);
        bottom = std::min(bottom, mScissor.bottom);
    }
    if (right <= left || bottom <= top) return kOk;
    G().Enable(GL_SCISSOR_TEST);
    G().Scissor(left, top, right - left, bottom - top);
    GLbitfield mask = 0;
    const auto* depth = static_cast<const GlSurface*>(mDepth);
    if (flags & kClearTarget) {
        for (GLuint i = 0; i < 4; ++i) G().ColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        G().ClearColor(float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
                       float(argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kClearZBuffer) && depth) {
        G().DepthMask(GL_TRUE);
        G().ClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    // Only a surface with stencil has any to clear.
    if ((flags & kClearStencil) && depth && depth->Format().stencil) {
        G().StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
        G().ClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) G().Clear(mask);
    mStatesDirty = true;
    return kOk;
}

void GlDevice::ApplyStates() {
    if (!mStatesDirty) return;
    mStatesDirty = false;
    const auto& rs = mRenderStates;
    const auto* depth = static_cast<const GlSurface*>(mDepth);
    ApplyViewport();
    if (rs[kRsScissorTestEnable]) {
        G().Enable(GL_SCISSOR_TEST);
        G().Scissor(mScissor.left, mScissor.top, std::max(mScissor.right - mScissor.left, 0),
                    std::max(mScissor.bottom - mScissor.top, 0));
    } else {
        G().Disable(GL_SCISSOR_TEST);
    }
    if (rs[kRsZEnable] && depth) G().Enable(GL_DEPTH_TEST);
    else G().Disable(GL_DEPTH_TEST);
    G().DepthFunc(Compare(rs[kRsZFunc]));
    G().DepthMask(rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    if (rs[kRsStencilEnable] && depth && depth->Format().stencil) G().Enable(GL_STENCIL_TEST);
    else G().Disable(GL_STENCIL_TEST);
    G().StencilFuncSeparate(GL_FRONT_AND_BACK, Compare(rs[kRsStencilFunc]), GLint(rs[kRsStencilRef] & 0xFF),
                            rs[kRsStencilMask]);
    G().StencilOpSeparate(GL_FRONT_AND_BACK, StencilOperation(rs[kRsStencilFail]), StencilOperation(rs[kRsStencilZFail]),
                          StencilOperation(rs[kRsStencilPass]));
    G().StencilMaskSeparate(GL_FRONT_AND_BACK, rs[kRsStencilWriteMask]);
    // Targets are drawn upside down, which turns Direct3D's clockwise into GL's
    // counter-clockwise.
    G().FrontFace(GL_CCW);
    if (rs[kRsCullMode] == kCullCW || rs[kRsCullMode] == kCullCCW) {
        G().Enable(GL_CULL_FACE);
        G().CullFace(rs[kRsCullMode] == kCullCCW ? GL_BACK : GL_FRONT);
    } else {
        G().Disable(GL_CULL_FACE);
    }
    G().PolygonMode(GL_FRONT_AND_BACK,
                    rs[kRsFillMode] == kFillPoint ? GL_POINT : rs[kRsFillMode] == kFillWireframe ? GL_LINE : GL_FILL);
    if (rs[kRsAlphaBlendEnable]) G().Enable(GL_BLEND);
    else G().Disable(GL_BLEND);
    GLenum sc, dc, sa, da;
    BlendPair(rs[kRsSrcBlend], rs[kRsDestBlend], sc, dc);
    if (rs[kRsSeparateAlphaBlendEnable]) BlendPair(rs[kRsSrcBlendAlpha], rs[kRsDestBlendAlpha], sa, da);
    else sa = sc, da = dc;
    G().BlendFuncSeparate(sc, dc, sa, da);
    G().BlendEquationSeparate(BlendEquation(rs[kRsBlendOp]),
                              BlendEquation(rs[kRsSeparateAlphaBlendEnable] ? rs[kRsBlendOpAlpha] : rs[kRsBlendOp]));
    const uint32_t factor = rs[kRsBlendFactor];
    G().BlendColor(float(factor >> 16 & 0xFF) / 255.0f, float(factor >> 8 & 0xFF) / 255.0f,
                   float(factor & 0xFF) / 255.0f, float(factor >> 24) / 255.0f);
    const uint32_t masks[4] = {rs[kRsColorWriteEnable], rs[kRsColorWriteEnable1], rs[kRsColorWriteEnable2],
                               rs[kRsColorWriteEnable3]};
    for (GLuint i = 0; i < 4; ++i)
        G().ColorMaski(i, masks[i] & 1 ? GL_TRUE : GL_FALSE, masks[i] & 2 ? GL_TRUE : GL_FALSE,
                       masks[i] & 4 ? GL_TRUE : GL_FALSE, masks[i] & 8 ? GL_TRUE : GL_FALSE);
    // DEPTHBIAS is in units of depth (0..1); GL counts steps of the depth buffer.
    const float bias = FloatBits(rs[kRsDepthBias]), slope = FloatBits(rs[kRsSlopeScaleDepthBias]);
    const float steps = depth && depth->Format().d3d == kFmtD16 ? 65536.0f : 16777216.0f;
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
        if (bias != 0.0f || slope != 0.0f) G().Enable(cap);
        else G().Disable(cap);
    }
    G().PolygonOffset(slope, bias * steps);
}

HRESULT GlDevice::SetTexture(uint32_t stage, Texture* texture) {
    const int32_t unit = StageUnit(stage);
    if (unit < 0) return kInvalidCall;
    auto* gl = static_cast<GlTexture*>(texture);
    mTextures[unit] = gl;
    G().ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    G().BindTexture(GL_TEXTURE_2D, gl ? gl->Name() : 0);
    G().BindSampler(GLuint(unit), mSamplers[unit]);
    ApplySampler(uint32_t(unit));
    return kOk;
}

HRESULT GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    if (stream >= kStreams) return kInvalidCall;
    mStreams[stream] = Stream{static_cast<GlVertexBuffer*>(buffer), offset, stride};
    return kOk;
}

HRESULT GlDevice::SetIndices(IndexBuffer* buffer) {
    mpIndices = static_cast<GlIndexBuffer*>(buffer);
    return kOk;
}

HRESULT GlDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    mpDeclaration = static_cast<GlVertexDeclaration*>(declaration);
    return kOk;
}

HRESULT GlDevice::SetVertexShader(VertexShader* shader) {
    mpVertexShader = shader ? static_cast<GlVertexShader*>(shader) : nullptr;
    return kOk;
}

HRESULT GlDevice::SetPixelShader(PixelShader* shader) {
    mpPixelShader = shader ? static_cast<GlPixelShader*>(shader) : nullptr;
    return kOk;
}

HRESULT GlDevice::SetConstants(ConstantBank& bank, uint32_t start, const float* data, uint32_t count) {
    if (!data || uint64_t(start) + count > kRegisters) return kInvalidCall;
    if (count == 0) return kOk;
    std::memcpy(bank.values.data() + size_t(start) * 4, data, size_t(count) * 16);
    bank.dirtyBegin = std::min(bank.dirtyBegin, start);
    bank.dirtyEnd = std::max(bank.dirtyEnd, start + count);
    return kOk;
}

HRESULT GlDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return SetConstants(mVertexConstants, start, data, count);
}

HRESULT GlDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return SetConstants(mPixelConstants, start, data, count);
}

void GlDevice::UploadConstants(ConstantBank& bank) {
    if (bank.dirtyBegin >= bank.dirtyEnd) return;
    G().BindBuffer(GL_UNIFORM_BUFFER, bank.buffer);
    G().BufferSubData(GL_UNIFORM_BUFFER, GLintptr(bank.dirtyBegin) * 16, GLsizeiptr(bank.dirtyEnd - bank.dirtyBegin) * 16,
                      bank.values.data() + size_t(bank.dirtyBegin) * 4);
    bank.dirtyBegin = kRegisters;
    bank.dirtyEnd = 0;
}

GlDevice::Program* GlDevice::UseProgram() {
    Program& program = mPrograms[{mpVertexShader->Id(), mpPixelShader->Id()}];
    if (program.failed) return nullptr;
    if (!program.name) {
        std::string log;
        const GLuint name = gl::BuildProgram(mpVertexShader->Source(), mpPixelShader->Source(), log);
        if (!name) {
            program.failed = true;
            std::fprintf(stderr, "Render device: a shader pair does not build, its draws are refused: %s\n", log.c_str());
            return nullptr;
        }
        program.name = name;
        G().UseProgram(name);
        const GLuint vsBlock = G().GetUniformBlockIndex(name, "GeVertexConstants");
        const GLuint psBlock = G().GetUniformBlockIndex(name, "GePixelConstants");
        if (vsBlock != GL_INVALID_INDEX) G().UniformBlockBinding(name, vsBlock, 0);
        if (psBlock != GL_INVALID_INDEX) G().UniformBlockBinding(name, psBlock, 1);
        for (uint32_t unit = 0; unit < kStages; ++unit) {
            const std::string sampler = unit < 16 ? "s" + std::to_string(unit) : "vs" + std::to_string(unit - 16);
            const GLint location = G().GetUniformLocation(name, sampler.c_str());
            if (location >= 0) G().Uniform1i(location, GLint(unit));
        }
        program.pixelOffset = G().GetUniformLocation(name, "ge_PixelOffset");
        program.alphaFunc = G().GetUniformLocation(name, "ge_AlphaFunc");
        program.alphaRef = G().GetUniformLocation(name, "ge_AlphaRef");
    }
    G().UseProgram(program.name);
    return &program;
}

void GlDevice::Refuse(GlBuffer* blame, const std::string& why) {
    if (blame) {
        if (blame->reported) return;
        blame->reported = true;
    } else if (!mReported.insert(why).second) {
        return;
    }
    std::fprintf(stderr, "Render device: draw refused: %s\n", why.c_str());
}

// Every stream the declaration reads must hold vertex `last`.
bool GlDevice::CheckStreams(uint64_t last, GlBuffer* blame, bool report) {
    for (const VertexElement& e : mpDeclaration->Elements()) {
        AttributeFormat format;
        if (AttributeLocation(e.Usage, e.UsageIndex) < 0 || !AttributeFormatOf(e.Type, format)) continue;
        const Stream& stream = mStreams[e.Stream];
        if (!stream.buffer) {
            if (report) Refuse(blame, "stream " + std::to_string(e.Stream) + " is not bound");
            return false;
        }
        const uint64_t size = stream.buffer->Length();
        const uint64_t need = uint64_t(stream.offset) + e.Offset + format.bytes;
        const uint64_t lastRead = stream.stride ? last : 0;
        if (need > size || (size - need) / std::max<uint64_t>(stream.stride, 1) < lastRead) {
            if (report)
                Refuse(blame ? blame : stream.buffer, "vertex " + std::to_string(last) + " lies past the end of stream " +
                                                          std::to_string(e.Stream));
            return false;
        }
    }
    return true;
}

// There is no fixed-function drawing: a draw needs a declaration and both shaders.
bool GlDevice::CanDraw() {
    if (mpDeclaration && mpVertexShader && mpPixelShader) return true;
    Refuse(nullptr, "a draw without a declaration and both shaders");
    return false;
}

bool GlDevice::Prepare(GlBuffer* blame) {
    BindTargets();
    if (G().CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Refuse(blame, "the targets do not make a complete framebuffer");
        return false;
    }
    Program* program = UseProgram();
    if (!program) return false;
    ApplyStates();
    UploadConstants(mVertexConstants);
    UploadConstants(mPixelConstants);
    const float width = float(std::max(mViewport.Width, 1u)), height = float(std::max(mViewport.Height, 1u));
    if (program->pixelOffset >= 0) G().Uniform4f(program->pixelOffset, 1.0f / width, -1.0f / height, 0.0f, 0.0f);
    const bool alphaTest = mRenderStates[kRsAlphaTestEnable] != 0;
    if (program->alphaFunc >= 0) G().Uniform1i(program->alphaFunc, alphaTest ? GLint(mRenderStates[kRsAlphaFunc]) : 8);
    if (program->alphaRef >= 0) G().Uniform1i(program->alphaRef, GLint(mRenderStates[kRsAlphaRef] & 0xFF));
    G().BindVertexArray(mVertexArray);
    for (GLuint i = 0; i < 16; ++i) G().DisableVertexAttribArray(i);
    for (const VertexElement& e : mpDeclaration->Elements()) {
        AttributeFormat format;
        const int32_t location = AttributeLocation(e.Usage, e.UsageIndex);
        if (location < 0 || !AttributeFormatOf(e.Type, format)) continue;
        const Stream& stream = mStreams[e.Stream];
        G().BindBuffer(GL_ARRAY_BUFFER, stream.buffer->Name());
        G().EnableVertexAttribArray(GLuint(location));
        G().VertexAttribPointer(GLuint(location), format.size, format.type, format.normalised, GLsizei(stream.stride),
                                reinterpret_cast<const void*>(uintptr_t(stream.offset) + e.Offset));
        // A stride of 0 gives every vertex the first element; GL would read packed data.
        G().VertexAttribDivisor(GLuint(location), stream.stride ? 0 : 1);
    }
    return true;
}

HRESULT GlDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    GLenum mode = 0;
    const uint32_t count = VertexCount(type, primitiveCount, mode);
    if (count == 0 || !CanDraw() || !CheckStreams(uint64_t(startVertex) + count - 1, nullptr) || !Prepare(nullptr))
        return kInvalidCall;
    G().DrawArrays(mode, GLint(startVertex), GLsizei(count));
    return kOk;
}

HRESULT GlDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                       uint32_t primitiveCount) {
    GLenum mode = 0;
    const uint32_t count = VertexCount(type, primitiveCount, mode);
    if (count == 0 || !mpIndices) return kInvalidCall;
    // The min/max vertex range is a hint only; what is checked is what GL would read.
    if (uint64_t(startIndex) + count > mpIndices->IndexCount()) {
        Refuse(mpIndices, "indices " + std::to_string(startIndex) + "+" + std::to_string(count) +
                              " lie outside an index buffer of " + std::to_string(mpIndices->IndexCount()));
        return kInvalidCall;
    }
    int64_t last = int64_t(mpIndices->MaxIndex()) + baseVertex;
    if (baseVertex < 0 || last < 0) {
        Refuse(mpIndices, "a negative base vertex");
        return kInvalidCall;
    }
    // A shared index buffer (the quads one) reaches far past a small vertex buffer: then
    // only the indices this draw reads count.
    if (mpDeclaration && !CheckStreams(uint64_t(last), mpIndices, false))
        last = int64_t(mpIndices->LargestIn(startIndex, count)) + baseVertex;
    if (!CanDraw() || !CheckStreams(uint64_t(last), mpIndices) || !Prepare(mpIndices)) return kInvalidCall;
    G().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mpIndices->Name());
    const GLenum indexType = mpIndices->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    G().DrawElementsBaseVertex(mode, GLsizei(count), indexType,
                               reinterpret_cast<const void*>(uintptr_t(startIndex) * mpIndices->IndexSize()),
                               GLint(baseVertex));
    return kOk;
}

HRESULT GlDevice::GetRenderTargetData(Surface* target, std::vector<uint8_t>& pixels, uint32_t& pitch) {
    const auto* surface = static_cast<const GlSurface*>(target);
    if (!surface) return kInvalidCall;
    const gl::FormatInfo& format = surface->Format();
    if (!format.internal || format.depth || format.blockBytes) return kInvalidCall;
    G().BindFramebuffer(GL_READ_FRAMEBUFFER, mReadFramebuffer);
    G().FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->TextureName(),
                             GLint(surface->Level()));
    G().ReadBuffer(GL_COLOR_ATTACHMENT0);
    G().PixelStorei(GL_PACK_ALIGNMENT, 1);
    pitch = gl::RowPitch(format, surface->GetWidth());
    pixels.assign(size_t(pitch) * surface->GetHeight(), 0);
    G().ReadPixels(0, 0, GLsizei(surface->GetWidth()), GLsizei(surface->GetHeight()), format.format, format.type,
                   pixels.data());
    G().BindFramebuffer(GL_FRAMEBUFFER, mDrawFramebuffer);
    return G().GetError() == GL_NO_ERROR ? kOk : kInvalidCall;
}

HRESULT GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                uint32_t pool, std::unique_ptr<Texture>& out) {
    const gl::FormatInfo* info = gl::FindFormat(format);
    if (!info || width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide ||
        levels > FullMipChainLength(width, height))
        return kInvalidCall;
    const bool target = (usage & (kUsageRenderTarget | kUsageDepthStencil)) != 0;
    if ((usage & kUsageDepthStencil) && !info->depth) return kInvalidCall;
    if (info->depth && !(usage & kUsageDepthStencil)) return kInvalidCall;
    if ((target && pool != kPoolDefault) || (!info->internal && !(usage & kUsageRenderTarget))) return kInvalidCall;
    out = std::make_unique<GlTexture>(this, *info, width, height, target ? 1 : levels, usage, pool);
    return kOk;
}

HRESULT GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                            std::unique_ptr<Surface>& out) {
    std::unique_ptr<Texture> texture;
    const HRESULT hr = CreateTexture(width, height, 1, kUsageDepthStencil, format, kPoolDefault, texture);
    if (hr != kOk) return hr;
    out = std::make_unique<GlOwnedSurface>(this, std::unique_ptr<GlTexture>(static_cast<GlTexture*>(texture.release())));
    return kOk;
}

HRESULT GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multisample,
                                     uint32_t, bool, std::unique_ptr<Surface>& out) {
    if (multisample != 0) return kInvalidCall; // no multisampled targets here
    std::unique_ptr<Texture> texture;
    const HRESULT hr = CreateTexture(width, height, 1, kUsageRenderTarget, format, kPoolDefault, texture);
    if (hr != kOk) return hr;
    out = std::make_unique<GlOwnedSurface>(this, std::unique_ptr<GlTexture>(static_cast<GlTexture*>(texture.release())));
    return kOk;
}

HRESULT GlDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, std::unique_ptr<VertexBuffer>& out) {
    if (length == 0) return kInvalidCall;
    out = std::make_unique<GlVertexBuffer>(this, length);
    return kOk;
}

HRESULT GlDevice::CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, uint32_t,
                                    std::unique_ptr<IndexBuffer>& out) {
    if (length == 0 || (format != kFmtIndex16 && format != kFmtIndex32)) return kInvalidCall;
    out = std::make_unique<GlIndexBuffer>(this, length, format);
    return kOk;
}

HRESULT GlDevice::CreateVertexDeclaration(const VertexElement* elements, std::unique_ptr<VertexDeclaration>& out) {
    if (!elements) return kInvalidCall;
    std::vector<VertexElement> list;
    for (const VertexElement* e = elements; e->Stream != 0xFF; ++e) {
        AttributeFormat format;
        if (e->Stream >= kStreams || !AttributeFormatOf(e->Type, format) || list.size() >= 64) return kInvalidCall;
        list.push_back(*e);
    }
    out = std::make_unique<GlVertexDeclaration>(this, std::move(list));
    return kOk;
}

HRESULT GlDevice::CreateVertexShader(const void* program, size_t size, std::unique_ptr<VertexShader>& out) {
    if (!program || size == 0 || gl::IsShaderByteCode(program, size)) return kInvalidCall;
    out = std::make_unique<GlVertexShader>(this, std::string(static_cast<const char*>(program), size));
    return kOk;
}

HRESULT GlDevice::CreatePixelShader(const void* program, size_t size, std::unique_ptr<PixelShader>& out) {
    if (!program || size == 0 || gl::IsShaderByteCode(program, size)) return kInvalidCall;
    out = std::make_unique<GlPixelShader>(this, std::string(static_cast<const char*>(program), size));
    return kOk;
}

} // namespace plat::d3d9
