// Request records, default headers, entity tags and the receive sinks, without a transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/HttpRequest.h"
#include "online/OnlineHost.h"

namespace {

// Feeds each line to a header sink as libcurl would; returns the sink's verdict per line.
std::vector<size_t> HttpRequestFeedLines(HttpHeaderSink& sink, const std::vector<std::string>& lines) {
    std::vector<size_t> taken;
    for (const std::string& line : lines)
        taken.push_back(HttpHeaderSink::OnHeaderLine(line.data(), 1, line.size(), &sink));
    return taken;
}

class HttpRequestRecordingHost : public OnlineHost {
public:
    String GetPlatformName() override { return "PC-Steam"; }
    String GetApplicationVersion() override { return "1.2.3"; }
    String GetMachineId() override { return "M-ID"; }
    String GetUserId() override { return "U-ID"; }
    String GetProjectName() override {
        ++mProjectReads;
        return "Quill Mark";
    }
    String GetExtraCaFile() override { return String(); }
    int mProjectReads = 0;
};

} // namespace

TEST(HttpHeaderLines, StatusLineSkippedAndClosingLineEndsUpOnTheLastHeader) {
    HttpHeaderMap headers;
    HttpHeaderSink sink(&headers);
    auto taken = HttpRequestFeedLines(sink, {"HTTP/1.1 200 OK\r\n", "ETag: \"abc\"\r\n", "\r\n"});
    EXPECT_EQ(taken, (std::vector<size_t>{17, 13, 2}));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers["ETag"], "\"abc\"\r\n");
    EXPECT_EQ(sink.mFirstLine, "HTTP/1.1 200 OK\r\n");
}

TEST(HttpHeaderLines, KeysValuesContinuationsAndRepeats) {
    HttpHeaderMap headers;
    HttpHeaderSink sink(&headers);
    HttpRequestFeedLines(sink, {"HTTP/1.1 200 OK\r\n", "NoColonHere\r\n", "Set-Cookie:   a=1\r\n",
                                "Set-Cookie: b=2\r\n", "X-Long: first\r\n", "\tsecond\r\n", "Empty:\r\n",
                                // a later status line (after a redirect) is an ordinary line
                                "HTTP/1.1 200 OK\r\n"});
    EXPECT_EQ(headers["NoColonHere\r\n"], "");
    EXPECT_EQ(headers["Set-Cookie"], "a=1b=2");
    EXPECT_EQ(headers["X-Long"], "first\tsecond\r\n");
    EXPECT_EQ(headers["Empty"], "");
    EXPECT_EQ(headers["HTTP/1.1 200 OK\r\n"], "");
    EXPECT_EQ(headers.size(), 5u);
}

TEST(HttpHeaderLines, HeaderTextPastTheLimitIsRefusedAndDropped) {
    HttpHeaderMap headers;
    HttpHeaderSink sink(&headers);
    HttpRequestFeedLines(sink, {"HTTP/1.1 200 OK\r\n", "A: 1\r\n"});
    ASSERT_EQ(headers.size(), 1u);
    // one 300 KiB line
    std::string huge = "X-Huge: " + std::string(300 << 10, 'h') + "\r\n";
    EXPECT_EQ(HttpHeaderSink::OnHeaderLine(huge.data(), 1, huge.size(), &sink), 0u);
    EXPECT_TRUE(headers.empty());
    // once refused, nothing more is taken
    EXPECT_EQ(HttpRequestFeedLines(sink, {"B: 2\r\n"}), std::vector<size_t>{0});
    EXPECT_TRUE(headers.empty());

    // an endless header of small lines stops at the limit too
    HttpHeaderMap endless;
    HttpHeaderSink many(&endless);
    std::string line = "X-Again: " + std::string(1000, 'x') + "\r\n";
    size_t accepted = 0;
    while (HttpHeaderSink::OnHeaderLine(line.data(), 1, line.size(), &many) != 0)
        ++accepted;
    EXPECT_LE(accepted * line.size(), HttpHeaderSink::kMaxBytes);
    EXPECT_GT(accepted * line.size(), HttpHeaderSink::kMaxBytes - line.size());
    EXPECT_TRUE(endless.empty());
    // a size times count that overflows is refused, not wrapped
    HttpHeaderSink overflow(&endless);
    EXPECT_EQ(HttpHeaderSink::OnHeaderLine("x", SIZE_MAX / 2, 3, &overflow), 0u);
}

