// The device's objects: textures and their levels, vertex and index buffers, and the
// program descriptions of the two shader stages.
#include <algorithm>
#include <cstring>

#include "Platform/GlDevice.h"
#include "Platform/GlFunctions.h"

namespace plat::d3d9 {

namespace {

gl::Functions& G() { return gl::Get(); }

} // namespace

GlResource::GlResource(GlDevice* device) : mpDevice(device) {
    if (mpDevice) mpDevice->Adopt(this);
}

GlResource::~GlResource() {
    if (mpDevice) mpDevice->Forget(this);
}

GlTexture::GlTexture(GlDevice* device, const gl::FormatInfo& format, uint32_t width, uint32_t height,
                     uint32_t levels, uint32_t usage, uint32_t pool)
    : GlResource(device), mFormat(format),
      mLockable(!(usage & (kUsageRenderTarget | kUsageDepthStencil)) && (pool != kPoolDefault || (usage & kUsageDynamic))),
      mManaged(pool == kPoolManaged), mUsage(usage), mPool(pool) {
    const uint32_t full = FullMipChainLength(width, height);
    const uint32_t count = levels == 0 ? full : std::min(levels, full);
    mLevels.resize(count);
    if (mFormat.internal) {
        G().GenTextures(1, &mName);
        G().BindTexture(GL_TEXTURE_2D, mName);
        G().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(count - 1));
        const GLenum swizzles[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                    GL_TEXTURE_SWIZZLE_A};
        for (int i = 0; i < 4; ++i) G().TexParameteri(GL_TEXTURE_2D, swizzles[i], mFormat.swizzle[i]);
    }
    for (uint32_t l = 0; l < count; ++l) {
        Level& level = mLevels[l];
        level.width = std::max(width >> l, 1u);
        level.height = std::max(height >> l, 1u);
        level.surface = std::make_unique<GlSurface>(mFormat, level.width, level.height, mName, l);
        if (!mFormat.internal) continue;
        // Direct3D gives fresh texels no value; zeros keep pictures repeatable.
        level.shadow.assign(size_t(gl::RowPitch(mFormat, level.width)) * gl::RowCount(mFormat, level.height), 0);
        Upload(l);
        if (!mLockable) std::vector<uint8_t>().swap(level.shadow);
    }
}

GlTexture::~GlTexture() {
    if (mOrphaned) return;
    if (mpDevice)
        for (Level& level : mLevels) mpDevice->DropSurface(level.surface.get());
    if (mName) G().DeleteTextures(1, &mName);
}

GlOwnedSurface::GlOwnedSurface(GlDevice* device, std::unique_ptr<GlTexture> texture)
    : GlSurface(texture->Format(), texture->GetSurfaceLevel(0)->GetWidth(), texture->GetSurfaceLevel(0)->GetHeight(),
                texture->Name(), 0),
      GlResource(device), mpTexture(std::move(texture)) {}

GlOwnedSurface::~GlOwnedSurface() {
    if (!mOrphaned && mpDevice) mpDevice->DropSurface(this);
}

Surface* GlTexture::GetSurfaceLevel(uint32_t level) {
    return level < mLevels.size() ? mLevels[level].surface.get() : nullptr;
}

void GlTexture::Upload(uint32_t l) {
    if (mOrphaned) return;
    const Level& level = mLevels[l];
    G().BindTexture(GL_TEXTURE_2D, mName);
    G().PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mFormat.blockBytes)
        G().CompressedTexImage2D(GL_TEXTURE_2D, GLint(l), mFormat.internal, GLsizei(level.width),
                                 GLsizei(level.height), 0, GLsizei(level.shadow.size()), level.shadow.data());
    else
        G().TexImage2D(GL_TEXTURE_2D, GLint(l), GLint(mFormat.internal), GLsizei(level.width), GLsizei(level.height),
                       0, mFormat.format, mFormat.type, level.shadow.data());
}

