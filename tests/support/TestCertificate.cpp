/*
 * Builds a key and a certificate in memory with OpenSSL and returns both as PEM text. The
 * certificate is filled in first and signed last, because the signature covers its fields and
 * extensions. A failed check throws, and the owning handles then free what was made so far.
 */
#include "support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace tuvo::test {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The BIO keeps ownership of the bytes, so they are copied out by length while it is still alive.
std::string Drain(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(len));
}

} // namespace

TestIdentity MakeSelfSignedIdentity(const std::string& commonName, const std::vector<std::string>& dnsNames,
                                    const std::vector<std::string>& ipAddresses) {
    PKey key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");

    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // X.509 versions count from zero: 2 means v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Issuer equals subject, as a self-signed certificate requires.
    X509_set_issuer_name(cert.get(), name);

    std::string san;
    for (auto& d : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (auto& ip : ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    auto addExt = [&](int nid, const std::string& value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        Check(ext != nullptr, "extension");
        // X509_add_ext stores a copy, so this extension must still be freed here.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (!san.empty()) addExt(NID_subject_alt_name, san);
    // Marked as a CA so that clients can load this same certificate as their trust root.
    addExt(NID_basic_constraints, "critical,CA:TRUE");
    // X509_sign returns the signature's size, hence the test for above zero; the PEM writers below
    // return 1.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

    Bio certBio(BIO_new(BIO_s_mem()));
    Bio keyBio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(certBio.get(), cert.get()) == 1, "writing the certificate");
    Check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing the key");
    return {Drain(certBio.get()), Drain(keyBio.get())};
}

} // namespace tuvo::test
