#include "meta/MetaStream.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "core/LittleEndian.h"
#include "meta/MetaClassDescription.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStreamNull.h"
#include "stream/ResourceStreamOpener.h"
#include "stream/DataStream_Container.h"

static_assert(std::endian::native == std::endian::little, "stored values are copied as they are in memory");

namespace {

// Largest section a u32 size with its top bit kept for the compression mark can hold.
constexpr uint64_t kMaxSectionSize = MetaStream::kSectionCompressedBit - 1;
// The largest payload of a compressed section: the largest section in whole chunks.
constexpr uint64_t kMaxCompressedPayload =
    (kMaxSectionSize + MetaStream::kCompressWindow - 1) / MetaStream::kCompressWindow * MetaStream::kCompressWindow;
std::atomic<uint64_t> sDecodeCap{MetaStream::kDefaultDecodeCap};
std::atomic<uint64_t> sDecodedBytes{0};

// Bytes a reading section fetches from its stream at a time.
constexpr uint64_t kReadBufferSize = 65536;
// The largest single transfer a DataStream request can carry.
constexpr uint64_t kMaxTransfer = uint64_t(1) << 30;

bool WriteAll(const Ptr<DataStream>& stream, uint64_t offset, const void* bytes, uint64_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (n) {
        DataStreamIORequest request;
        request.mpBuffer = const_cast<uint8_t*>(p);
        request.mSize = uint32_t(n < kMaxTransfer ? n : kMaxTransfer);
        request.mOffset = offset;
        if (!stream->Write(request) || request.mBytesDone != request.mSize) return false;
        p += request.mSize;
        offset += request.mSize;
        n -= request.mSize;
    }
    return true;
}

bool ReadAll(DataStream& stream, uint64_t offset, void* out, uint64_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n) {
        const uint32_t take = uint32_t(n < kMaxTransfer ? n : kMaxTransfer);
        if (!stream.ReadExact(offset, p, take)) return false;
        p += take;
        offset += take;
        n -= take;
    }
    return true;
}

// A window of size bytes at offset of source; a null stream for size 0 (a window of
// size 0 would reach to the end).
Ptr<DataStream> Window(const Ptr<DataStream>& source, uint64_t offset, uint64_t size) {
    Ptr<DataStream> out;
    if (size == 0) return DataStreamNull::Create(source ? source->mResourceAddress : ResourceAddress());
    source->MakeSubStream(out, offset, size);
    return out;
}

} // namespace

struct MetaStream::Section {
    uint64_t mSize = 0;
    uint64_t mPos = 0;
    // Writing: positions of the open blocks' size words. Reading: the open blocks' ends.
    std::vector<uint64_t> mBlocks;
    uint64_t mLimit = 0; // reading: the innermost block's end, else mSize

    Ptr<DataStream> mpWritten; // writing: a memory stream, made on the first write
    Ptr<DataStream> mpSource;  // reading: exactly this section (a container stream when compressed)
    bool mbCompressed = false; // reading: stored as a container
    uint64_t mStored = 0;      // reading: the bytes the section takes in its stream
    // Reading: the bytes [mBufStart, mBufEnd) of the section, fetched ahead.
    std::vector<uint8_t> mBuffer;
    uint64_t mBufStart = 0;
    uint64_t mBufEnd = 0;
    uint64_t mFastEnd = 0; // min(mBufEnd, mLimit): the fast path reads below it

    void SetLimit() {
        mLimit = mBlocks.empty() ? mSize : mBlocks.back();
        mFastEnd = mBufEnd < mLimit ? mBufEnd : mLimit;
    }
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
    mbOverBudget = false;
    mDecodedBytes = 0;
    mChargedBytes = 0;
    mpVersionMismatch = nullptr;
}

void MetaStream::SetDecodeCap(uint64_t bytes) { sDecodeCap.store(bytes ? bytes : kDefaultDecodeCap); }

uint64_t MetaStream::GetDecodeCap() { return sDecodeCap.load(); }

uint64_t MetaStream::GetDecodedBytesInProcess() { return sDecodedBytes.load(std::memory_order_relaxed); }

