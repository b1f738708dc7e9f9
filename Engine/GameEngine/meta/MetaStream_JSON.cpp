#include "meta/MetaStream_JSON.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Base64.h"
#include "core/EngineHeap.h"
#include "meta/JSONBuffer.h"
#include "meta/MetaClassDescription.h"

using plat::JsonValue;

void JSONBuffer::BuildMetaClass(MetaClassDescription&) {}

namespace {

const Symbol kBufferName("JSONBuffer");
constexpr const char* kVersionInfoKey = "_metaVersionInfo";
constexpr const char* kDataKey = "data";

JsonValue Integer(int64_t v) {
    JsonValue j;
    j.mType = JsonValue::eInteger;
    j.mInteger = v;
    return j;
}

JsonValue Text(std::string text) {
    JsonValue j;
    j.mType = JsonValue::eString;
    j.mText = std::move(text);
    return j;
}

JsonValue Container(JsonValue::Type type) {
    JsonValue j;
    j.mType = type;
    return j;
}

// Finite numbers as number text with the given significant digits; others as text.
JsonValue Number(double v, int digits) {
    if (std::isnan(v)) return Text("nan");
    if (std::isinf(v)) return Text(v > 0 ? "inf" : "-inf");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    JsonValue j;
    j.mType = JsonValue::eNumber;
    j.mNumber = v;
    j.mText = buf;
    return j;
}

bool ReadNumber(const JsonValue* j, double* out) {
    if (!j) return false;
    switch (j->mType) {
    case JsonValue::eInteger: *out = double(j->mInteger); return true;
    case JsonValue::eNumber: *out = j->mNumber; return true;
    case JsonValue::eString:
        if (j->mText == "nan") *out = NAN;
        else if (j->mText == "inf") *out = INFINITY;
        else if (j->mText == "-inf") *out = -INFINITY;
        else return false;
        return true;
    default: return false;
    }
}

bool IsContainer(const JsonValue* j) {
    return j && (j->mType == JsonValue::eObject || j->mType == JsonValue::eArray);
}

} // namespace

MetaStream_JSON::MetaStream_JSON(int mode) : mConstructedMode(mode) {}

MetaStream_JSON::~MetaStream_JSON() {
    if (mMode == eMode_Write) Close();
}

JSONBuffer* MetaStream_JSON::Buffer() { return GetObjData<JSONBuffer>(kBufferName, true); }

const JSONBuffer* MetaStream_JSON::Buffer() const {
    return const_cast<MetaStream_JSON*>(this)->GetObjData<JSONBuffer>(kBufferName, false);
}

bool MetaStream_JSON::Open(const Ptr<DataStream>& stream, int mode, uint8_t) {
    Reset();
    mpTarget = nullptr;
    mRecords.clear();
    mRecordNames.clear();
    RemoveObjData<JSONBuffer>(kBufferName);
    if (mode == 0) mode = mConstructedMode;
    if (!stream || (mode != eMode_Read && mode != eMode_Write)) return false;
    JSONBuffer* buf = Buffer();
    if (!buf) return false;
    buf->mDocument = JsonValue();
    buf->mLevels.clear();

    if (mode == eMode_Write) {
        buf->mDocument = Container(JsonValue::eObject);
        buf->mDocument.Add(kVersionInfoKey, Container(JsonValue::eArray));
        buf->mLevels.push_back({&buf->mDocument.Add(kDataKey, Container(JsonValue::eObject))});
        mpTarget = stream;
        mMode = mode;
        return true;
    }

    // A document is read whole; one beyond a single transfer is refused.
    const uint64_t size = stream->GetSize();
    if (size > UINT32_MAX) return false;
    std::string text(size_t(size), '\0');
    if (size && !stream->ReadExact(0, text.data(), uint32_t(size))) return false;
    JsonValue doc;
    if (!plat::JsonParse(text.data(), text.size(), &doc)) return false;
    const JsonValue* data = doc.Find(kDataKey);
    if (!IsContainer(data)) return false;
    if (const JsonValue* versions = doc.Find(kVersionInfoKey)) {
        if (versions->mType != JsonValue::eArray) return false;
        for (const JsonValue& entry : versions->mItems) {
            const JsonValue* type = entry.Find("type");
            const JsonValue* crc = entry.Find("crc");
            if (!type || type->mType != JsonValue::eString || !crc || crc->mType != JsonValue::eInteger ||
                crc->mInteger < 0 || crc->mInteger > int64_t(UINT32_MAX))
                return false;
            SerializedVersionInfo info;
            info.mTypeSymbol = Symbol(std::string_view(type->mText));
            info.mVersionCrc = uint32_t(crc->mInteger);
            info.mbFilled = 1;
            mRecords.push_back(info);
        }
    }
    buf->mDocument = std::move(doc);
    buf->mLevels.push_back({const_cast<JsonValue*>(buf->mDocument.Find(kDataKey))});
    mMode = mode;
    return true;
}

