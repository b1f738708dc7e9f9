#include "audio/VoiceData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Blowfish.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"

namespace {

// The id has no name of its own; the type answers it without doing anything.
constexpr int kVoiceDataOperation29 = 29;
// Packet data is written back in pieces of this size.
constexpr uint32_t kVoiceDataCopyPiece = 64 * 1024;

int VoiceDataSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return static_cast<VoiceData*>(obj)->Serialize(*static_cast<MetaStreamInterface*>(arg));
}

int VoiceDataAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    static_cast<VoiceData*>(obj)->mpHandleObjectInfo = static_cast<HandleObjectInfo*>(arg);
    return eMetaOp_Succeed;
}

int VoiceDataAnswerOne(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

} // namespace

VoiceData::VoiceData(const VoiceData& other)
    : mbEncrypted(other.mbEncrypted), mLength(other.mLength), mAllPacketsSize(other.mAllPacketsSize),
      mPacketSamples(other.mPacketSamples), mSampleRate(other.mSampleRate), mMode(other.mMode),
      mPacketPositions(other.mPacketPositions), mpPacketData(other.mpPacketData), mReadFrom(other.mReadFrom) {}

void VoiceData::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &VoiceDataSerialize);
    d.InstallOperation(MetaOperation_AttachToHandle, &VoiceDataAttach);
    d.InstallOperation(kVoiceDataOperation29, &VoiceDataAnswerOne);
    GE_META_MEMBER(d, VoiceData, mbEncrypted, 0);
    GE_META_MEMBER(d, VoiceData, mLength, 0);
    GE_META_MEMBER(d, VoiceData, mAllPacketsSize, 0);
    GE_META_MEMBER(d, VoiceData, mPacketSamples, 0);
    GE_META_MEMBER(d, VoiceData, mSampleRate, 0);
    GE_META_MEMBER(d, VoiceData, mMode, 0);
    GE_META_MEMBER(d, VoiceData, mPacketPositions, 0);
}

int VoiceData::Serialize(MetaStreamInterface& stream) {
    // A second read replaces what the first gave; the position array would append.
    if (stream.IsRead()) mPacketPositions = DArray<int32_t>();
    if (Meta::MetaOperation_Serialize(this, GetMetaClassDescription<VoiceData>(), nullptr, &stream) == eMetaOp_Fail)
        return eMetaOp_Fail;
    if (stream.IsRead()) {
        // A stream without sections (JSON) gives none: the voice then decodes as silence.
        mpPacketData = stream.ReadSubStream(stream.GetSectionSize());
        mReadFrom = stream.GetAddressSymbol();
        mReported = 0;
        return eMetaOp_Succeed;
    }
    // The packet bytes follow the members, so that what was read writes back whole; a
    // stream that cannot hold them fails rather than dropping the speech.
    const uint64_t size = mpPacketData ? mpPacketData->GetSize() : 0;
    if (size == 0) return eMetaOp_Succeed;
    std::string piece(size_t(std::min<uint64_t>(size, kVoiceDataCopyPiece)), '\0');
    for (uint64_t at = 0; at < size;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(size - at, piece.size()));
        if (!mpPacketData->ReadExact(at, piece.data(), n) || !stream.WriteData(piece.data(), n)) return eMetaOp_Fail;
        at += n;
    }
    return eMetaOp_Succeed;
}

bool VoiceData::CreateDecoder(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder) {
    if (mMode < plat::kSpeexNarrowband || mMode > plat::kSpeexUltraWideband) {
        ReportOnce(eReportedMode, ("has decoder mode " + std::to_string(mMode) + ", not 0, 1 or 2").c_str());
        DestroyDecoder(bits, decoder);
        return false;
    }
    if (!bits.Init() || !decoder.Create(mMode)) {
        DestroyDecoder(bits, decoder);
        return false;
    }
    int enhancement = 1;
    decoder.Control(plat::kSpeexSetEnhancement, &enhancement);
    int frame = 0;
    decoder.Control(plat::kSpeexGetFrameSize, &frame);
    mPacketSamples = frame;
    int rate = mSampleRate;
    decoder.Control(plat::kSpeexSetSamplingRate, &rate);
    return true;
}

