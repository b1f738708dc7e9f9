// Header lines from a server: split at line feeds and fed to the header sink one by one as
// a transfer would, then the entity tag read; the kept text never passes the sink's limit.
#include <string>

#include "fuzz/FuzzHarness.h"
#include "online/HttpRequest.h"

GE_FUZZ_HARNESS(HttpHeaders, 4 << 20, 8) {
    HttpHeaderMap headers;
    HttpHeaderSink sink(&headers);
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0, taken = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        size_t n = end < size ? end - start + 1 : end - start;
        size_t got = HttpHeaderSink::OnHeaderLine(text + start, 1, n, &sink);
        FUZZ_CHECK(got == n || got == 0);
        if (got == 0 && n != 0)
            break;
        taken += got;
        start += n;
    }
    size_t kept = 0;
    for (const auto& [key, value] : headers)
        kept += key.size() + value.size();
    FUZZ_CHECK(taken <= HttpHeaderSink::kMaxBytes);
    FUZZ_CHECK(kept <= taken);
    HttpResponse response;
    response.mHeaders = headers;
    String tag = response.GetETag();
    FUZZ_CHECK(tag.size() <= kept);
}

GE_FUZZ_SEEDS(HttpHeaders) {
    std::string endless = "HTTP/1.1 200 OK\r\n";
    while (endless.size() < (400u << 10))
        endless += "X-Again: " + std::string(200, 'x') + "\r\n";
    return {fuzz::Bytes("HTTP/1.1 200 OK\r\nETag: \"abc\"\r\n\r\n"),
            fuzz::Bytes("HTTP/1.1 200 OK\r\nETag:   \"abc\"  \r\n"),
            fuzz::Bytes("HTTP/1.1 200 OK\r\nETag: W/\"abc\"\r\nETag: \"\r\n\r\n"),
            fuzz::Bytes("HTTP/1.1 200 OK\r\nNoColon\r\n\tcontinued\r\nA: 1\r\nA: 2\r\n\r\n"),
            fuzz::Bytes("HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\nHTTP/1.1 200 OK\r\nETag: \"\"\r\n\r\n"),
            fuzz::Bytes(endless),
            fuzz::Bytes("HTTP/1.1 200 OK\r\nX-Huge: " + std::string(300u << 10, 'h') + "\r\n\r\n")};
}
