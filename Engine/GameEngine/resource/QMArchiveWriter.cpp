#include "resource/QMArchiveWriter.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "core/Symbol.h"
#include "stream/DataStreamAppendStream.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStream_Container.h"

namespace {

constexpr size_t kQMArchiveNamePage = 65536;

struct QMArchivePlaced {
    uint64_t mCrc;
    uint64_t mOffset;
    uint32_t mPage = 0, mPageOffset = 0, mNameOffset = 0;
};

void QMArchivePut(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void QMArchivePutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Header, entry table and name table: everything before the data area, whose files lie
// in the order given.
std::vector<uint8_t> QMArchiveIndex(const std::vector<QMArchiveFileEntry>& files, const QMArchiveLayout& layout) {
    std::vector<QMArchivePlaced> placed;
    placed.reserve(files.size());
    uint64_t dataOffset = 0;
    for (const QMArchiveFileEntry& f : files) {
        // The value only: the process's name table learns names from what it reads.
        placed.push_back({CRC64_ComputeLowerCase(0, f.mName.data(), f.mName.size()), dataOffset});
        dataOffset += f.mSize;
    }

    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), 0);
    if (!layout.mOldLayout) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return placed[a].mCrc < placed[b].mCrc; });
    } else if (layout.mShuffleSeed) {
        std::shuffle(order.begin(), order.end(), std::mt19937(layout.mShuffleSeed));
    }

    std::vector<uint8_t> names;
    if (layout.mOldLayout) {
        for (size_t i : order) {
            placed[i].mNameOffset = uint32_t(names.size());
            QMArchivePut(names, files[i].mName.size(), 4);
            QMArchivePutText(names, files[i].mName);
        }
    } else {
        size_t page = 0, at = 0;
        for (size_t i : order) {
            const size_t n = files[i].mName.size() + 1;
            if (at + n > kQMArchiveNamePage) {
                ++page;
                at = 0;
            }
            placed[i].mPage = uint32_t(page);
            placed[i].mPageOffset = uint32_t(at);
            names.resize(page * kQMArchiveNamePage + at + n, 0);
            std::copy(files[i].mName.begin(), files[i].mName.end(), names.begin() + page * kQMArchiveNamePage + at);
            at += n;
        }
        if (layout.mWholeLastPage && names.size() % kQMArchiveNamePage)
            names.resize((names.size() / kQMArchiveNamePage + 1) * kQMArchiveNamePage, 0);
    }

    std::vector<uint8_t> out;
    out.reserve(16 + 28 * files.size() + names.size());
    QMArchivePutText(out, layout.mOldLayout ? "2AMQ" : "3AMQ");
    QMArchivePut(out, layout.mVersion, 4);
    QMArchivePut(out, layout.mNameTableSizeField.value_or(uint32_t(names.size())), 4);
    QMArchivePut(out, layout.mCountField.value_or(uint32_t(files.size())), 4);
    for (size_t i : order) {
        const QMArchivePlaced& p = placed[i];
        const QMArchiveFileEntry& f = files[i];
        QMArchivePut(out, p.mCrc, 8);
        QMArchivePut(out, p.mOffset, 8);
        if (layout.mOldLayout) {
            QMArchivePut(out, p.mNameOffset, 4);
            QMArchivePut(out, f.mSize, 4);
            QMArchivePut(out, f.mPreloadSize, 4);
        } else {
            QMArchivePut(out, f.mSize, 4);
            QMArchivePut(out, f.mPreloadSize, 4);
            QMArchivePut(out, p.mPage, 2);
            QMArchivePut(out, p.mPageOffset, 2);
        }
    }
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

bool QMArchiveAppend(const Ptr<DataStream>& stream, uint64_t& at, const std::vector<uint8_t>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        DataStreamIORequest request;
        request.mpBuffer = const_cast<uint8_t*>(bytes.data() + done);
        request.mOffset = at;
        request.mSize = uint32_t(std::min<size_t>(bytes.size() - done, size_t(1) << 26));
        if (!stream->Write(request) || request.mBytesDone != request.mSize) return false;
        done += request.mSize;
        at += request.mSize;
    }
    return true;
}

} // namespace

QMArchivePayloadMap MapQMArchivePayload(size_t fileCount, uint32_t nameTableSize) {
    QMArchivePayloadMap map;
    map.mNameTable = 16 + 28 * uint64_t(fileCount);
    map.mDataArea = map.mNameTable + nameTableSize;
    return map;
}

std::vector<uint8_t> BuildQMArchivePayload(const std::vector<QMArchiveFile>& files, const QMArchiveLayout& layout) {
    std::vector<QMArchiveFileEntry> entries;
    entries.reserve(files.size());
    for (const QMArchiveFile& f : files) entries.push_back({f.mName, f.mData.size(), f.mPreloadSize});
    std::vector<uint8_t> out = QMArchiveIndex(entries, layout);
    for (const QMArchiveFile& f : files) out.insert(out.end(), f.mData.begin(), f.mData.end());
    return out;
}

QMArchiveBuilder::QMArchiveBuilder() : mpData(DataStreamMemory::CreateForName(Symbol("archive data"))) {}

bool QMArchiveBuilder::Add(const std::string& name, const std::vector<uint8_t>& data, uint32_t preloadSize) {
    if (!mpData || data.size() > UINT32_MAX) return false;
    if (!QMArchiveAppend(mpData, mDataSize, data)) return false;
    mFiles.push_back({name, data.size(), preloadSize});
    mNameBytes += name.size() + 1;
    return true;
}

uint64_t QMArchiveBuilder::Write(const Ptr<DataStream>& destination) {
    // A page index is 16 bits; names never straddle pages, so leave room for the waste.
    if (!destination || !mpData || mNameBytes / (kQMArchiveNamePage / 2) >= 65536) return 0;
    Ptr<DataStream> index = DataStreamMemory::CreateForName(Symbol("archive index"));
    uint64_t at = 0;
    if (!index || !QMArchiveAppend(index, at, QMArchiveIndex(mFiles, QMArchiveLayout()))) return 0;
    Ptr<DataStream> payload(new DataStreamAppendStream(index->mResourceAddress));
    auto* parts = static_cast<DataStreamAppendStream*>(payload.get());
    if (!parts->AddPart(index) || !parts->AddPart(mpData)) return 0;
    return DataStream_Container::WriteContainer(destination, payload, 0, 65536, true, false);
}
