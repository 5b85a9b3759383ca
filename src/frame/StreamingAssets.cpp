/*
 * Reads whole text files on a worker thread and turns PEM text into a certificate object. A file
 * that cannot be read comes back as an empty optional with a log line, while malformed PEM, Base64
 * or DER throws. Parsing runs in stages: the BEGIN and END markers are located, the text between
 * the first pair is stripped of whitespace, decoded to bytes, and handed to OpenSSL. The resulting
 * certificate keeps both the parsed object and the bytes it came from.
 */
#include "frame/StreamingAssets.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/Log.h"

namespace Common::Util {
namespace {

std::string OpenSslError() {
    // Takes the oldest queued error, then clears the rest so that a later failure does not report
    // a stale reason.
    unsigned long code = ERR_get_error();
    if (code == 0) return "unknown error";
    std::array<char, 256> buf{};
    ERR_error_string_n(code, buf.data(), buf.size());
    ERR_clear_error();
    return buf.data();
}

// Gives 0 to 63, or -1 for a character outside the alphabet. '=' also gives -1, so the decoder has
// to handle padding before calling this.
int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Failure is an unset text with the reason in error. An empty file is a success: text is set and
// has length 0.
struct FileResult {
    std::optional<std::string> text;
    std::string error;
};

FileResult ReadWhole(const std::string& filename) {
    std::string path = filename;
    constexpr std::string_view kFileScheme = "file://";
    if (path.rfind(kFileScheme, 0) == 0) path.erase(0, kFileScheme.size());
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, "cannot open the file"};
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return {std::nullopt, "read error"};
    return {out.str(), {}};
}

} // namespace

X509Certificate X509Certificate::FromDer(const std::vector<std::uint8_t>& der) {
    // d2i_X509 advances the pointer it is given, so it gets a local copy.
    const unsigned char* p = der.data();
    X509* raw = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!raw) throw std::runtime_error("certificate error: " + OpenSslError());
    X509Certificate cert;
    // The new object belongs to the caller; the shared pointer frees it with X509_free when the
    // last copy of the certificate goes.
    cert.x509_.reset(raw, X509_free);
    cert.der_ = der;
    return cert;
}

std::string X509Certificate::Subject() const {
    if (!x509_) return {};
    // The name is internal to the certificate and must not be freed here.
    X509_NAME* name = X509_get_subject_name(x509_.get());
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_ONELINE);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO and has no terminating zero, so it is copied by length before
    // BIO_free.
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    // Empty text passes this check and decodes to no bytes.
    if (text.size() % 4 != 0) throw std::invalid_argument("invalid base64: length is not a multiple of 4");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            // Padding counts only in the last two places of the final group. Elsewhere '=' falls
            // through and is rejected, so "A===" fails at its second character.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Rejects a group such as "TQ=A", where a digit follows the padding.
            if (pad > 0) throw std::invalid_argument("invalid base64: data after padding");
            v[k] = Base64Value(c);
            if (v[k] < 0) throw std::invalid_argument("invalid base64: unexpected character");
        }
        // Four 6-bit values make 24 bits, or three bytes; each '=' drops one from the end. "TWFu"
        // gives 77, 97, 110, and "TQ==" gives just 77.
        const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

host::Task<std::optional<std::string>> StreamingAssetsUtil::Load(std::string filename) {
    // The awaiter is a named local: g++ 12 destroys temporaries of a co_await
    // expression twice when they hold a capture.
    auto read = host::RunOnWorker([filename] { return ReadWhole(filename); });
    FileResult result = co_await read;
    // Tests whether text is set, not whether it has content, so an empty file yields an empty
    // string instead of a failure.
    if (!result.text) {
        host::Debug::LogError("StreamingAssetsUtil: " + filename + ": " + result.error);
        co_return std::nullopt;
    }
    co_return std::move(result.text);
}

namespace {

struct Marker {
    std::size_t start, end; // the marker's first character and one past its last
};

// Every "-----<word> LABEL-----" in text, LABEL one or more capital letters or
// spaces, found left to right without overlapping. A plain scan: a
// backtracking regex matcher recurses once per character and overflows the
// stack on a label of a few thousand characters.
std::vector<Marker> FindMarkers(std::string_view text, std::string_view word) {
    const std::string head = "-----" + std::string(word) + " ";
    constexpr std::string_view tail = "-----";
    std::vector<Marker> out;
    std::size_t from = 0;
    while ((from = text.find(head, from)) != std::string_view::npos) {
        const std::size_t label = from + head.size();
        // For "-----BEGIN CERTIFICATE-----" at 0 the label starts at 11, the scan stops at 22, and
        // the marker ends at 27.
        std::size_t i = label;
        while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || text[i] == ' ')) ++i;
        // The label must not be empty. i is at most text.size(), so substr cannot throw; a cut-off
        // tail simply compares unequal.
        if (i > label && text.substr(i, tail.size()) == tail) {
            out.push_back({from, i + tail.size()});
            from = i + tail.size();
        } else {
            // Moves on by one character instead of skipping the head, so a marker starting inside
            // a failed match is still found.
            ++from;
        }
    }
    return out;
}

} // namespace

X509Certificate PemToX509::ParsePem(std::string_view text) {
    const auto begins = FindMarkers(text, "BEGIN");
    const auto ends = FindMarkers(text, "END");
    // Markers are counted over the whole text, so an unpaired one after the first block also
    // rejects it.
    if (begins.empty() || begins.size() != ends.size()) throw std::invalid_argument("pem file format error");

    const std::size_t bodyStart = begins.front().end;
    const std::size_t bodyEnd = ends.front().start;
    // An END line before the first BEGIN line frames no block.
    if (bodyEnd < bodyStart) throw std::invalid_argument("pem file format error");

    std::string body;
    body.reserve(bodyEnd - bodyStart);
    for (std::size_t i = bodyStart; i < bodyEnd; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The decoder accepts no whitespace and checks the length, so line breaks have to go
        // first. isspace needs an unsigned char value, hence the cast above.
        if (!std::isspace(c)) body.push_back(static_cast<char>(c));
    }
    return X509Certificate::FromDer(DecodeBase64(body));
}

} // namespace Common::Util
