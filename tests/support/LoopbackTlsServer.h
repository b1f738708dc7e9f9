#pragma once
// TLS for the web tests, made at test time: a certificate authority that writes its PEM
// certificate for a client to trust, and an HTTPS server on 127.0.0.1 and an ephemeral port
// whose certificate (for 127.0.0.1 and "localhost", or other names) that authority signs. Every request is
// answered "200 OK" with the body "secure"; a client refusing the certificate just leaves.
#include <atomic>
#include <memory>
#include <string>

#include "support/LoopbackListener.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace test {

class LoopbackTlsAuthority {
public:
    explicit LoopbackTlsAuthority(const std::string& name);
    ~LoopbackTlsAuthority();
    LoopbackTlsAuthority(const LoopbackTlsAuthority&) = delete;
    LoopbackTlsAuthority& operator=(const LoopbackTlsAuthority&) = delete;
    // Writes the authority's certificate as PEM to path; false when it cannot.
    bool WritePem(const std::string& path) const;
    // A new key and a certificate for the subject alternative names (OpenSSL's text form)
    // signed by this authority.
    void Issue(EVP_PKEY*& key, X509*& certificate, const std::string& altNames = kLoopbackNames) const;

    static constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

private:
    EVP_PKEY* mKey = nullptr;
    X509* mCertificate = nullptr;
};

class LoopbackTlsServer {
public:
    // altNames: the names its certificate is for (OpenSSL's text form).
    explicit LoopbackTlsServer(const LoopbackTlsAuthority& authority,
                               const std::string& altNames = LoopbackTlsAuthority::kLoopbackNames);
    ~LoopbackTlsServer();
    std::string Url(const std::string& path) const;
    int Answered() const { return mAnswered.load(); }

private:
    static void* MakeLoopbackTlsContext(const LoopbackTlsAuthority& authority, const std::string& altNames);
    void Answer(int connection);

    void* mContext = nullptr; // SSL_CTX
    std::atomic<int> mAnswered{0};
    std::unique_ptr<LoopbackListener> mListener; // reset first: stops answering before the context goes
};

} // namespace test
