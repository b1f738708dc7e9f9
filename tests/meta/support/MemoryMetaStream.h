#pragma once
// A minimal in-memory meta stream for tests: little-endian bytes, size blocks, and a
// version-record table. Reading past the end fails the call and leaves the value.
#include <cstring>
#include <map>
#include <vector>

#include "meta/MetaClassDescription.h"
#include "meta/MetaStreamInterface.h"
#include "meta/SerializedVersionInfo.h"

class MemoryMetaStream : public MetaStreamInterface {
public:
    explicit MemoryMetaStream(int mode) : mMode(mode) {}

    // A reader over what a writer produced, with its version records.
    static MemoryMetaStream ReaderOf(const MemoryMetaStream& writer) {
        MemoryMetaStream r(eMode_Read);
        r.mBytes = writer.mBytes;
        r.mVersions = writer.mVersions;
        return r;
    }

    int GetMode() const override { return mMode; }
    uint32_t GetStreamFlags() const override { return mFlags; }
    void SetStreamFlags(uint32_t flags) override { mFlags = flags; }

    bool Serialize1Byte(void* v) override { return Raw(v, 1); }
    bool Serialize2Bytes(void* v) override { return Raw(v, 2); }
    bool Serialize4Bytes(void* v) override { return Raw(v, 4); }
    bool Serialize8Bytes(void* v) override { return Raw(v, 8); }
    bool SerializeFloat(float* v) override { return Raw(v, 4); }
    bool SerializeDouble(double* v) override { return Raw(v, 8); }
    bool SerializeBool(bool* v) override {
        char c = *v ? '1' : '0';
        if (!Raw(&c, 1)) return false;
        *v = c == '1';
        return true;
    }
    bool SerializeString(String* s) override {
        uint32_t n = uint32_t(s->size());
        if (!Raw(&n, 4)) return false;
        if (IsWrite()) return Raw(s->data(), n);
        if (n > mBytes.size() - mPos) return false;
        s->assign(reinterpret_cast<const char*>(mBytes.data() + mPos), n);
        mPos += n;
        return true;
    }
    bool SerializeSymbol(Symbol* s) override { return Raw(&s->mCrc64, 8); }
    bool SerializeBytes(void* b, uint32_t n) override { return Raw(b, n); }
    uint64_t GetBytesLeft() const override { return IsRead() ? mBytes.size() - mPos : kBytesLeftUnknown; }

    bool BeginBlock() override {
        mBlocks.push_back(IsWrite() ? mBytes.size() : mPos);
        uint32_t size = 0;
        if (!Raw(&size, 4)) return false;
        if (IsRead()) mBlockEnds.push_back(mBlocks.back() + size);
        return true;
    }
    bool EndBlock() override {
        if (mBlocks.empty()) return false;
        size_t start = mBlocks.back();
        mBlocks.pop_back();
        if (IsWrite()) {
            uint32_t size = uint32_t(mBytes.size() - start);
            std::memcpy(mBytes.data() + start, &size, 4);
            return true;
        }
        size_t end = mBlockEnds.back();
        mBlockEnds.pop_back();
        if (end > mBytes.size()) return false;
        mPos = end;
        return true;
    }

    void AddVersionInfo(MetaClassDescription* desc) override {
        const SerializedVersionInfo* info = desc->GetSerializedVersionInfo();
        mVersions[desc->GetNameSymbol()] = *info;
    }
    const SerializedVersionInfo* FindVersionInfo(Symbol name) const override {
        auto it = mVersions.find(name);
        return it == mVersions.end() ? nullptr : &it->second;
    }

    std::vector<unsigned char> mBytes;
    std::map<Symbol, SerializedVersionInfo> mVersions;

private:
    bool Raw(void* v, size_t n) {
        if (IsWrite()) {
            auto* p = static_cast<unsigned char*>(v);
            mBytes.insert(mBytes.end(), p, p + n);
            return true;
        }
        if (n > mBytes.size() - mPos) return false;
        std::memcpy(v, mBytes.data() + mPos, n);
        mPos += n;
        return true;
    }

    int mMode;
    uint32_t mFlags = 0;
    size_t mPos = 0;
    std::vector<size_t> mBlocks;
    std::vector<size_t> mBlockEnds;
};
