#pragma once
// Layer-internal: a check of an Ogg Vorbis stream's header packets before libvorbis sees
// them: libvorbis accepts a codebook whose codeword lengths do not make a prefix code, fails
// to prepare it only when decoding starts, and on the next attempt decodes with the
// half-prepared table (a division by zero). Such streams are refused here.
#include "Platform/Audio/AudioByteSource.h"

namespace plat::audio {

// Reads the first logical stream's three header packets from `source` (at most 1 MB of
// pages) and checks them: the identification header's channels, rate and block sizes, and
// every codebook of the setup header (dimension at least 1, codeword lengths forming a
// complete prefix code, lengths and lookup tables inside the packet). kAudioOk, the source's read failure, kAudioUnsupportedFormat (another
// codec, more than two channels) or kAudioMalformedContent.
AudioResult CheckVorbisHeaders(ByteSource& source);

}  // namespace plat::audio
