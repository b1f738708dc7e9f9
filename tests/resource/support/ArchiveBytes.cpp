#include "resource/support/ArchiveBytes.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "core/Symbol.h"

namespace {

constexpr size_t kPage = 65536;

struct Placed {
    size_t mFile;
    uint64_t mCrc;
    uint64_t mOffset;
    uint32_t mPage = 0, mPageOffset = 0, mNameOffset = 0;
};

} // namespace

ArchivePayloadMap MapArchivePayload(size_t fileCount, uint32_t nameTableSize) {
    ArchivePayloadMap map;
    map.mNameTable = 16 + 28 * uint64_t(fileCount);
    map.mDataArea = map.mNameTable + nameTableSize;
    return map;
}

Bytes BuildArchivePayload(const std::vector<ArchiveFileSpec>& files, const ArchiveLayout& layout) {
    std::vector<Placed> placed;
    uint64_t dataOffset = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        placed.push_back({i, Symbol(files[i].mName.c_str()).GetCRC(), dataOffset});
        dataOffset += files[i].mData.size();
    }

    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    if (!layout.mOldLayout) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placed[a].mCrc < placed[b].mCrc; });
    } else if (layout.mShuffleSeed) {
        std::shuffle(order.begin(), order.end(), std::mt19937(layout.mShuffleSeed));
    }

    Bytes names;
    if (layout.mOldLayout) {
        for (size_t i : order) {
            placed[i].mNameOffset = uint32_t(names.size());
            PutLE32(names, uint32_t(files[i].mName.size()));
            PutText(names, files[i].mName.c_str());
        }
    } else {
        size_t page = 0, at = 0;
        for (size_t i : order) {
            const size_t n = files[i].mName.size() + 1;
            if (at + n > kPage) {
                ++page;
                at = 0;
            }
            placed[i].mPage = uint32_t(page);
            placed[i].mPageOffset = uint32_t(at);
            names.resize(page * kPage + at + n, 0);
            std::copy(files[i].mName.begin(), files[i].mName.end(), names.begin() + page * kPage + at);
            at += n;
        }
        if (layout.mWholeLastPage && names.size() % kPage) names.resize((names.size() / kPage + 1) * kPage, 0);
    }

    Bytes out;
    PutText(out, layout.mOldLayout ? "2AMQ" : "3AMQ");
    PutLE32(out, layout.mVersion);
    PutLE32(out, layout.mNameTableSizeField.value_or(uint32_t(names.size())));
    PutLE32(out, layout.mCountField.value_or(uint32_t(files.size())));
    for (size_t i : order) {
        const Placed& p = placed[i];
        const ArchiveFileSpec& f = files[i];
        PutLE64(out, p.mCrc);
        PutLE64(out, p.mOffset);
        if (layout.mOldLayout) {
            PutLE32(out, p.mNameOffset);
            PutLE32(out, uint32_t(f.mData.size()));
            PutLE32(out, f.mPreloadSize);
        } else {
            PutLE32(out, uint32_t(f.mData.size()));
            PutLE32(out, f.mPreloadSize);
            PutLE16(out, uint16_t(p.mPage));
            PutLE16(out, uint16_t(p.mPageOffset));
        }
    }
    out.insert(out.end(), names.begin(), names.end());
    for (const ArchiveFileSpec& f : files) out.insert(out.end(), f.mData.begin(), f.mData.end());
    return out;
}