TEST(HttpStringSinkLimits, BodyPastTheLimitIsRefusedAndDropped) {
    HttpStringSink sink;
    EXPECT_EQ(HttpStringSink::Write("abc", 1, 3, &sink), 3u);
    EXPECT_EQ(HttpStringSink::Write("de", 2, 1, &sink), 2u);
    EXPECT_EQ(sink.mBody, "abcde");
    EXPECT_EQ(sink.mBytesReceived, 5u);
    std::string chunk(1 << 20, 'z');
    size_t total = 5;
    while (HttpStringSink::Write(chunk.data(), 1, chunk.size(), &sink) != 0)
        total += chunk.size();
    EXPECT_LE(total, HttpStringSink::kMaxBytes);
    EXPECT_TRUE(sink.mRefused);
    EXPECT_TRUE(sink.mBody.empty());
    EXPECT_EQ(HttpStringSink::Write("a", 1, 1, &sink), 0u);
}

TEST(HttpEntityTag, QuotedValuesOnly) {
    struct Case {
        const char* raw; // null: no ETag header at all
        const char* tag;
    };
    const Case cases[] = {
        {"\"abc\"", "abc"},     {"  \"abc\"\r\n", "abc"}, {"abc", ""},  {"W/\"abc\"", ""},
        {"\"", ""},             {"\"\"", ""},            {nullptr, ""}, {"\t\"a b\" \r\n", "a b"},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        if (c.raw)
            response.mHeaders["ETag"] = c.raw;
        response.mHeaders["etag"] = "\"lower-case name is another header\"";
        EXPECT_EQ(response.GetETag(), c.tag) << (c.raw ? c.raw : "(none)");
    }
}

TEST(HttpDefaultHeaderMap, SevenDefaultsInByteOrderAndCallersValuesKept) {
    HttpRequestRecordingHost host;
    HttpDefaultHeaderValues values = HttpDefaultHeaderValues::FromHost(&host);
    EXPECT_EQ(host.mProjectReads, 1);

    HttpHeaderMap plain;
    HttpAddDefaultHeaders(plain, values);
    std::vector<std::pair<std::string, std::string>> sent(plain.begin(), plain.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Accept", "application/json"},     {"Content-Type", "application/json"},
        {"X-QMG-applicationVersion", "1.2.3"}, {"X-QMG-game", "quill mark"},
        {"X-QMG-machineId", "M-ID"},         {"X-QMG-machineUser", "U-ID"},
        {"X-QMG-platform", "pc-steam"},
    };
    EXPECT_EQ(sent, expected);

    HttpHeaderMap caller;
    caller["Accept"] = "text/plain";
    caller["accept"] = "text/html";
    caller["X-QMG-machineId"] = "";
    HttpAddDefaultHeaders(caller, values);
    EXPECT_EQ(caller.size(), 8u);
    EXPECT_EQ(caller["Accept"], "text/plain");
    EXPECT_EQ(caller["accept"], "text/html");
    EXPECT_EQ(caller["X-QMG-machineId"], "");
    EXPECT_EQ(caller["Content-Type"], "application/json");

    // without a host every identity value is empty, but the headers still go out
    HttpHeaderMap bare;
    HttpAddDefaultHeaders(bare, HttpDefaultHeaderValues::FromHost(nullptr));
    EXPECT_EQ(bare.size(), 7u);
    EXPECT_EQ(bare["X-QMG-platform"], "");
}

TEST(HttpRequestRecord, HeadersCopiedOnlyWithAUrlAndMethodNames) {
    HttpHeaderMap headers;
    headers["A"] = "1";
    EXPECT_EQ(HttpRequest("http://127.0.0.1/", 2, "b", 30, &headers).mHeaders.size(), 1u);
    EXPECT_TRUE(HttpRequest("", 2, "b", 30, &headers).mHeaders.empty());
    EXPECT_TRUE(HttpRequest("http://127.0.0.1/", 2, "b", 30, nullptr).mHeaders.empty());
    EXPECT_STREQ(HttpMethodName(0), "NONE");
    EXPECT_STREQ(HttpMethodName(3), "PUT");
    EXPECT_EQ(HttpMethodName(4), nullptr);
    EXPECT_EQ(HttpMethodName(-1), nullptr);
}
