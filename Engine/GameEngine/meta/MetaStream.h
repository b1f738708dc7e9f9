#pragma once
// MetaStream: the binary meta stream. Every stored object is read from or written to one.
//
// Stored form (little-endian; see docs/meta-stream.md):
//   u32 tag            "MSV5" (or "MSV1".."MSV4"), the letters from the most significant
//                      byte down, so the file holds "5VSM"
//   u32 size x S       S = 3 for version 5 (main, debug, asynchronous data), 1 below;
//                      bit 31 set: the section is a QMCZ container stream of that size
//   u32 record count, then per record u64 type-name Symbol and u32 version CRC
//   the S sections' bytes, in order
// The writer always writes version 5 with an empty debug section.
//
// Reading never looks outside the current section, nor outside the innermost open block;
// a read that would, or a bad block size, fails the stream for good (every later read
// answers false) and leaves the value as it was. Sections are read through a buffer
// from the stream given to Open; sections being written are memory streams.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/ResourceAddress.h"
#include "meta/MetaStreamInterface.h"
#include "meta/SerializedVersionInfo.h"

class MetaClassDescription;

constexpr uint32_t MakeMetaStreamTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

class MetaStream : public MetaStreamInterface {
public:
    enum SectionType : int { eSection_Main = 0, eSection_Debug = 1, eSection_Async = 2, eSection_Count = 3 };

    static constexpr uint32_t kTagVersion1 = MakeMetaStreamTag('M', 'S', 'V', '1');
    static constexpr uint32_t kTagVersion5 = MakeMetaStreamTag('M', 'S', 'V', '5');
    static constexpr uint32_t kSectionCompressedBit = 0x80000000u;
    // With compression on, sections larger than this are stored as container streams.
    static constexpr uint32_t kCompressThreshold = 32768;
    static constexpr uint32_t kCompressWindow = 65536;
    // Deepest nesting of BeginNestedStream; deeper input is refused.
    static constexpr int kMaxNesting = 16;
    // The most bytes one load may decode by default (its sections, nested ones included).
    static constexpr uint64_t kDefaultDecodeCap = uint64_t(256) << 20;
    // Memory a load may build per decoded byte (ChargeMemory), beyond kMemoryAllowance: low
    // enough that the containers' growth keeps the whole load within eight times.
    static constexpr uint64_t kMemoryPerDecodedByte = 4;
    static constexpr uint64_t kMemoryAllowance = uint64_t(1) << 20;

    MetaStream();
    ~MetaStream() override;
    MetaStream(const MetaStream&) = delete;
    MetaStream& operator=(const MetaStream&) = delete;

    // Read (mode 1): parses the header, the version records and the section sizes of
    // stream from offset 0; false when any of them is bad or does not fit in the stream,
    // or a compressed section is not a readable container. The sections are read from
    // the stream, which is kept. Write (mode 2): Close writes the stored form into stream
    // at offset 0; flag is the compression switch. False for any other mode or a null
    // stream.
    virtual bool Open(const Ptr<DataStream>& stream, int mode, uint8_t flag);
    // Starts writing into sections held in memory, for the resource named by address.
    bool OpenForWrite(Symbol address, bool compress);

    // Opens the resource at address for reading (1) or writing (2): the address is
    // resolved (ResourceAddress::Resolve), the concrete location holding it is found by
    // its own address, and that location opens the resource (readers (1, 0), writers
    // (2, 1): an existing resource, truncated). Writing, Close writes into it. Remembers
    // the address's name Symbol. *outCompressed (may be null): reading, whether any
    // section was stored compressed, so that a rewrite can keep it; writing, false.
    // False when the address does not resolve, no location opens it, or the open fails.
    bool OpenResource(const ResourceAddress& address, int mode, bool* outCompressed);
    // Writing: writes the stored form into the stream given to Open and ends the stream;
    // false when nothing was opened for writing, a nested stream or block is still open,
    // or a section does not fit its u32 size. Reading: ends the stream (true).
    virtual bool Close();
    // Writing: ends the stream and answers its whole stored form as a memory stream
    // named by the stream's address; null on the failures of Close.
    Ptr<DataStream> CloseToStream();

    // The per-load decode cap, for every stream of the process; 0 restores the default.
    static void SetDecodeCap(uint64_t bytes);
    static uint64_t GetDecodeCap();
    // The section bytes every meta stream of the process has opened for reading so far
    // (nested streams' included): what the loads' budgets counted. A measure holding a
    // reader to its budget takes the difference across a read.
    static uint64_t GetDecodedBytesInProcess();

