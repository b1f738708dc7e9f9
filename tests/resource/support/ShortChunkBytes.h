#pragma once
// Stored forms whose compressed payload claims far more than its chunks can inflate to,
// for the reader tests of every layer and the fuzz harnesses' seeds. Header-only, written
// from the container layout (stream/ContainerFormat.h) with the engine's deflate.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/Compression.h"
#include "core/LittleEndian.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"

// The chunks a claiming container stores after its first: count chunks of length zero
// bytes each.
struct ShortChunkShape {
    uint32_t mCount;
    uint32_t mLength;
    uint64_t Claim() const { return uint64_t(mCount + 1) * 65536; }
};
// 7,000 one-byte chunks: about 63 KB claiming 458 MB.
inline constexpr ShortChunkShape kShortChunksOfOneByte{7000, 1};
// 870 chunks of 64 bytes, long enough to inflate to 64 KB but damaged: about 63 KB
// claiming 57 MB.
inline constexpr ShortChunkShape kShortChunksUndecodable{870, 64};

// A QMCZ container of W = 65,536 whose first chunk holds head (padded with zeros,
// deflated) and whose next shape.mCount chunks are shape.mLength zero bytes each (which
// never inflate).
inline std::vector<uint8_t> HandShortChunkContainer(const std::vector<uint8_t>& head, const ShortChunkShape& shape) {
    constexpr uint32_t kWindow = 65536;
    std::vector<uint8_t> decoded(kWindow, 0), first(kWindow);
    if (!head.empty()) std::memcpy(decoded.data(), head.data(), std::min<size_t>(head.size(), kWindow));
    size_t firstSize = kWindow - 1;
    if (!Compress(first.data(), &firstSize, decoded.data(), kWindow)) return {};
    first.resize(firstSize);
    const uint32_t chunks = shape.mCount + 1;
    ByteBuilder b;
    b.Chars("ZCMQ").U32(kWindow).U32(chunks);
    uint64_t offset = 8 * uint64_t(chunks) + 20;
    b.U64(offset);
    b.U64(offset += first.size());
    for (uint32_t i = 0; i < shape.mCount; ++i) b.U64(offset += shape.mLength);
    b.Bytes(first);
    std::vector<uint8_t> out = b.Get();
    out.resize(out.size() + size_t(shape.mCount) * shape.mLength, 0);
    return out;
}

// A stored form holding records (u32 count, then 12 bytes each) whose main section is
// container, marked compressed.
inline std::vector<uint8_t> ShortChunkStoredForm(const std::vector<uint8_t>& records, const std::vector<uint8_t>& container) {
    ByteBuilder b;
    b.Chars("5VSM").U32(uint32_t(container.size()) | MetaStream::kSectionCompressedBit).U32(0).U32(0);
    return b.Bytes(records).Bytes(container).Get();
}

// The uncompressed stored form of desc's object made by fill (a String of one byte 0x7F
// or two, as asked); empty when it does not write.
inline std::vector<uint8_t> ShortChunkWritten(MetaClassDescription* desc, const std::function<void(void*, const String&)>& fill,
                               const String& text) {
    void* object = desc->NewObject();
    fill(object, text);
    MetaStream s;
    const bool ok = s.OpenForWrite(Symbol("claim.test"), false) &&
                    Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
    desc->DeleteObject(object);
    std::vector<uint8_t> out = BytesOf(s.CloseToStream());
    return ok ? out : std::vector<uint8_t>();
}

// The stored form of desc's object holding one String, rewritten so that the String's
// length claims all the payload left: the main section is cut after that length, with
// the length and every block size around it raised to match, and stored in a container
// of shape's chunks. The two writes (a String of one byte and of two) show which words
// count the String. Empty when the object does not write or holds no such String.
inline std::vector<uint8_t> ShortChunkClaimingString(MetaClassDescription* desc,
                                      const std::function<void(void*, const String&)>& fill,
                                      const ShortChunkShape& shape = kShortChunksOfOneByte) {
    const std::vector<uint8_t> one = ShortChunkWritten(desc, fill, String("\x7F")), two = ShortChunkWritten(desc, fill, String("\x7F\x7F"));
    if (one.size() < 20 || two.size() != one.size() + 1) return {};
    const uint32_t records = ReadLE32(&one[16]);
    const size_t mainStart = 20 + 12 * size_t(records);
    std::vector<uint8_t> main(one.begin() + mainStart, one.begin() + mainStart + ReadLE32(&one[4]));
    const std::vector<uint8_t> mainTwo(two.begin() + mainStart, two.begin() + mainStart + ReadLE32(&two[4]));
    size_t length = 0;
    for (size_t i = 0; i + 5 <= main.size(); ++i)
        if (ReadLE32(&main[i]) == 1 && main[i + 4] == 0x7F && ReadLE32(&mainTwo[i]) == 2) length = i;
    if (length == 0) return {};
    const uint32_t extra = uint32_t(shape.Claim() - main.size() - 64);
    for (size_t i = 0; i <= length; ++i) {
        if (ReadLE32(&mainTwo[i]) != ReadLE32(&main[i]) + 1) continue;
        const uint32_t v = ReadLE32(&main[i]) + extra;
        std::memcpy(&main[i], &v, 4);
    }
    main.resize(length + 4);
    return ShortChunkStoredForm(std::vector<uint8_t>(one.begin() + 16, one.begin() + mainStart),
                                HandShortChunkContainer(main, shape));
}