bool MetaStream::ChargeMemory(uint64_t bytes) {
    if (mMode != eMode_Read) return true;
    if (mbFailed) return false;
    mChargedBytes += std::min<uint64_t>(bytes, UINT64_MAX / 2);
    if (mChargedBytes <= kMemoryPerDecodedByte * mDecodedBytes + kMemoryAllowance) return true;
    mbOverBudget = true;
    return Fail();
}

bool MetaStream::Open(const Ptr<DataStream>& stream, int mode, uint8_t flag) {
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

bool MetaStream::OpenResource(const ResourceAddress& address, int mode, bool* outCompressed) {
    if (outCompressed) *outCompressed = false;
    Reset();
    if (mode != eMode_Read && mode != eMode_Write) return false;
    const ResourceAddress resolved = address.Resolve();
    const Symbol name = resolved.GetResourceName();
    if (name.IsEmpty()) return false;
    const ResourceAddress* at = resolved.GetResolvedLocation();
    Ptr<DataStream> stream =
        at && !at->IsEmpty() ? OpenResourceStream(*at, name, mode, mode == eMode_Write ? 1 : 0) : nullptr;
    if (!stream || !Open(stream, mode, 0)) return false;
    mAddress = address.GetName();
    if (outCompressed && mode == eMode_Read)
        for (const Section& s : Top().mSections)
            if (s.mbCompressed) *outCompressed = true;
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

bool MetaStream::Finish(const Ptr<DataStream>& destination) {
    if (mMode != eMode_Write || mbFailed || mContexts.size() != 1 || !destination) return false;
    for (const Section& s : Top().mSections)
        if (!s.mBlocks.empty()) return false;
    return WriteStoredForm(Top(), destination, 0, mbCompress) != 0;
}

bool MetaStream::Close() {
    if (mMode == eMode_Read) {
        Reset();
        return true;
    }
    const bool ok = Finish(mpStream);
    Reset();
    return ok;
}

Ptr<DataStream> MetaStream::CloseToStream() {
    Ptr<DataStream> out = mMode == eMode_Write ? DataStreamMemory::CreateForName(mAddress) : nullptr;
    if (!Finish(out)) out = nullptr;
    Reset();
    return out;
}

bool MetaStream::ParseStoredForm(const Ptr<DataStream>& source, uint64_t offset, uint64_t n, Context& ctx) {
    if (!source || n < 4) return false;
    uint8_t head[4 + 4 * eSection_Count + 4];
    if (!source->ReadExact(offset, head, 4)) return false;
    const uint32_t tag = ReadLE32(head);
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
    const uint32_t rest = 4u * sectionCount + 4;
    if (n - pos < rest || !source->ReadExact(offset + pos, head + pos, rest)) return false;
    uint32_t sizes[eSection_Count] = {};
    for (int i = 0; i < sectionCount; ++i, pos += 4) sizes[i] = ReadLE32(head + pos);
    const uint32_t count = ReadLE32(head + pos);
    pos += 4;
    // Checked before anything is reserved: each record takes 12 bytes of the input.
    if (count > (n - pos) / 12) return false;
    std::vector<uint8_t> records(size_t(count) * 12);
    if (count && !ReadAll(*source, offset + pos, records.data(), records.size())) return false;
    ctx.mRecords.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        SerializedVersionInfo info;
        info.mTypeSymbol = Symbol(ReadLE64(&records[12 * i]));
        info.mVersionCrc = ReadLE32(&records[12 * i + 8]);
        info.mbFilled = 1;
        ctx.mRecords.push_back(info);
    }
    pos += records.size();
    for (int i = 0; i < sectionCount; ++i) {
        const uint64_t stored = sizes[i] & ~kSectionCompressedBit;
        if (stored > n - pos) return false;
        Section& s = ctx.mSections[i];
        if (i != eSection_Debug && stored) {
            Ptr<DataStream> window = Window(source, offset + pos, stored);
            if (!window) return false;
            if (sizes[i] & kSectionCompressedBit) {
                // The stored size is the container's; its payload is the section, padded
                // to whole chunks. A payload larger than any section the writer makes is
                // refused, so that a small input cannot promise gigabytes.
                uint64_t containerSize = 0;
                DataStream_Container::Open(s.mpSource, window, 0, &containerSize);
                if (!s.mpSource || containerSize > stored || s.mpSource->GetSize() > kMaxCompressedPayload)
                    return false;
                s.mbCompressed = true;
            } else {
                s.mpSource = window;
            }
            s.mSize = s.mpSource->GetSize();
            s.mStored = stored;
        } else if (sizes[i] & kSectionCompressedBit) {
            return false; // an empty container cannot be stored in 0 bytes
        }
        s.SetLimit();
        pos += stored;
        mDecodedBytes += s.mSize;
        sDecodedBytes.fetch_add(s.mSize, std::memory_order_relaxed);
    }
    if (mDecodedBytes > GetDecodeCap()) {
        mbOverBudget = true;
        return false;
    }
    ctx.mStoredSize = pos;
    return true;
}

uint64_t MetaStream::WriteStoredForm(const Context& ctx, const Ptr<DataStream>& destination, uint64_t offset,
                                     bool compress) const {
    const size_t headerSize = 4 + 4 * eSection_Count + 4 + 12 * ctx.mRecords.size();
    std::vector<uint8_t> header(headerSize);
    WriteLE32(&header[0], kTagVersion5);
    WriteLE32(&header[16], uint32_t(ctx.mRecords.size()));
    for (size_t i = 0; i < ctx.mRecords.size(); ++i) {
        WriteLE64(&header[20 + 12 * i], ctx.mRecords[i].mTypeSymbol.GetCRC());
        WriteLE32(&header[28 + 12 * i], ctx.mRecords[i].mVersionCrc);
    }
    uint64_t pos = headerSize;
    // The debug section is always written empty.
    for (int i : {int(eSection_Main), int(eSection_Async)}) {
        const Section& s = ctx.mSections[i];
        if (s.mSize > kMaxSectionSize) return 0;
        uint64_t stored = s.mSize;
        uint32_t field = uint32_t(stored);
        if (compress && s.mSize > kCompressThreshold) {
            stored = DataStream_Container::WriteContainer(destination, s.mpWritten, offset + pos, kCompressWindow,
                                                          true, false);
            if (stored == 0 || stored > kMaxSectionSize) return 0;
            field = uint32_t(stored) | kSectionCompressedBit;
        } else if (stored && s.mpWritten->CopyToStream(destination, offset + pos, 0, stored) != stored) {
            return 0;
        }
        WriteLE32(&header[4 + 4 * i], field);
        pos += stored;
    }
    if (!WriteAll(destination, offset, header.data(), header.size())) return 0;
    return pos;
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

// The common read: a fixed size, already fetched, inside the limit, from an open stream
// that has not failed.
template <size_t N> bool MetaStream::Fixed(void* value) {
    Section* s = mpFastRead;
    if (s && value && s->mPos >= s->mBufStart && s->mPos + N <= s->mFastEnd) {
        std::memcpy(value, s->mBuffer.data() + (s->mPos - s->mBufStart), N);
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

bool MetaStream::Load(Section& s, void* out, uint64_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n) {
        if (s.mPos >= s.mBufStart && s.mPos < s.mBufEnd) {
            const uint64_t have = s.mBufEnd - s.mPos;
            const uint64_t take = n < have ? n : have;
            std::memcpy(p, s.mBuffer.data() + (s.mPos - s.mBufStart), size_t(take));
            s.mPos += take;
            p += take;
            n -= take;
            continue;
        }
        if (!s.mpSource) return Fail();
        if (n >= kReadBufferSize) {
            // Large reads go straight to their destination.
            if (!ReadAll(*s.mpSource, s.mPos, p, n)) return Fail();
            s.mPos += n;
            return true;
        }
        const uint64_t left = s.mSize - s.mPos;
        const uint64_t fetch = left < kReadBufferSize ? left : kReadBufferSize;
        if (s.mBuffer.size() < fetch) s.mBuffer.resize(size_t(fetch));
        s.mBufStart = s.mBufEnd = s.mPos;
        s.SetLimit();
        if (!s.mpSource->ReadExact(s.mPos, s.mBuffer.data(), uint32_t(fetch))) return Fail();
        s.mBufEnd = s.mPos + fetch;
        s.SetLimit();
    }
    return true;
}

bool MetaStream::Store(const void* bytes, uint64_t n) {
    Section& s = Current();
    if (s.mPos + n > kMaxSectionSize) return Fail();
    if (!n) return true;
    if (!s.mpWritten) {
        s.mpWritten = DataStreamMemory::CreateForName(mAddress);
        if (!s.mpWritten) return Fail();
    }
    if (!WriteAll(s.mpWritten, s.mPos, bytes, n)) return Fail();
    s.mPos += n;
    if (s.mPos > s.mSize) s.mSize = s.mPos;
    return true;
}

bool MetaStream::Raw(void* value, size_t n) {
    if (mbFailed || mContexts.empty()) return false;
    if (!value && n) return false;
    if (mMode == eMode_Write) return Store(value, n);
    Section& s = Current();
    const uint64_t limit = ReadLimit();
    if (s.mPos > limit || n > limit - s.mPos) return Fail();
    return Load(s, value, n);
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
    // The bytes left of a compressed section are a promise until they are inflated, so a
    // long text grows as its bytes arrive rather than being allocated up front.
    String text;
    for (uint32_t have = 0; have < n;) {
        const uint32_t take = uint32_t(std::min<uint64_t>(n - have, kReadBufferSize));
        if (text.capacity() < size_t(have) + take) text.reserve(std::max<size_t>(size_t(have) + take, 2 * text.capacity()));
        text.resize(size_t(have) + take);
        if (!Load(Current(), text.data() + have, take)) return false;
        have += take;
    }
    *value = std::move(text);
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
        uint8_t word[4];
        WriteLE32(word, uint32_t(size));
        return WriteAll(s.mpWritten, mark, word, 4) || Fail();
    }
    s.mPos = mark; // skips whatever the block's reader left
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

uint64_t MetaStream::GetSectionSize() const { return mContexts.empty() ? 0 : Current().mSize; }

uint64_t MetaStream::GetStoredSectionSize() const {
    if (mContexts.empty()) return 0;
    const Section& s = Current();
    return mMode == eMode_Read ? s.mStored : s.mSize;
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
    if (pos > s.mSize) {
        // The gap is written as zeros so that the stored section holds every byte.
        static const uint8_t kZeros[4096] = {};
        s.mPos = s.mSize;
        while (s.mPos < pos) {
            const uint64_t n = pos - s.mPos < sizeof kZeros ? pos - s.mPos : sizeof kZeros;
            if (!Store(kZeros, n)) return;
        }
    }
    s.mPos = pos;
}

bool MetaStream::WriteData(const void* bytes, uint64_t n) {
    if (mMode != eMode_Write || mbFailed || mContexts.empty() || (!bytes && n)) return false;
    return Store(bytes, n);
}

Ptr<DataStream> MetaStream::ReadSubStream(uint64_t n) {
    if (mMode != eMode_Read || mContexts.empty() || mbFailed) return nullptr;
    Section& s = Current();
    const uint64_t left = GetBytesLeft();
    const uint64_t take = n < left ? n : left;
    Ptr<DataStream> window = Window(s.mpSource, s.mPos, take);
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
    Section& s = Current();
    if (mMode == eMode_Read) {
        s.mPos += nested->mStoredSize; // fits: the header parse checked it
        return true;
    }
    for (const Section& n : nested->mSections)
        if (!n.mBlocks.empty()) return Fail();
    if (!s.mpWritten) {
        s.mpWritten = DataStreamMemory::CreateForName(mAddress);
        if (!s.mpWritten) return Fail();
    }
    const uint64_t written = WriteStoredForm(*nested, s.mpWritten, s.mPos, false);
    if (written == 0 || s.mPos + written > kMaxSectionSize) return Fail();
    s.mPos += written;
    if (s.mPos > s.mSize) s.mSize = s.mPos;
    return true;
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
