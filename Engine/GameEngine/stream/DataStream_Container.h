#pragma once
// A random-access stream over the decoded payload of a chunked container (QMCZ, QMCE),
// and the reader and writer of all three container forms (see ContainerFormat.h).
// Reads fetch only the chunks they touch; whole chunks decode straight into the
// caller's buffer, parts of chunks go through the reading thread's chunk cache
// (ContainerChunkCache.h), so reading the same bytes twice decodes their chunk once.
#include <cstdint>

#include "core/Ptr.h"
#include "stream/DataStream.h"
#include "stream/DataStreamWindow.h"

class DataStreamContainerImpl;

class DataStream_Container : public DataStream {
public:
    // Writes source as a container at offset destinationOffset of destination and
    // returns the bytes written. Neither flag: QMCN with the exact size. Otherwise
    // chunks of W decoded bytes (the last padded with zeros), each deflated when that
    // makes it smaller: QMCZ, or QMCE with encipher. A chunk whose source read fails
    // is stored empty (and the container is refused at open). Writes nothing and
    // returns 0 for a window of 0 or above 65,536, more than 0xFFFFF chunks, or encipher
    // without a key.
    static uint64_t WriteContainer(const Ptr<DataStream>& destination, const Ptr<DataStream>& source,
                                   uint64_t destinationOffset, uint32_t window, bool compress, bool encipher);

    // Opens the container at offset of source. QMCN: a window of the P payload bytes
    // (a null stream for P = 0); QMCZ/QMCE: a DataStream_Container of W * n bytes.
    // out is null for any other tag, a header or offset table that cannot be read
    // whole, a window of 0 or above 65,536, more than 0xFFFFF chunks, or an offset
    // table that fails IsValidContainerOffsetTable against the source's size.
    // *storedSize (optional) receives P for QMCN and offset[n] for the chunked forms.
    static void Open(Ptr<DataStream>& out, const Ptr<DataStream>& source, uint64_t offset,
                     uint64_t* storedSize = nullptr);

    // Estimated stored bytes behind a payload range of a container stream (each
    // chunk's share of its stored length); the size itself for other streams.
    static uint64_t EstimateStoredSize(const Ptr<DataStream>& stream, uint64_t offset, uint64_t size);
    // A chunked container stored smaller than W * n.
    static bool IsCompressed(const Ptr<DataStream>& stream);
    static bool IsEnciphered(const Ptr<DataStream>& stream);

    // Reads within the window; a read past the decoded end is cut. False when any chunk
    // could not be read or decoded; mBytesDone still counts the whole (cut) request.
    bool Read(DataStreamIORequest& request) override;
    // Container streams are read-only: writes nothing and fails.
    bool Write(DataStreamIORequest& request) override;
    // Lane 4 over the source's lane; size by the window rule over W * n.
    void GetInfo(DataStreamInfo& info) override;
    // A container stream on the same state, the windows composed.
    void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) override;

    ~DataStream_Container() override;
    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStream_Container"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

private:
    DataStream_Container(DataStreamContainerImpl* impl, const ResourceAddress& address,
                         const DataStreamWindow& window);

    DataStreamContainerImpl* const mpImpl; // a reference and a stream count
    const DataStreamWindow mWindow;        // onto the decoded payload; size 0 = to the end
};
