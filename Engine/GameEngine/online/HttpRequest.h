#pragma once
// Web request and response records, the default request headers, the entity tag of a
// response and the receive sinks of a transfer. The sinks bound what a server can make us
// keep: a string body above HttpStringSink::kMaxBytes or header text above
// HttpHeaderSink::kMaxBytes is refused (the transfer then ends with a write error) and
// what was kept is dropped.
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "meta/Map.h"

class OnlineHost;

using HttpHeaderMap = Map<String, String>;

// Method numbers stored in a request: 0 and any unknown value go out as a GET, 3 sends the
// body like a POST under the name "PUT".
enum HttpMethod : int { eHttpMethod_None = 0, eHttpMethod_Get = 1, eHttpMethod_Post = 2, eHttpMethod_Put = 3 };
// "NONE", "GET", "POST", "PUT"; null for any other value.
const char* HttpMethodName(int method);

struct HttpResponse {
    String mBody;  // the body of a string transfer, or the file digest of a download
    String mError; // empty on success
    int mResponseCode = 0;
    HttpHeaderMap mHeaders;

    // The entity tag: the "ETag" header trimmed, without its double quotes; empty when
    // absent, unquoted, weak (W/"...") or shorter than two quotes.
    String GetETag() const;
};

struct HttpRequest {
    String mUrl;
    int mMethod = eHttpMethod_None;
    String mBody;
    HttpHeaderMap mHeaders;
    int mTimeout = 0; // seconds for the whole transfer; 0 means the longest we allow
    HttpResponse mResponse;

    HttpRequest() = default;
    // headers are copied only when url is not empty. Made on the main thread, the request
    // refreshes the manager's copy of the preferences (HttpNoteRequestMade).
    HttpRequest(const String& url, int method, const String& body, int timeout, const HttpHeaderMap* headers);
};

// The values of the default headers, read once on the main thread so a worker never
// touches the preferences or the platform object itself.
struct HttpDefaultHeaderValues {
    String mGame;               // "Project Name", lower-cased
    String mPlatform;           // platform name, lower-cased
    String mApplicationVersion;
    String mMachineId;
    String mMachineUser;

    // Reads every value from host (main thread); all empty without a host.
    static HttpDefaultHeaderValues FromHost(OnlineHost* host);
    // Only the platform values, which any thread may read; mGame stays empty.
    static HttpDefaultHeaderValues FromPlatform(OnlineHost* host);
};

// Adds each of the seven default headers whose exact name is not a key yet; a caller's
// value stays. The map sends them in ascending byte order of their names.
void HttpAddDefaultHeaders(HttpHeaderMap& headers, const HttpDefaultHeaderValues& values);

// A CR, LF or NUL in a header's name or value would end its line early and let the rest
// become headers of the sender's choosing: such a header is never sent.
bool HttpHeaderIsSafe(const String& name, const String& value);

// Receives a string body.
struct HttpStringSink {
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    String mBody;
    uint64_t mBytesReceived = 0;
    bool mRefused = false;

    // Write callback: returns the bytes taken, 0 once the body would pass kMaxBytes.
    static size_t Write(const char* data, size_t size, size_t count, void* sink);
};

// Receives header lines (each with its line end) into a header map. The first line (the
// status line) is skipped; a line starting with white space continues the current key's
// value, which is why the empty closing line appends CR LF to the last header. A repeated
// header runs its values together.
struct HttpHeaderSink {
    static constexpr size_t kMaxBytes = size_t(256) << 10;
    HttpHeaderMap* mHeaders = nullptr;
    String mFirstLine;
    String mKey;
    size_t mTextBytes = 0;
    bool mRefused = false;

    explicit HttpHeaderSink(HttpHeaderMap* headers) : mHeaders(headers) {}
    // Header callback: returns the bytes taken, 0 once the header text would pass
    // kMaxBytes (the headers received are then dropped).
    static size_t OnHeaderLine(const char* data, size_t size, size_t count, void* sink);
};
