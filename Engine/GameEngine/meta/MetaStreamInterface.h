#pragma once
// What the serialise operations need of a meta stream. The binary and JSON meta streams
// implement it; nothing in this layer knows their formats.
//
// Each Serialize* call reads into or writes from the given value according to the mode
// and answers false when a read ran out of data or the stream has failed (the value is
// then left as it was). Structure calls (objects, anonymous objects, array marks) exist
// for the JSON form; a binary stream does nothing for them.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

class MetaClassDescription;
struct SerializedVersionInfo;

class MetaStreamInterface {
public:
    enum Mode : int { eMode_Read = 1, eMode_Write = 2 };
    enum StreamFlag : uint32_t {
        eStreamFlag_Corrected = 0x1,         // a serialiser mended what it read
        eStreamFlag_SkipVersionCheck = 0x2,  // read even when version records differ
    };
    enum StreamType : int { eStreamType_Binary = 0, eStreamType_JSON = 1 };

    virtual ~MetaStreamInterface() = default;

    virtual int GetMode() const = 0;
    virtual int GetStreamType() const { return eStreamType_Binary; }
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

    virtual void BeginObject(const char* /*name*/) {}
    virtual void EndObject(const char* /*name*/) {}
    virtual void* BeginAnonObject(void* /*element*/) { return nullptr; }
    virtual void EndAnonObject(void* /*cookie*/) {}
    virtual void SetObjectAsArrayType() {}
    // A level named by a Symbol (the values of a Symbol-keyed map).
    virtual void BeginSymbolObject(Symbol /*name*/) {}
    virtual void EndSymbolObject(Symbol /*name*/) {}

    // Reading: the bytes left in the current section, so that a stored count can be
    // checked before anything is reserved for it (every stored element takes at least
    // one byte). kBytesLeftUnknown when the stream cannot tell.
    static constexpr uint64_t kBytesLeftUnknown = ~uint64_t(0);
    virtual uint64_t GetBytesLeft() const { return kBytesLeftUnknown; }

    // Writing: records the type's version record (once per type). Reading: the record
    // the stream holds for the type, or null.
    virtual void AddVersionInfo(MetaClassDescription* desc) = 0;
    virtual const SerializedVersionInfo* FindVersionInfo(Symbol typeName) const = 0;
};