bool MetaStream_JSON::Close() {
    if (mMode != eMode_Write) {
        Reset();
        return true;
    }
    JSONBuffer* buf = Buffer();
    bool ok = false;
    if (buf && buf->mDocument.mType == JsonValue::eObject && !buf->mDocument.mItems.empty()) {
        JsonValue& versions = buf->mDocument.mItems[0];
        for (size_t i = 0; i < mRecords.size(); ++i) {
            JsonValue entry = Container(JsonValue::eObject);
            entry.Add("type", Text(mRecordNames[i]));
            entry.Add("crc", Integer(mRecords[i].mVersionCrc));
            versions.Add("", std::move(entry));
        }
        std::string text;
        ok = plat::JsonWrite(buf->mDocument, &text) && mpTarget && text.size() <= UINT32_MAX;
        if (ok) {
            DataStreamIORequest request;
            request.mpBuffer = text.data();
            request.mSize = uint32_t(text.size());
            ok = mpTarget->Write(request) && request.mBytesDone == request.mSize;
        }
    }
    RemoveObjData<JSONBuffer>(kBufferName);
    mpTarget = nullptr;
    Reset();
    return ok;
}

JsonValue* MetaStream_JSON::AddUnnamed(JsonValue&& value) {
    JSONBuffer* buf = Buffer();
    if (mMode != eMode_Write || !buf || buf->mLevels.empty()) return nullptr;
    JSONBuffer::Level& level = buf->mLevels.back();
    if (!level.mpNode) return nullptr;
    if (level.mpNode->mType == JsonValue::eArray) return &level.mpNode->Add("", std::move(value));
    return &level.mpNode->Add("_" + std::to_string(level.mUnnamed++), std::move(value));
}

const JsonValue* MetaStream_JSON::NextUnnamed() {
    JSONBuffer* buf = Buffer();
    if (mMode != eMode_Read || !buf || buf->mLevels.empty()) return nullptr;
    JSONBuffer::Level& level = buf->mLevels.back();
    const JsonValue* node = level.mpNode;
    if (!node) return nullptr;
    if (node->mType == JsonValue::eArray)
        return level.mNextElement < node->mItems.size() ? &node->mItems[level.mNextElement++] : nullptr;
    return node->Find("_" + std::to_string(level.mUnnamed++));
}

void MetaStream_JSON::PushLevel(const char* name, bool anonymous) {
    JSONBuffer* buf = Buffer();
    if (!IsOpen() || !buf || buf->mLevels.empty()) return;
    JSONBuffer::Level& level = buf->mLevels.back();
    JsonValue* node = level.mpNode;
    JsonValue* child = nullptr;
    if (node && mMode == eMode_Write) {
        if (node->mType == JsonValue::eArray) child = &node->Add("", Container(JsonValue::eObject));
        else if (anonymous) child = AddUnnamed(Container(JsonValue::eObject));
        else child = &node->Add(name ? name : "", Container(JsonValue::eObject));
    } else if (node) {
        const JsonValue* found;
        if (node->mType == JsonValue::eArray || anonymous) found = NextUnnamed();
        else found = node->Find(name ? name : "");
        if (IsContainer(found)) child = const_cast<JsonValue*>(found);
    }
    buf->mLevels.push_back({child});
}

void MetaStream_JSON::BeginObject(const char* name) { PushLevel(name, false); }

void MetaStream_JSON::BeginObject(Symbol name) { PushLevel(name.AsString().c_str(), false); }

