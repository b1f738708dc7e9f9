#include "meta/MetaStream.h"

#include <bit>
#include <cstring>

#include "core/LittleEndian.h"
#include "meta/MetaClassDescription.h"

static_assert(std::endian::native == std::endian::little, "stored values are copied as they are in memory");

namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}

void AppendU64(std::vector<uint8_t>& out, uint64_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 8);
}

// Largest section a u32 size with its top bit kept for the compression mark can hold.
constexpr uint64_t kMaxSectionSize = MetaStream::kSectionCompressedBit - 1;

} // namespace

struct MetaStream::Section {
    std::vector<uint8_t> mWritten; // writing
    Ptr<ByteStream> mpSource;      // reading: a window holding exactly this section
    const uint8_t* mpData = nullptr;
    uint64_t mSize = 0;
    uint64_t mPos = 0;
    // Writing: positions of the open blocks' size words. Reading: the open blocks' ends.
    std::vector<uint64_t> mBlocks;
    uint64_t mLimit = 0; // reading: the innermost block's end, else mSize

    void SetLimit() { mLimit = mBlocks.empty() ? mSize : mBlocks.back(); }
};

struct MetaStream::Context {
    uint32_t mVersion = 5;
    Section mSections[eSection_Count];
    int mCurrent = eSection_Main;
    std::vector<SerializedVersionInfo> mRecords;
    uint64_t mStoredSize = 0; // reading: bytes of the whole stored form
};

MetaStream::MetaStream() = default;
MetaStream::~MetaStream() = default;

void MetaStream::Reset() {
    mpFastRead = nullptr;
    mContexts.clear();
    mpStream = nullptr;
    mMode = 0;
    mbCompress = false;
    mbFailed = false;
}

bool MetaStream::Open(const Ptr<ByteStream>& stream, int mode, uint8_t flag) {
    Reset();
    mAddress = Symbol();
    if (!stream || (mode != eMode_Read && mode != eMode_Write)) return false;
    auto ctx = std::make_unique<Context>();
    if (mode == eMode_Read && !ParseStoredForm(stream, 0, stream->GetSize(), *ctx)) return false;
    mContexts.push_back(std::move(ctx));
    mpStream = stream;
    mMode = mode;
    mbCompress = mode == eMode_Write && flag != 0;
    Refresh();
    return true;
}

namespace {
MetaStream::ResourceOpener gResourceOpener = nullptr;
} // namespace

void MetaStream::SetResourceOpener(ResourceOpener opener) { gResourceOpener = opener; }

bool MetaStream::OpenResource(Symbol address, int mode, bool* outCompressed) {
    if (outCompressed) *outCompressed = false;
    Ptr<ByteStream> stream = gResourceOpener ? gResourceOpener(address, mode) : nullptr;
    if (!stream || !Open(stream, mode, 0)) return false;
    mAddress = address;
    return true;
}

bool MetaStream::OpenForWrite(Symbol address, bool compress) {
    Reset();
    mContexts.push_back(std::make_unique<Context>());
    mMode = eMode_Write;
    mAddress = address;
    mbCompress = compress;
    return true;
}

bool MetaStream::Finish(std::vector<uint8_t>& out) {
    if (mMode != eMode_Write || mbFailed || mContexts.size() != 1) return false;
    for (const Section& s : Top().mSections)
        if (!s.mBlocks.empty()) return false;
    return AppendStoredForm(Top(), out);
}

bool MetaStream::Close() {
    if (mMode == eMode_Read) {
        Reset();
        return true;
    }
    std::vector<uint8_t> bytes;
    bool ok = Finish(bytes) && mpStream && mpStream->Write(bytes.data(), bytes.size());
    Reset();
    return ok;
}

Ptr<ByteStream> MetaStream::CloseToStream() {
    std::vector<uint8_t> bytes;
    Ptr<ByteStream> out = Finish(bytes) ? ByteStream::FromBytes(bytes.data(), bytes.size()) : nullptr;
    Reset();
    return out;
}

