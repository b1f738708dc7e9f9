#include "online/HttpRequest.h"

#include <string_view>

#include "online/HttpManager.h"
#include "online/OnlineHost.h"

const char* HttpMethodName(int method) {
    static const char* const kNames[] = {"NONE", "GET", "POST", "PUT"};
    return method >= 0 && method < 4 ? kNames[method] : nullptr;
}

String HttpResponse::GetETag() const {
    auto it = mHeaders.find(String("ETag"));
    if (it == mHeaders.end())
        return String();
    String value = it->second;
    value.Trim();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return String(value.substr(1, value.size() - 2));
    return String();
}

HttpRequest::HttpRequest(const String& url, int method, const String& body, int timeout, const HttpHeaderMap* headers)
    : mUrl(url), mMethod(method), mBody(body), mTimeout(timeout) {
    if (!url.empty() && headers)
        mHeaders = *headers;
    HttpNoteRequestMade();
}

HttpDefaultHeaderValues HttpDefaultHeaderValues::FromHost(OnlineHost* host) {
    HttpDefaultHeaderValues values = FromPlatform(host);
    if (host) {
        values.mGame = host->GetProjectName();
        values.mGame.ToLower();
    }
    return values;
}

HttpDefaultHeaderValues HttpDefaultHeaderValues::FromPlatform(OnlineHost* host) {
    HttpDefaultHeaderValues values;
    if (!host)
        return values;
    values.mPlatform = host->GetPlatformName();
    values.mPlatform.ToLower();
    values.mApplicationVersion = host->GetApplicationVersion();
    values.mMachineId = host->GetMachineId();
    values.mMachineUser = host->GetUserId();
    return values;
}

void HttpAddDefaultHeaders(HttpHeaderMap& headers, const HttpDefaultHeaderValues& values) {
    const std::pair<const char*, const String*> defaults[] = {
        {"X-QMG-game", &values.mGame},
        {"X-QMG-platform", &values.mPlatform},
        {"X-QMG-applicationVersion", &values.mApplicationVersion},
        {"X-QMG-machineId", &values.mMachineId},
        {"X-QMG-machineUser", &values.mMachineUser},
    };
    for (const auto& [name, value] : defaults)
        headers.emplace(String(name), *value); // emplace keeps a caller's value
    headers.emplace(String("Content-Type"), String("application/json"));
    headers.emplace(String("Accept"), String("application/json"));
}

bool HttpHeaderIsSafe(const String& name, const String& value) {
    static constexpr std::string_view kLineBreaks("\r\n\0", 3);
    return name.find_first_of(kLineBreaks) == String::npos && value.find_first_of(kLineBreaks) == String::npos;
}

namespace {

// size * count, or SIZE_MAX when it overflows (a refusal follows).
size_t HttpSinkBytes(size_t size, size_t count) {
    size_t n = 0;
    return __builtin_mul_overflow(size, count, &n) ? SIZE_MAX : n;
}

bool HttpIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

size_t HttpStringSink::Write(const char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<HttpStringSink*>(context);
    size_t n = HttpSinkBytes(size, count);
    if (sink->mRefused || n > kMaxBytes - sink->mBody.size()) {
        sink->mRefused = true;
        String().swap(sink->mBody);
        return 0;
    }
    sink->mBody.append(data, n);
    sink->mBytesReceived += n;
    return n;
}

size_t HttpHeaderSink::OnHeaderLine(const char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<HttpHeaderSink*>(context);
    size_t n = HttpSinkBytes(size, count);
    if (sink->mRefused || n > kMaxBytes - sink->mTextBytes) {
        if (!sink->mRefused && sink->mHeaders)
            sink->mHeaders->clear();
        sink->mRefused = true;
        return 0;
    }
    sink->mTextBytes += n;
    if (n == 0)
        return 0;
    if (sink->mFirstLine.empty()) {
        sink->mFirstLine.assign(data, n);
        return n;
    }
    std::string_view line(data, n), value;
    if (!HttpIsBlank(line.front())) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            sink->mKey = String(line);
        } else {
            sink->mKey = String(line.substr(0, colon));
            value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
        }
        if (value.size() >= 2 && value.substr(value.size() - 2) == "\r\n")
            value.remove_suffix(2);
    } else {
        value = line;
    }
    if (!sink->mKey.empty() && sink->mHeaders)
        (*sink->mHeaders)[sink->mKey].append(value);
    return n;
}
