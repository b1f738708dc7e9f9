#include "support/LoopbackHttpServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace test {

namespace {

void LoopbackSendAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

const char* LoopbackReason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer() : mListener([this](int connection) { Answer(connection); }) {}

LoopbackHttpServer::~LoopbackHttpServer() = default;

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(mListener.Port()) + path;
}

std::vector<LoopbackHttpRequest> LoopbackHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(mLock);
    return mRequests;
}

std::string LoopbackHttpServer::FileBytes() {
    std::string bytes(300, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    return bytes;
}

void LoopbackHttpServer::SetBulkReply(const std::string& body, const std::string& itemKey, int delayMs) {
    std::lock_guard<std::mutex> lock(mLock);
    mBulkBody = body;
    mBulkKey = itemKey;
    mBulkDelayMs = delayMs;
}

void LoopbackHttpServer::Answer(int connection) {
    std::string data;
    size_t headerEnd = std::string::npos;
    char buffer[4096];
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        data.append(buffer, size_t(n));
    }
    LoopbackHttpRequest request;
    std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    size_t contentLength = 0;
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (line.rfind("Content-Length:", 0) == 0)
            contentLength = std::strtoul(line.c_str() + 15, nullptr, 10);
        request.headerLines.push_back(line);
        at = next;
    }
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < contentLength) {
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.body.append(buffer, size_t(n));
    }
    {
        std::lock_guard<std::mutex> lock(mLock);
        mRequests.push_back(request);
    }
    const std::string& target = request.target;
    if (target == "/hang") {
        // Waits for the client to close (or the server to stop).
        pollfd fds[2] = {{connection, POLLIN, 0}, {mListener.StopFd(), POLLIN, 0}};
        while (::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN)) {
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        return;
    }
    int status = 200;
    std::string body, extra, last; // last: header lines after all others
    if (target == "/echo") {
        body = request.method + "\n";
        for (const std::string& line : request.headerLines)
            body += line + "\n";
        body += "\n" + request.body;
    } else if (target == "/file/range" || target == "/file/whole" || target == "/file/wrong") {
        body = FileBytes();
        if (target == "/file/wrong") {
            for (char& byte : body)
                byte = char(~byte);
        }
        for (const std::string& line : request.headerLines) {
            if (target != "/file/whole" && line.rfind("Range: bytes=", 0) == 0) {
                const size_t from = std::strtoul(line.c_str() + 13, nullptr, 10);
                status = 206;
                extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                        std::to_string(body.size()) + "\r\n";
                body = from < body.size() ? body.substr(from) : std::string();
            }
        }
    } else if (target == "/bulk") {
        int delay = 0;
        {
            std::lock_guard<std::mutex> lock(mLock);
            delay = mBulkDelayMs;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::lock_guard<std::mutex> lock(mLock);
        body = mBulkBody;
        if (!mBulkKey.empty())
            extra = "X-QMG-itemKey: " + mBulkKey + "\r\n";
    } else if (target.rfind("/hex/", 0) == 0) {
        // The bytes spelled in hexadecimal after the prefix; "Range: bytes=N-" gives 206.
        for (size_t at = 5; at + 1 < target.size() && target[at] != '?'; at += 2)
            body += char(std::strtoul(target.substr(at, 2).c_str(), nullptr, 16));
        const size_t tag = target.find("?etag=");
        if (tag != std::string::npos)
            last = "ETag: \"" + target.substr(tag + 6) + "\"\r\n";
        for (const std::string& line : request.headerLines) {
            if (line.rfind("Range: bytes=", 0) == 0) {
                const size_t from = std::strtoul(line.c_str() + 13, nullptr, 10);
                status = 206;
                extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
                        std::to_string(body.size()) + "\r\n";
                body = from < body.size() ? body.substr(from) : std::string();
            }
        }
    } else if (target == "/etag") {
        bool match = false;
        for (const std::string& line : request.headerLines)
            match = match || line == "If-None-Match: \"v1\"";
        status = match ? 304 : 200;
        body = match ? "" : "tagged";
        last = "ETag: \"v1\"\r\n";
    } else if (target.rfind("/status/", 0) == 0) {
        status = std::atoi(target.c_str() + 8);
        if (status != 204 && status != 304)
            body = "status " + std::to_string(status);
    } else if (target.rfind("/redirect/", 0) == 0) {
        status = std::atoi(target.c_str() + 10);
        size_t to = target.find("?to=");
        extra = "Location: " + (to == std::string::npos ? std::string("/echo") : target.substr(to + 4)) + "\r\n";
    } else {
        status = 404;
        body = "no route";
    }
    LoopbackSendAll(connection, "HTTP/1.1 " + std::to_string(status) + " " + LoopbackReason(status) + "\r\n" + extra +
                                    "Content-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n" + last + "\r\n" + body);
}

} // namespace test
