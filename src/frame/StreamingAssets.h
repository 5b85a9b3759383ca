#pragma once
// Text files shipped read-only with the program (the streaming assets), and
// the PEM reader that turns the event-bus certificate into an X.509 object.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/Task.h"

struct x509_st;

namespace Common::Util {

// A parsed X.509 certificate. Copies share the one OpenSSL object.
class X509Certificate {
public:
    // Parses DER bytes; throws std::runtime_error with OpenSSL's reason when they are no certificate.
    static X509Certificate FromDer(const std::vector<std::uint8_t>& der);

    const std::vector<std::uint8_t>& der() const { return der_; }
    // One-line subject, e.g. "O = tuvo, CN = tuvo event bus".
    std::string Subject() const;
    // The OpenSSL object, for building trust stores; owned by this certificate.
    x509_st* native() const { return x509_.get(); }

private:
    X509Certificate() = default;
    std::shared_ptr<x509_st> x509_;
    std::vector<std::uint8_t> der_;
};

// Standard Base64 (RFC 4648 alphabet, '=' padding, no whitespace); throws std::invalid_argument.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

class StreamingAssetsUtil {
public:
    // The text of the file at `filename` (a path, or a "file://" address, as
    // the caller built it from host::Paths::StreamingAssetsPath()). The file is
    // read on a worker thread; the task resumes on the main thread. On failure
    // one error line is logged and the result is empty.
    static host::Task<std::optional<std::string>> Load(std::string filename);
};

class PemToX509 {
public:
    // The certificate of the first PEM block of `pemText`. Throws
    // std::invalid_argument("pem file format error") when the text holds no
    // block or its BEGIN and END lines do not pair up; a body that is not
    // Base64 or not a certificate fails with the decoder's or parser's error.
    static X509Certificate ParsePem(std::string_view pemText);
};

} // namespace Common::Util
