#include "resource/support/ResourceTestTypes.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ByteStream.h"
#include "resource/ResourceMetaOperations.h"

namespace test {

int32_t Note::sLive = 0;
bool Note::sFailWrites = false;
uint64_t Note::sCostInUse = 0;
uint64_t Note::sSecondaryInUse = 0;
HandleObjectInfo* NestedNote::spRecord = nullptr;
bool NestedNote::sInnerAnswer = true;
bool NestedNote::sLoadingSeenInside = false;

Note::Note() { ++sLive; }
Note::Note(const Note& other) : mValue(other.mValue), mText(other.mText), mPayload(other.mPayload) { ++sLive; }
Note::~Note() {
    --sLive;
    sCostInUse -= mCost;
    sSecondaryInUse -= mSecondaryCost;
}

namespace {

int NoteAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    static_cast<Note*>(obj)->mpAttached = static_cast<HandleObjectInfo*>(arg);
    return eMetaOp_Succeed;
}
int NoteLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++static_cast<Note*>(obj)->mLocks;
    return eMetaOp_Succeed;
}
int NoteUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    --static_cast<Note*>(obj)->mLocks;
    return eMetaOp_Succeed;
}
int NoteSetName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    static_cast<Note*>(obj)->mSetName = *static_cast<String*>(arg);
    return eMetaOp_Succeed;
}

int NoteSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    int result = Meta::MetaOperation_Serialize(obj, desc, member, arg);
    if (Note::sFailWrites && static_cast<MetaStreamInterface*>(arg)->IsWrite()) return eMetaOp_Fail;
    return result;
}

int NestedLoad(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (NestedNote::spRecord) {
        NestedNote::sInnerAnswer = NestedNote::spRecord->Load();
        NestedNote::sLoadingSeenInside = NestedNote::spRecord->HasFlags(HandleObjectInfo::Loading);
    }
    return RunResourceRequest(obj, desc, member, arg);
}

} // namespace

void Note::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Note, mValue, 0);
    GE_META_MEMBER(d, Note, mText, 0);
    GE_META_MEMBER(d, Note, mPayload, 0);
    d.InstallOperation(MetaOperation_AttachToHandle, &NoteAttach);
    d.InstallOperation(MetaOperation_Lock, &NoteLock);
    d.InstallOperation(MetaOperation_Unlock, &NoteUnlock);
    d.InstallOperation(MetaOperation_SetObjectName, &NoteSetName);
    d.InstallOperation(MetaOperation_Serialize, &NoteSerialize);
}

void Picture::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, Picture, mWidth, 0); }

void NestedNote::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, NestedNote, mValue, 0);
    d.InstallOperation(MetaOperation_Load, &NestedLoad);
}

std::vector<uint8_t> StoredBytes(void* object, MetaClassDescription* desc) {
    MetaStream meta;
    Ptr<ByteStream> out = ByteStream::Create();
    meta.Open(out, MetaStreamInterface::eMode_Write, 0);
    Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &meta);
    meta.Close();
    return out->ToVector();
}

std::vector<uint8_t> NoteBytes(int32_t value, const char* text, int32_t payloadBytes) {
    Note note;
    note.mValue = value;
    note.mText = text;
    std::vector<uint8_t> fill(size_t(payloadBytes), 0x5a);
    note.mPayload.Resize(payloadBytes, fill.data());
    return StoredBytes(&note, GetMetaClassDescription<Note>());
}

uint32_t TestGauge::GetBytesInUse() {
    if (mDriftPerRead) mBase -= std::min(mBase, mDriftPerRead);
    return mBase + uint32_t(Note::sCostInUse);
}

} // namespace test