    bool IsOpen() const { return mMode != 0; }
    // Reading: true once the load was refused for its decode cap or memory budget (it has
    // then failed too).
    bool IsOverBudget() const { return mbOverBudget; }
    // True once a read ran out of data or met a bad block size or nested header.
    bool HasFailed() const { return mbFailed; }
    // The first type whose version record did not match while reading, or null.
    MetaClassDescription* GetVersionMismatch() const { return mpVersionMismatch; }
    void SetName(const String& name) { mName = name; }
    void SetAddressSymbol(Symbol address) { mAddress = address; }
    bool GetCompress() const { return mbCompress; }

    // The version record the stream holds for desc's type, or null.
    const SerializedVersionInfo* FindVersionRecord(MetaClassDescription* desc) const;
    // The records of the current (innermost) stream, in stored order.
    const std::vector<SerializedVersionInfo>& GetVersionRecords() const;

    // MetaStreamInterface
    int GetMode() const override { return mMode; }
    uint32_t GetStreamVersion() const override;
    uint32_t GetStreamFlags() const override { return mFlags; }
    void SetStreamFlags(uint32_t flags) override { mFlags = flags; }

    bool Serialize1Byte(void* value) override;
    bool Serialize2Bytes(void* value) override;
    bool Serialize4Bytes(void* value) override;
    bool Serialize8Bytes(void* value) override;
    bool SerializeFloat(float* value) override;
    bool SerializeDouble(double* value) override;
    bool SerializeBool(bool* value) override;
    bool SerializeString(String* value) override;
    bool SerializeSymbol(Symbol* value) override;
    bool SerializeBytes(void* bytes, uint32_t count) override { return Raw(bytes, count); }

    bool BeginBlock() override;
    bool EndBlock() override;
    void SkipToEndOfBlock() override;

    uint64_t GetBytesLeft() const override;
    bool ChargeMemory(uint64_t bytes) override;
    uint64_t GetSectionSize() const override;
    uint64_t GetPos() const override;
    uint64_t GetStoredSectionSize() const override;
    // Reading: clamped to the section size. Writing: the section grows (zero bytes) to pos.
    void SetPos(uint64_t pos) override;
    bool WriteData(const void* bytes, uint64_t n) override;
    Ptr<DataStream> ReadSubStream(uint64_t n) override;
    // False below version 5 (no asynchronous section), or when the main section is not
    // current.
    bool BeginAsyncSection() override;
    void EndAsyncSection() override;
    bool BeginNestedStream() override;
    bool EndNestedStream() override;

    Symbol GetAddressSymbol() const override { return mAddress; }
    String GetName() const override { return mName; }

    void AddVersionInfo(MetaClassDescription* desc) override;
    const SerializedVersionInfo* FindVersionInfo(Symbol typeName) const override;
    void NoteVersionMismatch(MetaClassDescription* desc) override {
        if (!mpVersionMismatch) mpVersionMismatch = desc;
    }

protected:
    // Forgets everything: closed, mode 0.
    void Reset();

    int mMode = 0;
    uint32_t mFlags = 0;
    bool mbCompress = false;
    bool mbFailed = false;
    bool mbOverBudget = false;
    uint64_t mDecodedBytes = 0; // reading: the section bytes of every stream parsed so far
    uint64_t mChargedBytes = 0; // reading: ChargeMemory's running total
    MetaClassDescription* mpVersionMismatch = nullptr;
    Symbol mAddress;
    String mName;

private:
    struct Section;
    struct Context;

    Context& Top() const { return *mContexts.back(); }
    Section& Current() const;
    // Reading: the end the current read may not pass (innermost block, else section).
    uint64_t ReadLimit() const;
    bool Raw(void* value, size_t n);
    template <size_t N> bool Fixed(void* value);
    // Re-points the read fast path after the current section or the stream state changed.
    void Refresh();
    bool Fail();
    // Parses the stored form of n bytes at offset of source into ctx.
    bool ParseStoredForm(const Ptr<DataStream>& source, uint64_t offset, uint64_t n, Context& ctx);
    // Writes ctx's stored form at offset of destination; its size, or 0 on failure.
    // compress: sections over kCompressThreshold bytes become containers.
    uint64_t WriteStoredForm(const Context& ctx, const Ptr<DataStream>& destination, uint64_t offset,
                             bool compress) const;
    // Writing: the stored form of the whole stream at offset 0 of destination.
    bool Finish(const Ptr<DataStream>& destination);
    // Reading: n bytes at the current position into out (the limit already checked).
    bool Load(Section& s, void* out, uint64_t n);
    // Writing: n bytes at the current position of the current section.
    bool Store(const void* bytes, uint64_t n);

    std::vector<std::unique_ptr<Context>> mContexts;
    Ptr<DataStream> mpStream; // read: the source; write: where Close writes
    Section* mpFastRead = nullptr; // reading and not failed: the current section
};
