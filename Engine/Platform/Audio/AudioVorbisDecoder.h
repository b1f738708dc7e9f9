#pragma once
// Layer-internal: Ogg Vorbis decoding through libvorbisfile over a ByteSource. The decoder
// record comes from the layer's memory; libvorbis' own tables do not.
#include <cstdint>

#include "Platform/Audio/AudioByteSource.h"

namespace plat::audio {

struct VorbisDecoder;

// An unopened decoder record; null when memory runs out.
VorbisDecoder* VorbisCreate();
// Opens the stream in `source` (which must outlive the decoder's use). Answers the source's
// read failure, kAudioUnsupportedFormat for an Ogg stream that is not Vorbis or has more than
// two channels or an unusable rate, kAudioMalformedContent for damaged headers.
AudioResult VorbisOpen(VorbisDecoder* decoder, ByteSource* source);
int VorbisChannels(const VorbisDecoder* decoder);
int VorbisRate(const VorbisDecoder* decoder);
// Frames the stream says it holds (0 when it cannot say); damaged streams may hold fewer.
uint64_t VorbisTotalFrames(VorbisDecoder* decoder);
// Up to `frames` frames as interleaved floats; fewer only at the end of the stream or at
// damage decoding cannot pass (a changed channel count counts as damage); holes are skipped.
uint32_t VorbisDecode(VorbisDecoder* decoder, float* out, uint32_t frames);
// To `frame`, sample-exact; false when the stream cannot get there.
bool VorbisSeek(VorbisDecoder* decoder, uint64_t frame);
// Closes the stream (the record stays, unopened). Safe on an unopened record.
void VorbisClose(VorbisDecoder* decoder);
// Closes and frees; null is ignored.
void VorbisDestroy(VorbisDecoder* decoder);

}  // namespace plat::audio
