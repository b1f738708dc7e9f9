#pragma once
// A plain HTTP/1.1 server on 127.0.0.1 and an ephemeral port for the web tests; it never
// talks to another address. One connection at a time, one request per connection. Routes:
//   /echo            200, body: method, a line feed, each request header line, a line
//                    feed, then the request body
//   /status/N        status N with body "status N" (none for 204 and 304)
//   /redirect/N?to=U status N with "Location: U"
//   /hang            no answer until the client gives up (closes the connection)
//   /etag            "tagged" with ETag "v1" as the last header; 304 when If-None-Match is "v1"
//   /file/range      FileBytes(); "Range: bytes=N-" gives 206 with the bytes from N on
//   /file/whole      FileBytes() with 200, whatever range was asked
//   /file/wrong      as /file/range, but every byte inverted (a server sending wrong bytes)
//   /bulk            200 with the reply SetBulkReply gave ("" at first), with the header
//                    "X-QMG-itemKey" when its key is not empty, after its delay
//   /hex/H[?...]     the bytes H spells in hexadecimal (two digits each), with ranges as
//                    /file/range; a query "?etag=T" sends ETag "T"
// Every request is recorded.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackListener.h"

namespace test {

struct LoopbackHttpRequest {
    std::string method, target, body;
    std::vector<std::string> headerLines; // as sent, without line ends
};

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    int Port() const { return mListener.Port(); }
    std::string Url(const std::string& path) const;
    std::vector<LoopbackHttpRequest> Requests();
    // The 300 bytes the file routes serve.
    static std::string FileBytes();
    // What /bulk answers from now on.
    void SetBulkReply(const std::string& body, const std::string& itemKey, int delayMs = 0);

private:
    void Answer(int connection);

    std::mutex mLock;
    std::vector<LoopbackHttpRequest> mRequests;
    std::string mBulkBody, mBulkKey;
    int mBulkDelayMs = 0;
    LoopbackListener mListener; // last: its thread stops before the members above go
};

} // namespace test