bool MetaStream::ParseStoredForm(const Ptr<ByteStream>& owner, uint64_t offset, uint64_t n, Context& ctx) {
    if (!owner || offset > owner->GetSize() || n > owner->GetSize() - offset || n < 4) return false;
    const uint8_t* p = owner->GetData() + offset;
    const uint32_t tag = ReadLE32(p);
    int sectionCount;
    if (tag == kTagVersion5) {
        ctx.mVersion = 5;
        sectionCount = eSection_Count;
    } else if (tag >= kTagVersion1 && tag < kTagVersion1 + 4) {
        ctx.mVersion = tag - kTagVersion1 + 1;
        sectionCount = 1;
    } else {
        return false;
    }
    uint64_t pos = 4;
    if (n - pos < 4u * sectionCount + 4) return false;
    uint32_t sizes[eSection_Count] = {};
    for (int i = 0; i < sectionCount; ++i, pos += 4) sizes[i] = ReadLE32(p + pos);
    const uint32_t count = ReadLE32(p + pos);
    pos += 4;
    if (count > (n - pos) / 12) return false;
    ctx.mRecords.reserve(count);
    for (uint32_t i = 0; i < count; ++i, pos += 12) {
        SerializedVersionInfo info;
        info.mTypeSymbol = Symbol(ReadLE64(p + pos));
        info.mVersionCrc = ReadLE32(p + pos + 8);
        info.mbFilled = 1;
        ctx.mRecords.push_back(info);
    }
    for (int i = 0; i < sectionCount; ++i) {
        // Compressed sections need the container stream; until it is here they are refused.
        if (sizes[i] & kSectionCompressedBit) return false;
        if (sizes[i] > n - pos) return false;
        Section& s = ctx.mSections[i];
        s.mpSource = owner->GetSubStream(offset + pos, sizes[i]);
        if (!s.mpSource) return false;
        s.mpData = s.mpSource->GetData();
        s.mSize = sizes[i];
        s.SetLimit();
        pos += sizes[i];
    }
    ctx.mStoredSize = pos;
    return true;
}

bool MetaStream::AppendStoredForm(const Context& ctx, std::vector<uint8_t>& out) const {
    uint64_t total = 0;
    for (const Section& s : ctx.mSections) {
        if (s.mWritten.size() > kMaxSectionSize) return false;
        total += s.mWritten.size();
    }
    out.reserve(out.size() + 4 + 4 * eSection_Count + 4 + 12 * ctx.mRecords.size() + total);
    AppendU32(out, kTagVersion5);
    // The debug section is always written empty.
    AppendU32(out, uint32_t(ctx.mSections[eSection_Main].mWritten.size()));
    AppendU32(out, 0);
    AppendU32(out, uint32_t(ctx.mSections[eSection_Async].mWritten.size()));
    AppendU32(out, uint32_t(ctx.mRecords.size()));
    for (const SerializedVersionInfo& r : ctx.mRecords) {
        AppendU64(out, r.mTypeSymbol.GetCRC());
        AppendU32(out, r.mVersionCrc);
    }
    for (int i : {int(eSection_Main), int(eSection_Async)})
        out.insert(out.end(), ctx.mSections[i].mWritten.begin(), ctx.mSections[i].mWritten.end());
    return true;
}

MetaStream::Section& MetaStream::Current() const { return Top().mSections[Top().mCurrent]; }

uint64_t MetaStream::ReadLimit() const { return Current().mLimit; }

void MetaStream::Refresh() {
    mpFastRead = mMode == eMode_Read && !mbFailed && !mContexts.empty() ? &Current() : nullptr;
}

bool MetaStream::Fail() {
    mbFailed = true;
    mpFastRead = nullptr;
    return false;
}

// The common read: a fixed size, inside the limit, from an open stream that has not failed.
template <size_t N> bool MetaStream::Fixed(void* value) {
    Section* s = mpFastRead;
    if (s && value && s->mPos + N <= s->mLimit) {
        std::memcpy(value, s->mpData + s->mPos, N);
        s->mPos += N;
        return true;
    }
    return Raw(value, N);
}

bool MetaStream::Serialize1Byte(void* value) { return Fixed<1>(value); }
bool MetaStream::Serialize2Bytes(void* value) { return Fixed<2>(value); }
bool MetaStream::Serialize4Bytes(void* value) { return Fixed<4>(value); }
bool MetaStream::Serialize8Bytes(void* value) { return Fixed<8>(value); }
bool MetaStream::SerializeFloat(float* value) { return Fixed<4>(value); }
bool MetaStream::SerializeDouble(double* value) { return Fixed<8>(value); }

