#include "support/LoopbackTlsServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>

namespace test {

namespace {

// An authority's certificate when altNames is null, else a server's for those names.
X509* LoopbackTlsCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                             const char* altNames) {
    static std::atomic<long> serial{1};
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (!extension)
            std::abort();
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    };
    if (!altNames) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
        add(NID_subject_key_identifier, "hash");
    } else {
        add(NID_basic_constraints, "critical,CA:FALSE");
        add(NID_subject_alt_name, altNames);
        add(NID_ext_key_usage, "serverAuth");
        add(NID_authority_key_identifier, "keyid");
    }
    if (X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        std::abort();
    return certificate;
}

} // namespace

LoopbackTlsAuthority::LoopbackTlsAuthority(const std::string& name) {
    mKey = EVP_EC_gen("P-256");
    if (!mKey)
        std::abort();
    mCertificate = LoopbackTlsCertificate(name.c_str(), mKey, nullptr, nullptr, nullptr);
}

LoopbackTlsAuthority::~LoopbackTlsAuthority() {
    X509_free(mCertificate);
    EVP_PKEY_free(mKey);
}

bool LoopbackTlsAuthority::WritePem(const std::string& path) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = PEM_write_X509(file, mCertificate) == 1;
    return std::fclose(file) == 0 && written;
}

void LoopbackTlsAuthority::Issue(EVP_PKEY*& key, X509*& certificate, const std::string& altNames) const {
    key = EVP_EC_gen("P-256");
    if (!key)
        std::abort();
    certificate = LoopbackTlsCertificate("127.0.0.1", key, mCertificate, mKey, altNames.c_str());
}

LoopbackTlsServer::LoopbackTlsServer(const LoopbackTlsAuthority& authority, const std::string& altNames)
    : mContext(MakeLoopbackTlsContext(authority, altNames)),
      mListener(std::make_unique<LoopbackListener>([this](int connection) { Answer(connection); })) {}

void* LoopbackTlsServer::MakeLoopbackTlsContext(const LoopbackTlsAuthority& authority, const std::string& altNames) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    authority.Issue(key, certificate, altNames);
    if (!context || SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)
        std::abort();
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

LoopbackTlsServer::~LoopbackTlsServer() {
    mListener.reset(); // stops answering before the context goes
    SSL_CTX_free(static_cast<SSL_CTX*>(mContext));
}

std::string LoopbackTlsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(mListener->Port()) + path;
}

void LoopbackTlsServer::Answer(int connection) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(mContext));
    SSL_set_fd(ssl, connection);
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            head.append(buffer, size_t(n));
        }
        if (head.find("\r\n\r\n") != std::string::npos) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecure";
            if (SSL_write(ssl, answer.data(), int(answer.size())) > 0)
                ++mAnswered;
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ERR_clear_error();
}

} // namespace test