HRESULT GlTexture::LockRect(uint32_t l, LockedRect& out, const Rect* rect, uint32_t flags) {
    if (!mLockable || l >= mLevels.size() || mLevels[l].locked) return kInvalidCall;
    Level& level = mLevels[l];
    const uint32_t pitch = gl::RowPitch(mFormat, level.width);
    size_t offset = 0;
    if (rect) {
        const uint32_t block = mFormat.blockBytes ? 4 : 1;
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(level.width) ||
            rect->bottom > int32_t(level.height) || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->left % block || rect->top % block)
            return kInvalidCall;
        const uint32_t unit = mFormat.blockBytes ? mFormat.blockBytes : mFormat.bytesPerPixel;
        offset = size_t(rect->top / block) * pitch + size_t(rect->left / block) * unit;
    }
    level.locked = true;
    level.readOnly = (flags & kLockReadOnly) != 0;
    out.Pitch = int32_t(pitch);
    out.pBits = level.shadow.data() + offset;
    return kOk;
}

HRESULT GlTexture::GetLevelDesc(uint32_t l, SurfaceDesc& out) {
    if (l >= mLevels.size()) return kInvalidCall;
    out = {mFormat.d3d, mUsage, mPool, mLevels[l].width, mLevels[l].height};
    return kOk;
}

HRESULT GlTexture::UnlockRect(uint32_t l) {
    if (l >= mLevels.size() || !mLevels[l].locked) return kInvalidCall;
    mLevels[l].locked = false;
    if (!mLevels[l].readOnly) Upload(l);
    return kOk;
}

uint32_t GlTexture::SetLOD(uint32_t lod) {
    if (!mManaged) return 0;
    const uint32_t previous = mLod;
    mLod = std::min(lod, uint32_t(mLevels.size()) - 1);
    if (!mOrphaned && mName) {
        G().BindTexture(GL_TEXTURE_2D, mName);
        G().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, GLint(mLod));
    }
    return previous;
}

GlBuffer::GlBuffer(GlDevice* device, uint32_t length) : GlResource(device), mBytes(length, 0) {
    G().GenBuffers(1, &mName);
    // Index buffers too are filled through the array target: the element target belongs
    // to the vertex array and is bound at the draw.
    G().BindBuffer(GL_ARRAY_BUFFER, mName);
    G().BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), mBytes.data(), GL_DYNAMIC_DRAW);
}

GlBuffer::~GlBuffer() {
    if (!mOrphaned) G().DeleteBuffers(1, &mName);
}

HRESULT GlBuffer::LockBytes(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (!data || mLocked) return kInvalidCall;
    if (size == 0) size = offset <= mBytes.size() ? uint32_t(mBytes.size()) - offset : 0;
    if (uint64_t(offset) + size > mBytes.size()) return kInvalidCall;
    mLocked = true;
    mReadOnly = (flags & kLockReadOnly) != 0;
    mLockOffset = offset;
    mLockSize = size;
    *data = mBytes.data() + offset;
    return kOk;
}

HRESULT GlBuffer::UnlockBytes(bool* written) {
    if (!mLocked) return kInvalidCall;
    mLocked = false;
    if (written) *written = !mReadOnly;
    if (mReadOnly || mOrphaned || mLockSize == 0) return kOk;
    G().BindBuffer(GL_ARRAY_BUFFER, mName);
    G().BufferSubData(GL_ARRAY_BUFFER, GLintptr(mLockOffset), GLsizeiptr(mLockSize), mBytes.data() + mLockOffset);
    return kOk;
}

HRESULT GlIndexBuffer::Unlock() {
    bool written = false;
    const HRESULT hr = UnlockBytes(&written);
    if (hr != kOk || !written) return hr;
    // Once per write, so that most draws can check their streams in constant time.
    mMaxIndex = LargestIn(0, IndexCount());
    return kOk;
}

uint32_t GlIndexBuffer::LargestIn(uint32_t first, uint32_t count) const {
    uint32_t largest = 0;
    const uint8_t* p = Bytes().data();
    for (uint32_t i = first, end = first + count; i < end; ++i) {
        uint32_t v = 0;
        if (IndexSize() == 4) std::memcpy(&v, p + size_t(i) * 4, 4);
        else {
            uint16_t s = 0;
            std::memcpy(&s, p + size_t(i) * 2, 2);
            v = s;
        }
        largest = std::max(largest, v);
    }
    return largest;
}

GlShader::GlShader(GlDevice* device, GLenum stage, std::string source)
    : GlResource(device), mStage(stage), mSource(std::move(source)) {
    static uint64_t sNext = 0;
    mId = ++sNext;
}

GlShader::~GlShader() {
    if (mpDevice) mpDevice->ForgetShader(mId);
}

} // namespace plat::d3d9
