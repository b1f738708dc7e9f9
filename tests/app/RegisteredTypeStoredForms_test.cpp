// Every creatable type the start-up registration lists: made through its description, it
// writes a binary and a JSON form that read back into a new object writing the same bytes;
// every cut of the binary form fails cleanly; the lifecycle entries handle null addresses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim/SingleValue.h"
#include "app/TypeRegistration.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/StreamBytes.h"

namespace {

std::vector<uint8_t> RegisteredTypeWriteBinary(MetaClassDescription* d, void* obj) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("registered.bytes"), false)) return {};
    if (Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

bool RegisteredTypeReadBinary(MetaClassDescription* d, void* obj, const std::vector<uint8_t>& bytes) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

std::string RegisteredTypeWriteJson(MetaClassDescription* d, void* obj) {
    Ptr<DataStream> out = EmptyStream();
    {
        MetaStream_JSON s(MetaStream::eMode_Write);
        if (!s.Open(out, 0, 0)) return {};
        if (Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
        if (!s.Close()) return {};
    }
    return TextOf(out);
}

bool RegisteredTypeReadJson(MetaClassDescription* d, void* obj, const std::string& text) {
    MetaStream_JSON s(MetaStream::eMode_Read);
    if (!s.Open(StreamOf(text), 0, 0)) return false;
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
}

struct RegisteredTypeObject {
    MetaClassDescription* d;
    void* obj;
    explicit RegisteredTypeObject(MetaClassDescription* desc) : d(desc), obj(desc->NewObject()) {}
    ~RegisteredTypeObject() { d->DeleteObject(obj); }
};

class RegisteredTypeStoredForm : public ::testing::Test {
protected:
    void SetUp() override { RegisterMetaClassDescriptions(); }
};

TEST_F(RegisteredTypeStoredForm, NewObjectsWriteReadAndWriteTheSameBytes) {
    std::string withoutNew;
    for (const TypeRegistrationRow& row : GetTypeRegistrationRows()) {
        if (!row.mGetter) continue;
        MetaClassDescription* d = row.mGetter();
        SCOPED_TRACE(row.mName);
        RegisteredTypeObject first(d);
        if (!first.obj) {
            withoutNew += std::string(" ") + row.mName;
            continue;
        }
        const std::vector<uint8_t> bytes = RegisteredTypeWriteBinary(d, first.obj);
        EXPECT_FALSE(bytes.empty());
        RegisteredTypeObject second(d);
        if (!RegisteredTypeReadBinary(d, second.obj, bytes)) {
            ADD_FAILURE() << "a new value does not read back";
            continue;
        }
        EXPECT_EQ(RegisteredTypeWriteBinary(d, second.obj), bytes);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            RegisteredTypeObject partial(d);
            EXPECT_FALSE(RegisteredTypeReadBinary(d, partial.obj,
                                                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)))
                << "cut at " << cut << " of " << bytes.size();
        }

        const std::string text = RegisteredTypeWriteJson(d, first.obj);
        EXPECT_FALSE(text.empty());
        RegisteredTypeObject fromText(d);
        if (!RegisteredTypeReadJson(d, fromText.obj, text)) {
            ADD_FAILURE() << "the JSON form does not read back: " << text.substr(0, 300);
            continue;
        }
        EXPECT_EQ(RegisteredTypeWriteJson(d, fromText.obj), text);
        EXPECT_EQ(RegisteredTypeWriteBinary(d, fromText.obj), bytes);
    }
    std::printf("registered types without New:%s\n", withoutNew.c_str());
}

TEST_F(RegisteredTypeStoredForm, LifecycleEntriesPlaceCopyAndIgnoreNull) {
    for (const TypeRegistrationRow& row : GetTypeRegistrationRows()) {
        if (!row.mGetter) continue;
        MetaClassDescription* d = row.mGetter();
        SCOPED_TRACE(row.mName);
        d->DeleteObject(nullptr);
        d->ConstructObject(nullptr);
        d->DestroyObject(nullptr);
        d->CopyConstructObject(nullptr, nullptr);
        // Only a creatable type is placed (an abstract one's Construct makes nothing).
        if (!d->mLifecycle.mpNew || !d->mLifecycle.mpConstruct || !d->mLifecycle.mpDestroy) continue;
        const size_t align = d->mClassAlign < 16 ? 16 : d->mClassAlign;
        std::vector<unsigned char> space(2 * (d->mClassSize + align));
        auto place = [&](size_t i) {
            uintptr_t p = reinterpret_cast<uintptr_t>(space.data()) + i * (d->mClassSize + align);
            return reinterpret_cast<void*>((p + align - 1) / align * align);
        };
        d->ConstructObject(place(0));
        if (d->mLifecycle.mpCopyConstruct) {
            d->CopyConstructObject(place(1), place(0));
            EXPECT_EQ(RegisteredTypeWriteBinary(d, place(1)), RegisteredTypeWriteBinary(d, place(0)));
            d->DestroyObject(place(1));
        }
        d->DestroyObject(place(0));
    }
}

TEST_F(RegisteredTypeStoredForm, PackedSingleValuesMadeThroughTheirDescriptionsStartNeutral) {
    MetaClassDescription* q = MetaClassDescription::FindBySymbol(Symbol("SingleQuaternionValue"));
    MetaClassDescription* v = MetaClassDescription::FindBySymbol(Symbol("SingleVector3Value"));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(v, nullptr);
    RegisteredTypeObject rotation(q), offset(v);
    ASSERT_NE(rotation.obj, nullptr);
    ASSERT_NE(offset.obj, nullptr);
    const Quaternion& r = static_cast<SingleQuaternionValue*>(rotation.obj)->mValue;
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_EQ(r.w, 1.0f);
    const Vector3& t = static_cast<SingleVector3Value*>(offset.obj)->mValue;
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
}

} // namespace
