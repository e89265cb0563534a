/*
 * Makes a throwaway certificate authority and a server certificate signed by it, all in memory,
 * and returns them as PEM text. Each certificate is filled in first, then given its extensions and
 * signed last, because the signature covers everything before it. The authority's private key is
 * dropped on return, so no further certificate can be issued under it. If creating a key, adding
 * an extension or signing fails, the result is a default-constructed ArenaCertificates.
 */
#include "tests/standin/ArenaCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace standin {

namespace {

// One deleter for all three OpenSSL types; overload resolution picks the matching free function.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

bool isAddress(const std::string& name) { return name.find_first_not_of("0123456789.") == std::string::npos; }

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context lets values refer to the certificates: "hash" is computed from the subject's
    // public key, so makeCert must have set that key before.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed here on success and failure alike.
    X509_EXTENSION_free(ext);
    return ok;
}

// Returns an unsigned certificate; without an issuer it names itself as issuer. The key stays with
// the caller.
Owned<X509> makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, long serial) {
    Owned<X509> cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, which tolerates a peer whose clock runs slightly behind, until
    // seven days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

std::string pem(X509* cert) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data pointer refers to memory owned by the BIO, so the text is copied before the BIO is
    // freed.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string pem(EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase, so the key is written unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

ArenaCertificates makeArenaCertificates(const std::vector<std::string>& names) {
    Owned<EVP_PKEY> caKey(EVP_EC_gen("P-256"));
    Owned<EVP_PKEY> serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return {};

    Owned<X509> ca = makeCert(caKey.get(), "Arena stand-in CA", nullptr, 1);
    if (!ca || !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0)
        return {};

    std::string altNames;
    for (const std::string& n : names) {
        if (!altNames.empty()) altNames += ",";
        altNames += (isAddress(n) ? "IP:" : "DNS:") + n;
    }
    Owned<X509> server = makeCert(serverKey.get(), names.empty() ? "server" : names.front().c_str(), ca.get(), 2);
    if (!server || !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        (!altNames.empty() && !addExtension(server.get(), ca.get(), NID_subject_alt_name, altNames)) ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0)
        return {};

    ArenaCertificates out;
    out.caPem = pem(ca.get());
    // The server's own certificate has to come first, followed by its issuer, the order in which
    // TLS sends a chain.
    out.serverCertPem = pem(server.get()) + out.caPem;
    out.serverKeyPem = pem(serverKey.get());
    return out;
}

}  // namespace standin
