#include "Platform/SpeexDecoder.h"

#include <speex/speex.h>

#include <cstring>

namespace plat {

namespace {
static_assert(sizeof(SpeexBits) <= 64 && alignof(SpeexBits) <= 8, "the reader's storage holds libspeex's record");

SpeexBits* SpeexBitsOf(unsigned char* storage) { return reinterpret_cast<SpeexBits*>(storage); }

const ::SpeexMode* SpeexModeRecord(int mode) {
    if (mode < kSpeexNarrowband || mode > kSpeexUltraWideband) return nullptr;
    return speex_lib_get_mode(mode);
}
} // namespace

bool SpeexBitReader::Init() {
    Destroy();
    SpeexBits* bits = SpeexBitsOf(mStorage);
    std::memset(bits, 0, sizeof *bits);
    speex_bits_init(bits);
    mbReady = bits->chars != nullptr;
    return mbReady;
}

void SpeexBitReader::Destroy() {
    if (!mbReady) return;
    speex_bits_destroy(SpeexBitsOf(mStorage));
    mbReady = false;
}

bool SpeexBitReader::Load(const void* bytes, int size) {
    if (!mbReady || !bytes || size < 1) return false;
    speex_bits_read_from(SpeexBitsOf(mStorage), static_cast<const char*>(bytes), size);
    return true;
}

bool SpeexDecoder::Create(int mode) {
    Destroy();
    const ::SpeexMode* record = SpeexModeRecord(mode);
    if (!record) return false;
    mpState = speex_decoder_init(record);
    if (!mpState) return false;
    int frame = 0;
    if (speex_decoder_ctl(mpState, SPEEX_GET_FRAME_SIZE, &frame) != 0 || frame <= 0 || frame > kSpeexMaxFrameSamples) {
        Destroy();
        return false;
    }
    mFrameSize = frame;
    return true;
}

void SpeexDecoder::Destroy() {
    if (mpState) speex_decoder_destroy(mpState);
    mpState = nullptr;
    mFrameSize = 0;
}

bool SpeexDecoder::Control(int request, int* value) {
    if (!mpState || !value) return false;
    static_assert(kSpeexSetEnhancement == SPEEX_SET_ENH && kSpeexGetFrameSize == SPEEX_GET_FRAME_SIZE &&
                  kSpeexSetSamplingRate == SPEEX_SET_SAMPLING_RATE);
    if (request != kSpeexSetEnhancement && request != kSpeexGetFrameSize && request != kSpeexSetSamplingRate)
        return false;
    return speex_decoder_ctl(mpState, request, value) == 0;
}

bool SpeexDecoder::DecodeFrame(SpeexBitReader& bits, int16_t* out) {
    if (!out) return false;
    if (!mpState || !bits.IsReady()) {
        std::memset(out, 0, size_t(mFrameSize) * sizeof *out);
        return false;
    }
    static_assert(sizeof(spx_int16_t) == sizeof(int16_t));
    if (speex_decode_int(mpState, SpeexBitsOf(bits.mStorage), reinterpret_cast<spx_int16_t*>(out)) == 0) return true;
    std::memset(out, 0, size_t(mFrameSize) * sizeof *out);
    return false;
}

} // namespace plat
