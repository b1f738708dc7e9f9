#pragma once
// MetaStream_JSON: the meta stream as JSON text. The document is
//   {"_metaVersionInfo":[{"type":"<name>","crc":<n>},...],"data":<root>}
// where each level (the root, each BeginObject, each BeginAnonObject) is an object with
// its entries in write order, or an array once SetObjectAsArrayType marked it. Members
// are named by their member names; unnamed values get the keys "_0", "_1", ... of their
// level (or are the elements of an array level). 1-byte values are written unsigned,
// 2- and 4-byte values signed (a reader takes either); floats with 9 significant
// digits, doubles with 17, non-finite ones as "nan", "inf" or "-inf"; bools as true/false;
// Strings as strings; 8-byte values, Symbols and raw bytes as base64 of their
// little-endian bytes. Blocks, sections and positions do nothing. Reading walks the same
// calls; a value the document lacks fails that call.
//
// The document under construction is the attachment "JSONBuffer". A write-mode stream
// that is destroyed open is closed first, which writes the document.
#include "meta/MetaStream.h"
#include "meta/ObjOwner.h"

struct JSONBuffer;
namespace plat {
struct JsonValue;
}

class MetaStream_JSON : public MetaStream, public ObjOwner {
public:
    // mode 1 read, 2 write: the mode Open uses when it is given 0.
    explicit MetaStream_JSON(int mode);
    ~MetaStream_JSON() override;

    // Read: parses the whole stream; false for text that does not parse, or whose top
    // level is not an object holding "data" (an object or array) and a well-formed
    // "_metaVersionInfo" when present. Write: Close writes the text into stream at offset 0.
    bool Open(const Ptr<DataStream>& stream, int mode, uint8_t flag) override;
    // Writing: writes the document; false when nothing is open or the write fails.
    bool Close() override;

    int GetStreamType() const override { return eStreamType_JSON; }
    uint32_t GetStreamVersion() const override { return 5; }

    bool Serialize1Byte(void* value) override;
    bool Serialize2Bytes(void* value) override;
    bool Serialize4Bytes(void* value) override;
    bool Serialize8Bytes(void* value) override;
    bool SerializeFloat(float* value) override;
    bool SerializeDouble(double* value) override;
    bool SerializeBool(bool* value) override;
    bool SerializeString(String* value) override;
    bool SerializeSymbol(Symbol* value) override;
    bool SerializeBytes(void* bytes, uint32_t count) override;

    bool BeginBlock() override { return IsOpen(); }
    bool EndBlock() override { return IsOpen(); }
    void SkipToEndOfBlock() override {}

    void BeginObject(const char* name) override;
    void BeginObject(Symbol name) override;
    void EndObject(const char* name) override;
    void* BeginAnonObject(void* element) override;
    void EndAnonObject(void* cookie) override;
    void SetObjectAsArrayType() override;

    uint64_t GetBytesLeft() const override;
    // Reading: the most bytes the next SerializeBytes can deliver (what the next value's
    // base64 text decodes to at most; 0 when it is no text), so a stored byte size is
    // checked before a block is allocated for it.
    uint64_t GetNextBytesLimit() const;
    // Reading s: the most bytes its next SerializeBytes can deliver (GetNextBytesLimit for
    // a JSON stream, the bytes left for a binary one).
    static uint64_t NextBytesLimitOf(const MetaStreamInterface& s);
    uint64_t GetSectionSize() const override { return 0; }
    uint64_t GetPos() const override { return 0; }
    void SetPos(uint64_t) override {}
    bool WriteData(const void*, uint64_t) override { return false; }
    Ptr<DataStream> ReadSubStream(uint64_t) override { return nullptr; }
    bool BeginAsyncSection() override { return false; }
    void EndAsyncSection() override {}
    // A nested stream is part of the same document.
    bool BeginNestedStream() override { return IsOpen(); }
    bool EndNestedStream() override { return IsOpen(); }

    void AddVersionInfo(MetaClassDescription* desc) override;
    const SerializedVersionInfo* FindVersionInfo(Symbol typeName) const override;

private:
    JSONBuffer* Buffer();
    const JSONBuffer* Buffer() const;
    // Writing: where a new unnamed value goes in the current level.
    plat::JsonValue* AddUnnamed(plat::JsonValue&& value);
    // Reading: the next unnamed value of the current level, or null.
    const plat::JsonValue* NextUnnamed();
    void PushLevel(const char* name, bool anonymous);
    bool WriteInteger(int64_t v);
    bool ReadInteger(int64_t lo, int64_t hi, int64_t* out);
    bool WriteBase64(const void* bytes, size_t n);
    bool ReadBase64(void* bytes, size_t n);

    int mConstructedMode;
    Ptr<DataStream> mpTarget;
    std::vector<SerializedVersionInfo> mRecords;
    std::vector<String> mRecordNames; // writing: the type names of mRecords
};
