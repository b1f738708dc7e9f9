#pragma once
// DataStreamAppendStream: parts read one after the other as one stream. No part is
// itself an append stream (appending one adds its parts). Read only: Write fails.
#include <vector>

#include "stream/DataStream.h"

class DataStreamAppendStream final : public DataStream {
public:
    explicit DataStreamAppendStream(const ResourceAddress& address) : DataStream(address) {}

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamAppendStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // Adds stream as the last part, or each of its parts when it is an append stream.
    // Null adds nothing. False when memory runs out.
    bool AddPart(const Ptr<DataStream>& stream);

    // Reads across the parts; a failed or short part read fails the read (mBytesDone
    // counts what arrived). Past the last part the read succeeds with fewer bytes.
    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    // Size: the sum of the parts. Lane 4; sub-lane: the first part's lane (its sub-lane
    // when it is lane 4 itself).
    void GetInfo(DataStreamInfo& info) override;
    // Each piece through its part's own Copy; a failed or short piece fails the copy.
    bool Copy(DataStreamCopyRequest& request) override;
    // A new append stream with this stream's address holding these parts, then other.
    void Append(Ptr<DataStream>& out, const Ptr<DataStream>& other) override;

    // Grows by max(10, capacity) when full.
    std::vector<Ptr<DataStream>> mStreams;

private:
    // The part holding offset and the offset within it; the last part takes whatever
    // lies beyond the others.
    int32_t Locate(uint64_t& offset);
    uint64_t PartSize(int32_t index);
};