bool MetaStream::Raw(void* value, size_t n) {
    if (mbFailed || mContexts.empty()) return false;
    if (!value && n) return false;
    Section& s = Current();
    if (mMode == eMode_Write) {
        if (s.mPos + n > s.mWritten.size()) {
            if (s.mPos + n > kMaxSectionSize) return Fail();
            s.mWritten.resize(s.mPos + n);
        }
        if (n) std::memcpy(s.mWritten.data() + s.mPos, value, n);
        s.mPos += n;
        return true;
    }
    const uint64_t limit = ReadLimit();
    if (s.mPos > limit || n > limit - s.mPos) return Fail();
    if (n) std::memcpy(value, s.mpData + s.mPos, n);
    s.mPos += n;
    return true;
}

bool MetaStream::SerializeBool(bool* value) {
    if (!value) return false;
    char c = *value ? '1' : '0';
    if (!Raw(&c, 1)) return false;
    *value = c == '1';
    return true;
}

bool MetaStream::SerializeString(String* value) {
    if (!value || mbFailed || mContexts.empty()) return false;
    if (mMode == eMode_Write) {
        if (value->size() > kMaxSectionSize) return Fail();
        uint32_t n = uint32_t(value->size());
        return Raw(&n, 4) && Raw(value->data(), n);
    }
    uint32_t n = 0;
    if (!Raw(&n, 4)) return false;
    // Checked before anything is allocated: a length cannot promise more than is left.
    if (n > GetBytesLeft()) return Fail();
    Section& s = Current();
    value->assign(reinterpret_cast<const char*>(s.mpData + s.mPos), n);
    s.mPos += n;
    return true;
}

bool MetaStream::SerializeSymbol(Symbol* value) {
    if (!value) return false;
    uint64_t crc = value->GetCRC();
    if (!Raw(&crc, 8)) return false;
    value->SetCRC(crc);
    return true;
}

bool MetaStream::BeginBlock() {
    if (mbFailed || mContexts.empty()) return false;
    Section& s = Current();
    const uint64_t start = s.mPos;
    uint32_t size = 0;
    if (mMode == eMode_Write) {
        if (!Raw(&size, 4)) return false;
        s.mBlocks.push_back(start);
        return true;
    }
    const uint64_t limit = ReadLimit();
    if (!Raw(&size, 4)) return false;
    if (size < 4 || size > limit - start) return Fail();
    s.mBlocks.push_back(start + size);
    s.SetLimit();
    return true;
}

bool MetaStream::EndBlock() {
    if (mContexts.empty()) return false;
    Section& s = Current();
    if (s.mBlocks.empty()) return Fail();
    const uint64_t mark = s.mBlocks.back();
    s.mBlocks.pop_back();
    if (mMode == eMode_Read) s.SetLimit();
    if (mbFailed) return false;
    if (mMode == eMode_Write) {
        if (s.mPos < mark + 4) return Fail();
        const uint64_t size = s.mPos - mark;
        if (size > kMaxSectionSize) return Fail();
        const uint32_t size32 = uint32_t(size);
        std::memcpy(s.mWritten.data() + mark, &size32, 4);
        return true;
    }
    s.mPos = mark; // skips whatever the block's reader left
    s.SetLimit();
    return true;
}

void MetaStream::SkipToEndOfBlock() {
    if (mMode != eMode_Read || mContexts.empty() || mbFailed) return;
    Section& s = Current();
    if (!s.mBlocks.empty()) s.mPos = s.mBlocks.back();
}

uint64_t MetaStream::GetBytesLeft() const {
    if (mMode == eMode_Write) return UINT64_MAX;
    if (mContexts.empty() || mbFailed) return 0;
    const uint64_t limit = ReadLimit();
    const uint64_t pos = Current().mPos;
    return pos < limit ? limit - pos : 0;
}

uint64_t MetaStream::GetSectionSize() const {
    if (mContexts.empty()) return 0;
    const Section& s = Current();
    return mMode == eMode_Write ? s.mWritten.size() : s.mSize;
}