void MetaStream_JSON::EndObject(const char*) {
    JSONBuffer* buf = Buffer();
    if (buf && buf->mLevels.size() > 1) buf->mLevels.pop_back();
}

void* MetaStream_JSON::BeginAnonObject(void*) {
    PushLevel(nullptr, true);
    const JSONBuffer* buf = Buffer();
    return buf && IsOpen() ? reinterpret_cast<void*>(uintptr_t(buf->mLevels.size())) : nullptr;
}

void MetaStream_JSON::EndAnonObject(void* cookie) {
    JSONBuffer* buf = Buffer();
    // Closes the level the cookie opened, and any left open inside it.
    const size_t depth = size_t(reinterpret_cast<uintptr_t>(cookie));
    if (!buf || depth < 2 || depth > buf->mLevels.size()) return;
    buf->mLevels.resize(depth - 1);
}

void MetaStream_JSON::SetObjectAsArrayType() {
    JSONBuffer* buf = Buffer();
    if (mMode != eMode_Write || !buf || buf->mLevels.empty()) return;
    JsonValue* node = buf->mLevels.back().mpNode;
    if (node && node->mType == JsonValue::eObject && node->mItems.empty()) node->mType = JsonValue::eArray;
}

uint64_t MetaStream_JSON::GetBytesLeft() const {
    if (mMode == eMode_Write) return UINT64_MAX;
    const JSONBuffer* buf = Buffer();
    if (mMode != eMode_Read || !buf || buf->mLevels.empty() || !buf->mLevels.back().mpNode) return 0;
    const JSONBuffer::Level& level = buf->mLevels.back();
    const uint64_t n = level.mpNode->mItems.size();
    if (level.mpNode->mType == JsonValue::eArray) return n - level.mNextElement;
    return n;
}

uint64_t MetaStream_JSON::GetNextBytesLimit() const {
    if (mMode == eMode_Write) return UINT64_MAX;
    const JSONBuffer* buf = Buffer();
    if (mMode != eMode_Read || !buf || buf->mLevels.empty() || !buf->mLevels.back().mpNode) return 0;
    // The value NextUnnamed would give, without moving on.
    const JSONBuffer::Level& level = buf->mLevels.back();
    const JsonValue* node = level.mpNode;
    const JsonValue* next = nullptr;
    if (node->mType == JsonValue::eArray) {
        if (level.mNextElement < node->mItems.size()) next = &node->mItems[level.mNextElement];
    } else {
        next = node->Find("_" + std::to_string(level.mUnnamed));
    }
    if (!next || next->mType != JsonValue::eString) return 0;
    // Every 4 characters of base64 give 3 bytes at most.
    return (uint64_t(next->mText.size()) + 3) / 4 * 3;
}

uint64_t MetaStream_JSON::NextBytesLimitOf(const MetaStreamInterface& s) {
    const int type = s.GetStreamType();
    if (type == eStreamType_JSON) return static_cast<const MetaStream_JSON&>(s).GetNextBytesLimit();
    return type == eStreamType_Binary ? s.GetBytesLeft() : kBytesLeftUnknown;
}

bool MetaStream_JSON::WriteInteger(int64_t v) { return AddUnnamed(Integer(v)) != nullptr; }

bool MetaStream_JSON::ReadInteger(int64_t lo, int64_t hi, int64_t* out) {
    const JsonValue* j = NextUnnamed();
    if (!j || j->mType != JsonValue::eInteger || j->mInteger < lo || j->mInteger > hi) return false;
    *out = j->mInteger;
    return true;
}

bool MetaStream_JSON::Serialize1Byte(void* value) {
    if (!value) return false;
    uint8_t v;
    std::memcpy(&v, value, 1);
    if (mMode == eMode_Write) return WriteInteger(v);
    int64_t r;
    if (!ReadInteger(INT8_MIN, UINT8_MAX, &r)) return false;
    v = uint8_t(r);
    std::memcpy(value, &v, 1);
    return true;
}

