#pragma once
// What the serialise operations need of a meta stream. The binary meta stream
// (meta/MetaStream.h) and the JSON meta stream (meta/MetaStream_JSON.h) implement it; the
// defaults here are what a stream without sections answers.
//
// Each Serialize* call reads into or writes from the given value according to the mode
// and answers false when a read ran out of data or the stream has failed (the value is
// then left as it was). Structure calls (objects, anonymous objects, array marks) shape
// the JSON form; a binary stream does nothing for them.
#include <cstdint>

#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/DataStream.h"

class MetaClassDescription;
struct SerializedVersionInfo;

class MetaStreamInterface {
public:
    enum Mode : int { eMode_Read = 1, eMode_Write = 2 };
    enum StreamFlag : uint32_t {
        eStreamFlag_Corrected = 0x1,         // "modified": a serialiser mended what it read
        eStreamFlag_SkipVersionCheck = 0x2,  // read even when version records differ
    };
    enum StreamType : int { eStreamType_Binary = 0, eStreamType_JSON = 1 };

    virtual ~MetaStreamInterface() = default;

    virtual int GetMode() const = 0;
    virtual int GetStreamType() const { return eStreamType_Binary; }
    // 1..5; handles are stored as Strings below 5.
    virtual uint32_t GetStreamVersion() const { return 5; }
    virtual uint32_t GetStreamFlags() const { return 0; }
    virtual void SetStreamFlags(uint32_t flags) = 0;
    bool IsRead() const { return GetMode() == eMode_Read; }
    bool IsWrite() const { return GetMode() == eMode_Write; }

    virtual bool Serialize1Byte(void* value) = 0;
    virtual bool Serialize2Bytes(void* value) = 0;
    virtual bool Serialize4Bytes(void* value) = 0;
    virtual bool Serialize8Bytes(void* value) = 0;
    virtual bool SerializeFloat(float* value) = 0;
    virtual bool SerializeDouble(double* value) = 0;
    virtual bool SerializeBool(bool* value) = 0;        // one character, '1' or '0'
    virtual bool SerializeString(String* value) = 0;    // u32 length, then the bytes
    virtual bool SerializeSymbol(Symbol* value) = 0;    // the 64-bit value
    virtual bool SerializeBytes(void* bytes, uint32_t count) = 0;

    // A u32 byte count (counting itself) before the bracketed bytes; a reader skips to
    // the block's end at EndBlock.
    virtual bool BeginBlock() = 0;
    virtual bool EndBlock() = 0;
    // Reading: moves to the end of the innermost block (which stays open).
    virtual void SkipToEndOfBlock() {}

    virtual void BeginObject(const char* /*name*/) {}
    // The same level named by a Symbol (the JSON form uses its decimal text).
    virtual void BeginObject(Symbol /*name*/) {}
    virtual void EndObject(const char* /*name*/) {}
    void EndObject(Symbol) { EndObject(static_cast<const char*>(nullptr)); }
    virtual void* BeginAnonObject(void* /*element*/) { return nullptr; }
    virtual void EndAnonObject(void* /*cookie*/) {}
    virtual void SetObjectAsArrayType() {}

    // Reading: what is left to read where the stream stands (bytes of the block or
    // section for the binary stream, entries of the level for JSON), so that a stored
    // count is checked before anything is reserved for it (every stored element takes
    // at least one byte). Writing, or a stream that cannot tell: kBytesLeftUnknown.
    static constexpr uint64_t kBytesLeftUnknown = ~uint64_t(0);
    virtual uint64_t GetBytesLeft() const { return kBytesLeftUnknown; }
    // Reading: counts bytes of memory about to be built from what the stream holds; false
    // (the stream then fails) when the load would build more than its decoded bytes allow.
    // A stream that does not keep a budget answers true.
    virtual bool ChargeMemory(uint64_t /*bytes*/) { return true; }

    // Sections (binary stream only; the defaults are a stream without sections).
    virtual uint64_t GetSectionSize() const { return 0; }
    virtual uint64_t GetPos() const { return 0; }
    // Reading: the bytes the current section takes where it is stored (fewer than its size
    // when stored compressed), so that a reader can hold what it decodes to the file's
    // bytes rather than to the inflated ones.
    virtual uint64_t GetStoredSectionSize() const { return GetSectionSize(); }
    virtual void SetPos(uint64_t /*pos*/) {}
    virtual bool WriteData(const void* /*bytes*/, uint64_t /*n*/) { return false; }
    // A window onto the next n bytes of the current section (fewer when it ends sooner;
    // an empty null stream when none are left); the position moves past them and the
    // window outlives the stream. Null when writing.
    virtual Ptr<DataStream> ReadSubStream(uint64_t /*n*/) { return nullptr; }
    // Makes the asynchronous-data section current when the main one is; false otherwise.
    virtual bool BeginAsyncSection() { return false; }
    virtual void EndAsyncSection() {}
    // A stream with its own header, records and sections inside the current section.
    virtual bool BeginNestedStream() { return false; }
    virtual bool EndNestedStream() { return false; }

    // The Symbol of the address the stream was opened on (empty when none) and a name
    // for logs.
    virtual Symbol GetAddressSymbol() const { return Symbol(); }
    virtual String GetName() const { return String(); }

    // Writing: records the type's version record (once per type). Reading: the record
    // the stream holds for the type, or null.
    virtual void AddVersionInfo(MetaClassDescription* desc) = 0;
    virtual const SerializedVersionInfo* FindVersionInfo(Symbol typeName) const = 0;
    // Reading: the default serialiser refused desc because the stream's version record of
    // it is missing or differs (a stream keeps the first, for reports).
    virtual void NoteVersionMismatch(MetaClassDescription* /*desc*/) {}
};