uint64_t MetaStream::GetPos() const { return mContexts.empty() ? 0 : Current().mPos; }

void MetaStream::SetPos(uint64_t pos) {
    if (mContexts.empty() || mbFailed) return;
    Section& s = Current();
    if (mMode == eMode_Read) {
        s.mPos = pos < s.mSize ? pos : s.mSize;
        return;
    }
    if (pos > kMaxSectionSize) {
        Fail();
        return;
    }
    if (pos > s.mWritten.size()) s.mWritten.resize(pos);
    s.mPos = pos;
}

bool MetaStream::WriteData(const void* bytes, uint64_t n) {
    if (mMode != eMode_Write || n > kMaxSectionSize) return false;
    return Raw(const_cast<void*>(bytes), size_t(n));
}

Ptr<ByteStream> MetaStream::ReadSubStream(uint64_t n) {
    if (mMode != eMode_Read || mContexts.empty() || mbFailed) return nullptr;
    Section& s = Current();
    const uint64_t left = GetBytesLeft();
    const uint64_t take = n < left ? n : left;
    Ptr<ByteStream> window = s.mpSource ? s.mpSource->GetSubStream(s.mPos, take) : nullptr;
    if (window) s.mPos += take;
    return window;
}

bool MetaStream::BeginAsyncSection() {
    if (mContexts.empty() || mbFailed) return false;
    Context& ctx = Top();
    if (ctx.mVersion < 5 || ctx.mCurrent != eSection_Main) return false;
    ctx.mCurrent = eSection_Async;
    Refresh();
    return true;
}

void MetaStream::EndAsyncSection() {
    if (mContexts.empty()) return;
    if (Top().mCurrent == eSection_Async) Top().mCurrent = eSection_Main;
    Refresh();
}

bool MetaStream::BeginNestedStream() {
    if (mContexts.empty() || mbFailed) return false;
    if (int(mContexts.size()) > kMaxNesting) return Fail();
    auto ctx = std::make_unique<Context>();
    if (mMode == eMode_Read) {
        Section& s = Current();
        const uint64_t limit = ReadLimit();
        if (s.mPos > limit || !ParseStoredForm(s.mpSource, s.mPos, limit - s.mPos, *ctx)) return Fail();
    }
    mContexts.push_back(std::move(ctx));
    Refresh();
    return true;
}

bool MetaStream::EndNestedStream() {
    if (mContexts.size() < 2) return false;
    std::unique_ptr<Context> nested = std::move(mContexts.back());
    mContexts.pop_back();
    Refresh();
    if (mbFailed) return false;
    if (mMode == eMode_Read) {
        Current().mPos += nested->mStoredSize; // fits: the header parse checked it
        return true;
    }
    for (const Section& s : nested->mSections)
        if (!s.mBlocks.empty()) return Fail();
    std::vector<uint8_t> bytes;
    if (!AppendStoredForm(*nested, bytes)) return Fail();
    return Raw(bytes.data(), bytes.size());
}

uint32_t MetaStream::GetStreamVersion() const { return mContexts.empty() ? 5 : Top().mVersion; }

void MetaStream::AddVersionInfo(MetaClassDescription* desc) {
    if (mMode != eMode_Write || mContexts.empty() || !desc) return;
    if (FindVersionInfo(desc->GetNameSymbol())) return;
    if (const SerializedVersionInfo* info = desc->GetSerializedVersionInfo()) Top().mRecords.push_back(*info);
}

const SerializedVersionInfo* MetaStream::FindVersionInfo(Symbol typeName) const {
    if (mContexts.empty()) return nullptr;
    for (const SerializedVersionInfo& r : Top().mRecords)
        if (r.mTypeSymbol == typeName) return &r;
    return nullptr;
}

const SerializedVersionInfo* MetaStream::FindVersionRecord(MetaClassDescription* desc) const {
    return desc ? FindVersionInfo(desc->GetNameSymbol()) : nullptr;
}

const std::vector<SerializedVersionInfo>& MetaStream::GetVersionRecords() const {
    static const std::vector<SerializedVersionInfo> kNone;
    return mContexts.empty() ? kNone : Top().mRecords;
}