void VoiceData::DestroyDecoder(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder) {
    bits.Destroy();
    decoder.Destroy();
}

bool VoiceData::PacketRange(int index, int64_t& offset, int64_t& size) {
    const int32_t count = GetPacketCount();
    if (index < 0 || index >= count) return false;
    const int64_t start = mPacketPositions[index];
    const int64_t end = index < count - 1 ? int64_t(mPacketPositions[index + 1]) : int64_t(mAllPacketsSize);
    // Ascending, inside the stated size and inside the bytes actually held.
    if (start < 0 || end <= start || end > mAllPacketsSize || uint64_t(end) > mpPacketData->GetSize()) return false;
    offset = start;
    size = end - start;
    return true;
}

int VoiceData::DecodePacket(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder, int index, int16_t* out) {
    // The stored count may be anything until set-up replaces it.
    if (!out || mPacketSamples <= 0 || mPacketSamples > INT32_MAX / 2) return 0;
    const int bytes = mPacketSamples * 2;
    if (!decoder.IsReady() || decoder.GetFrameSize() != mPacketSamples) {
        std::memset(out, 0, size_t(bytes));
        return bytes;
    }
    int64_t offset = 0;
    int64_t size = 0;
    if (!mpPacketData) {
        ReportOnce(eReportedNoData, "has no packet data; it decodes as silence");
    } else if (!PacketRange(index, offset, size)) {
        ReportOnce(eReportedLayout, ("has packet " + std::to_string(index) +
                                     " out of place in its packet data; such packets decode as silence")
                                        .c_str());
    } else {
        const bool decipher = mbEncrypted && index % kCipherPacketStride == 0 && size > int64_t(Blowfish::kBlockSize);
        if (decipher && !Blowfish::HasKey()) {
            ReportOnce(eReportedNoKey, "is enciphered and there is no cipher key; its enciphered packets decode as silence");
        } else {
            const int64_t rounded = (size + 7) & ~int64_t(7);
            alignas(8) uint8_t onStack[kStackPacketBytes];
            uint8_t* buffer = onStack;
            if (rounded > kStackPacketBytes) buffer = static_cast<uint8_t*>(EngineHeap::Alloc(size_t(rounded), 4));
            bool ok = buffer && mpPacketData->ReadExact(uint64_t(offset), buffer, uint32_t(size));
            // Whole blocks only; the tail is stored plain.
            if (ok && decipher) ok = Blowfish::DecryptBuffer(buffer, size_t(size - size % 8));
            if (ok) ok = bits.Load(buffer, int(size)) && decoder.DecodeFrame(bits, out);
            if (buffer != onStack) EngineHeap::Free(buffer);
            if (ok) return bytes;
        }
    }
    std::memset(out, 0, size_t(bytes));
    return bytes;
}

int VoiceData::DecodeAll(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder, int16_t* out, int outBytes) {
    if (!out || outBytes <= 0) return 0;
    auto* at = reinterpret_cast<uint8_t*>(out);
    uint8_t* const end = at + outBytes;
    if (decoder.IsReady() && mPacketSamples > 0) {
        const int64_t packetBytes = int64_t(mPacketSamples) * 2;
        for (int32_t i = 0; i < GetPacketCount() && end - at >= packetBytes; ++i) {
            DecodePacket(bits, decoder, i, reinterpret_cast<int16_t*>(at));
            at += packetBytes;
        }
    }
    std::memset(at, 0, size_t(end - at));
    return 0;
}

void VoiceData::Decode(int16_t* out, int outBytes) {
    plat::SpeexBitReader bits;
    plat::SpeexDecoder decoder;
    CreateDecoder(bits, decoder);
    DecodeAll(bits, decoder, out, outBytes);
    DestroyDecoder(bits, decoder);
}

String VoiceData::ReportName() const {
    Symbol name = mpHandleObjectInfo ? mpHandleObjectInfo->GetObjectName() : Symbol();
    if (name.IsEmpty()) name = mReadFrom;
    return name.IsEmpty() ? String("(unnamed)") : name.DisplayText();
}

void VoiceData::ReportOnce(uint32_t kind, const char* text) {
    if (mReported & kind) return;
    mReported |= kind;
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteLine(0, "Sound", std::string("Voice data ") + ReportName().c_str() + " " + text);
}
