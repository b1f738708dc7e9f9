#pragma once
// VoiceData: speech stored as Speex packets with a table of packet positions, and the
// decoding of those packets into 16-bit samples. The engine loads, stores and decodes it;
// nothing plays it (speech plays as sound data).
//
// Stored form: the members below in order (member by member), then the rest of the
// section as the packet data: mAllPacketsSize bytes in which packet i starts at
// mPacketPositions[i] and runs to the next packet's position, the last one to
// mAllPacketsSize. Writing stores the packet data back behind the members.
//
// Reflection: "VoiceData", no extension; operations Serialize (20), AttachToHandle (0)
// and 29 (answers 1). Stored data is outside input: every packet is checked against the
// positions and the bytes held before it is read (docs/voice-data.md).
#include <cstdint>

#include "Platform/SpeexDecoder.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/DArray.h"
#include "meta/MetaClass.h"
#include "stream/DataStream.h"

class HandleObjectInfo;
class MetaStreamInterface;

class VoiceData {
public:
    // A packet buffer up to this many bytes (after rounding to whole 8-byte blocks) lies on
    // the stack; a larger one comes from the engine heap.
    static constexpr int kStackPacketBytes = 248;
    // Enciphered packets: every kCipherPacketStride-th (0, 64, 128, ...), when longer than
    // one cipher block; only their whole blocks are enciphered.
    static constexpr int kCipherPacketStride = 64;

    VoiceData() = default;
    // The header and positions copied, the packet bytes shared (they are only read); the
    // copy belongs to no cache record and reports afresh.
    VoiceData(const VoiceData& other);
    VoiceData& operator=(const VoiceData&) = delete;

    bool mbEncrypted = false;
    float mLength = 0.0f;        // seconds; kept for users of the data, not read here
    int32_t mAllPacketsSize = 0; // bytes of packet data
    int32_t mPacketSamples = 0;  // samples a packet; the decoder's frame size after set-up
    int32_t mSampleRate = 0;     // handed to the decoder
    int32_t mMode = 0;           // plat::SpeexModeId: 0, 1 or 2
    DArray<int32_t> mPacketPositions; // byte offset of each packet, ascending

    // The cache record that holds this object (not owned; operation 0), and the packet data.
    HandleObjectInfo* mpHandleObjectInfo = nullptr;
    Ptr<DataStream> mpPacketData;

    int32_t GetPacketCount() const { return mPacketPositions.GetSize(); }

    // Decoder set-up: the bit reader, a decoder for mMode with enhancement on, mPacketSamples
    // from its frame size, mSampleRate handed to it. False (reported once) for a mode other
    // than 0, 1, 2 or when the codec has no memory; both objects are then destroyed.
    bool CreateDecoder(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder);
    // Destroys the bit reader, then the decoder.
    static void DestroyDecoder(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder);
    // Decodes packet index into mPacketSamples samples at out; answers mPacketSamples * 2
    // (0 when mPacketSamples is not positive or its bytes do not fit in an int). Silence
    // when the decoder is not set up for this voice's frame size, the index or the packet's
    // bytes are out of place, the packet cannot be read or deciphered, or the codec refuses it.
    int DecodePacket(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder, int index, int16_t* out);
    // Every packet in order while its samples fit in outBytes, then zeros to outBytes.
    // Answers 0.
    int DecodeAll(plat::SpeexBitReader& bits, plat::SpeexDecoder& decoder, int16_t* out, int outBytes);
    // CreateDecoder, DecodeAll, DestroyDecoder on a decoder of its own; silence throughout
    // when set-up fails.
    void Decode(int16_t* out, int outBytes);

    // Operation 20: the members, then (reading) the rest of the section becomes the packet
    // data, replacing what was held; (writing) the packet data follows the members.
    int Serialize(MetaStreamInterface& stream);

    GE_META_CLASS("VoiceData", 0);
    static constexpr const char* kMetaExtension = nullptr;

private:
    enum : uint32_t {
        eReportedNoData = 1,
        eReportedNoKey = 2,
        eReportedMode = 4,
        eReportedLayout = 8,
    };
    // Writes text about this voice data on "Sound" once per kind.
    void ReportOnce(uint32_t kind, const char* text);
    String ReportName() const;
    // Byte range of packet index within the packet data; false when it is out of place.
    bool PacketRange(int index, int64_t& offset, int64_t& size);

    Symbol mReadFrom; // the address of the stream it was read from, for reports
    uint32_t mReported = 0;
};
