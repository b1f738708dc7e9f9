#include "Platform/HttpTransfer.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <mutex>

namespace plat {

namespace {

std::mutex gHttpGlobalLock;
int gHttpGlobalUsers = 0;

int HttpTransferProgress(void* context, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    auto* settings = static_cast<const HttpTransferSettings*>(context);
    if (settings->onProgress)
        settings->onProgress(settings->progressContext, int64_t(downloadTotal), int64_t(downloadNow));
    return settings->shouldAbort && settings->shouldAbort(settings->abortContext) ? 1 : 0;
}

// Runs after libcurl has filled the context's store with the system authorities, so the
// extra file adds to them rather than replacing them (as CURLOPT_CAINFO would).
CURLcode HttpTransferAddExtraCa(CURL*, void* sslContext, void* context) {
    auto* settings = static_cast<const HttpTransferSettings*>(context);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const bool loaded = store && X509_STORE_load_file(store, settings->extraCaFile.c_str()) == 1;
    ERR_clear_error();
    return loaded ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

size_t HttpTransferDiscard(const char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

HttpEasyHandle::HttpEasyHandle() : mHandle(curl_easy_init()) {}

HttpEasyHandle::~HttpEasyHandle() {
    if (mHandle)
        curl_easy_cleanup(static_cast<CURL*>(mHandle));
}

void HttpEasyHandle::Reset() {
    if (mHandle)
        curl_easy_reset(static_cast<CURL*>(mHandle));
}

void HttpGlobalAcquire() {
    std::lock_guard<std::mutex> lock(gHttpGlobalLock);
    if (gHttpGlobalUsers++ == 0)
        curl_global_init(CURL_GLOBAL_DEFAULT);
}

void HttpGlobalRelease() {
    std::lock_guard<std::mutex> lock(gHttpGlobalLock);
    if (gHttpGlobalUsers > 0 && --gHttpGlobalUsers == 0)
        curl_global_cleanup();
}

HttpTransferResult RunHttpTransfer(HttpEasyHandle& handle, const HttpTransferSettings& settings) {
    HttpTransferResult result;
    CURL* curl = static_cast<CURL*>(handle.Native());
    if (!curl) {
        result.code = CURLE_FAILED_INIT;
        return result;
    }
    curl_easy_setopt(curl, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    if (settings.lowSpeedLimit > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimit);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTime);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.baseCaFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.baseCaFile.c_str());
    if (!settings.extraCaFile.empty()) {
        // Neither a store shared through libcurl's cache nor a resumable session may carry
        // the extra authority's trust into a later transfer without it.
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &settings);
        if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, HttpTransferAddExtraCa) != CURLE_OK) {
            result.code = CURLE_NOT_BUILT_IN; // never run without the authority asked for
            return result;
        }
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!settings.body.empty() && settings.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(settings.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, settings.body.c_str());
    }
    if (settings.method == "POST")
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
    else if (settings.method == "PUT")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    else
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, settings.write ? settings.write : HttpTransferDiscard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, settings.writeContext);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, settings.header ? settings.header : HttpTransferDiscard);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, settings.headerContext);
    // Installed on every transfer so any can be stopped.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, HttpTransferProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &settings);
    if (settings.resumeFrom > 0)
        curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(settings.resumeFrom));
    curl_slist* lines = nullptr;
    for (const std::string& line : settings.headerLines) {
        // libcurl drops "Name:" with nothing after it; "Name;" sends it with an empty value.
        const size_t colon = line.find(':');
        const bool blank = colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos;
        lines = curl_slist_append(lines, blank ? (line.substr(0, colon) + ";").c_str() : line.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);

    result.code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.responseCode = status;
    char* location = nullptr;
    if (result.code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        result.redirectUrl = location;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(lines);
    return result;
}

} // namespace plat
