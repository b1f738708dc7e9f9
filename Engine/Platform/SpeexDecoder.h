#pragma once
// The voice codec: a narrow layer over libspeex's decoder. A decoder is two objects the
// caller owns: a bit reader that holds one packet's bytes, and a decoder state made for
// one of the three modes. Only the decoder's enhancement, frame size and sampling rate
// are reachable, and a frame decodes to 16-bit samples. libspeex allocates for itself
// (it takes no memory hooks); these objects free what it made when destroyed.
#include <cstddef>
#include <cstdint>

namespace plat {

// Decoder modes.
enum SpeexModeId : int {
    kSpeexNarrowband = 0,    // 8 kHz, 160 samples a frame
    kSpeexWideband = 1,      // 16 kHz sub-band, 320 samples a frame
    kSpeexUltraWideband = 2, // 32 kHz sub-band, 640 samples a frame
};

// Control requests the layer passes on; any other request is refused.
enum SpeexRequest : int {
    kSpeexSetEnhancement = 0, // in: 1 on, 0 off
    kSpeexGetFrameSize = 3,   // out: samples a frame
    kSpeexSetSamplingRate = 24, // in: the rate in Hz
};

// The most samples one frame of any mode holds.
constexpr int kSpeexMaxFrameSamples = 640;

class SpeexBitReader {
public:
    SpeexBitReader() = default;
    ~SpeexBitReader() { Destroy(); }
    SpeexBitReader(const SpeexBitReader&) = delete;
    SpeexBitReader& operator=(const SpeexBitReader&) = delete;

    // Ready to take packets (a reader made before is destroyed first). False only when
    // libspeex has no memory.
    bool Init();
    void Destroy();
    bool IsReady() const { return mbReady; }
    // Replaces what the reader holds by size bytes; false when not ready, for a null
    // buffer or a size below 1.
    bool Load(const void* bytes, int size);

private:
    friend class SpeexDecoder;
    // Room for libspeex's reader record (checked where it is used).
    alignas(8) unsigned char mStorage[64] = {};
    bool mbReady = false;
};

class SpeexDecoder {
public:
    SpeexDecoder() = default;
    ~SpeexDecoder() { Destroy(); }
    SpeexDecoder(const SpeexDecoder&) = delete;
    SpeexDecoder& operator=(const SpeexDecoder&) = delete;

    // A decoder for mode (a decoder made before is destroyed first); false for a mode
    // other than the three above or when libspeex has no memory.
    bool Create(int mode);
    void Destroy();
    bool IsReady() const { return mpState != nullptr; }
    // One of the requests above on the decoder; false when not ready, for a null value or
    // for any other request.
    bool Control(int request, int* value);
    // Samples a frame of the mode made (0 when not ready).
    int GetFrameSize() const { return mFrameSize; }
    // Decodes the next frame of the reader's bits into GetFrameSize() samples at out. False
    // when not ready or libspeex refuses the bits (a corrupt or ended stream); out then
    // holds silence.
    bool DecodeFrame(SpeexBitReader& bits, int16_t* out);

private:
    void* mpState = nullptr;
    int mFrameSize = 0;
};

} // namespace plat