bool MetaStream_JSON::Serialize2Bytes(void* value) {
    if (!value) return false;
    int16_t v;
    std::memcpy(&v, value, 2);
    if (mMode == eMode_Write) return WriteInteger(v);
    int64_t r;
    if (!ReadInteger(INT16_MIN, UINT16_MAX, &r)) return false;
    const uint16_t bits = uint16_t(r);
    std::memcpy(value, &bits, 2);
    return true;
}

bool MetaStream_JSON::Serialize4Bytes(void* value) {
    if (!value) return false;
    int32_t v;
    std::memcpy(&v, value, 4);
    if (mMode == eMode_Write) return WriteInteger(v);
    int64_t r;
    if (!ReadInteger(INT32_MIN, UINT32_MAX, &r)) return false;
    const uint32_t bits = uint32_t(r);
    std::memcpy(value, &bits, 4);
    return true;
}

bool MetaStream_JSON::Serialize8Bytes(void* value) { return value && (mMode == eMode_Write ? WriteBase64(value, 8) : ReadBase64(value, 8)); }

bool MetaStream_JSON::SerializeFloat(float* value) {
    if (!value) return false;
    if (mMode == eMode_Write) return AddUnnamed(Number(*value, 9)) != nullptr;
    double d;
    if (!ReadNumber(NextUnnamed(), &d)) return false;
    *value = float(d);
    return true;
}

bool MetaStream_JSON::SerializeDouble(double* value) {
    if (!value) return false;
    if (mMode == eMode_Write) return AddUnnamed(Number(*value, 17)) != nullptr;
    return ReadNumber(NextUnnamed(), value);
}

bool MetaStream_JSON::SerializeBool(bool* value) {
    if (!value) return false;
    if (mMode == eMode_Write) {
        JsonValue j;
        j.mType = JsonValue::eBool;
        j.mBool = *value;
        return AddUnnamed(std::move(j)) != nullptr;
    }
    const JsonValue* j = NextUnnamed();
    if (!j || j->mType != JsonValue::eBool) return false;
    *value = j->mBool;
    return true;
}

bool MetaStream_JSON::SerializeString(String* value) {
    if (!value) return false;
    if (mMode == eMode_Write) return AddUnnamed(Text(*value)) != nullptr;
    const JsonValue* j = NextUnnamed();
    if (!j || j->mType != JsonValue::eString) return false;
    value->assign(j->mText);
    return true;
}

bool MetaStream_JSON::SerializeSymbol(Symbol* value) {
    if (!value) return false;
    uint64_t crc = value->GetCRC();
    if (!Serialize8Bytes(&crc)) return false;
    value->SetCRC(crc);
    return true;
}

bool MetaStream_JSON::SerializeBytes(void* bytes, uint32_t count) {
    if (!bytes && count) return false;
    return mMode == eMode_Write ? WriteBase64(bytes, count) : ReadBase64(bytes, count);
}

bool MetaStream_JSON::WriteBase64(const void* bytes, size_t n) {
    size_t len = 0;
    char* text = Base64Encode(bytes, n, &len);
    if (!text) return false;
    bool ok = AddUnnamed(Text(std::string(text, len))) != nullptr;
    EngineHeap::Free(text);
    return ok;
}

bool MetaStream_JSON::ReadBase64(void* bytes, size_t n) {
    const JsonValue* j = NextUnnamed();
    if (!j || j->mType != JsonValue::eString) return false;
    size_t len = 0;
    uint8_t* decoded = Base64Decode(j->mText.data(), j->mText.size(), &len);
    if (!decoded) return false;
    const bool ok = len == n;
    if (ok && n) std::memcpy(bytes, decoded, n);
    EngineHeap::Free(decoded);
    return ok;
}

void MetaStream_JSON::AddVersionInfo(MetaClassDescription* desc) {
    if (mMode != eMode_Write || !desc || FindVersionInfo(desc->GetNameSymbol())) return;
    if (const SerializedVersionInfo* info = desc->GetSerializedVersionInfo()) {
        mRecords.push_back(*info);
        mRecordNames.push_back(desc->GetTypeName());
    }
}

const SerializedVersionInfo* MetaStream_JSON::FindVersionInfo(Symbol typeName) const {
    for (const SerializedVersionInfo& r : mRecords)
        if (r.mTypeSymbol == typeName) return &r;
    return nullptr;
}
