#pragma once
// Receives a download into a named resource of a location, with the MD5 of every byte of
// the file in file order. An existing partial file can be resumed: its bytes are digested
// first and the transfer appends after them. A file never grows past kMaxFileBytes nor,
// when a size is expected, past twice that size; the write that would pass is refused
// (the transfer then ends with a write error), which still leaves room for a server that
// ignored the range and sent the whole file after the old bytes.
#include <cstddef>
#include <cstdint>

#include "core/MD5.h"
#include "core/Ptr.h"
#include "core/String.h"

class DataStream;
class ResourceConcreteLocation;

class HttpFileSink {
public:
    static constexpr uint64_t kMaxFileBytes = 0x7fffffffu;

    HttpFileSink(const Ptr<ResourceConcreteLocation>& location, const String& fileName, int64_t expectedSize);
    ~HttpFileSink(); // Finish, then the location is released
    HttpFileSink(const HttpFileSink&) = delete;
    HttpFileSink& operator=(const HttpFileSink&) = delete;

    // Opens the existing file for reading and writing and digests it; its size when the
    // whole file was read and is not empty, else 0 (with no stream and a fresh digest).
    uint64_t PrepareResume();
    // Back to an empty sink: offset 0, no stream, fresh digest; the file is created anew.
    void Restart();
    // Closes the stream and stores the digest text; a second call changes nothing.
    void Finish();

    // Write callback: the bytes taken; 0 when the file cannot be created or written or
    // would pass its limit.
    static size_t Write(const char* data, size_t size, size_t count, void* sink);

    bool mFailed = false;   // the output could not be created; not tried again
    bool mTooLarge = false; // a write was refused by the size limit
    uint64_t mOffset = 0;   // bytes of the file so far, and the next write's position
    String mDigest;         // after Finish: 32 lower-case hexadecimal digits

private:
    uint64_t Limit() const;

    Ptr<ResourceConcreteLocation> mLocation;
    String mFileName;
    int64_t mExpectedSize = 0;
    Ptr<DataStream> mStream;
    MD5Context mDigestState;
};
