/*
 * Verifies RS256 tokens against an RSA public key held as XML and returns their payload as JSON.
 * TryParseToken asks Decoder for a decoder built from the current PublicKey, which is cached until
 * that key text changes. The decoder splits the token, checks the signature over the first two
 * parts and only then decodes the payload; the expiry is tested last. The lower steps report
 * failure by throwing, and TryParseToken turns that into a log line, a null json and false.
 */
#include "net/JwtVerifier.h"

#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdint>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "frame/StreamingAssets.h"
#include "host/core/Log.h"

namespace Network {

namespace {

// An empty string counts as blank. The cast matters because isspace is undefined for negative char
// values.
bool IsBlank(const std::string& s) {
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

// The text between <tag> and </tag>, once; nullopt when missing or repeated.
std::optional<std::string> Element(const std::string& xml, const std::string& tag) {
    // Only the bare tag matches; an opening tag with attributes counts as missing.
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const auto a = xml.find(open);
    if (a == std::string::npos || xml.find(open, a + 1) != std::string::npos) return std::nullopt;
    const auto b = xml.find(close, a + open.size());
    if (b == std::string::npos) return std::nullopt;
    std::string inner = xml.substr(a + open.size(), b - a - open.size());
    // Base64 in XML may be wrapped over several lines, so whitespace is removed before decoding.
    std::erase_if(inner, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return inner;
}

// Reads the bytes as a big-endian number; the caller owns the result and must free it.
BIGNUM* ToBignum(const std::vector<std::uint8_t>& bytes) {
    return BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

} // namespace

// Owns the OpenSSL key. Freeing null is allowed, so a constructor that throws before the key is
// loaded still cleans up properly.
struct RS256Algorithm::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

// Either ends with a usable public key of at least 2048 bits or throws std::invalid_argument.
RS256Algorithm::RS256Algorithm(const std::string& xmlKey) : key_(std::make_unique<Key>()) {
    if (xmlKey.find("<RSAKeyValue>") == std::string::npos) throw std::invalid_argument("the key is not an RSAKeyValue");
    const auto modulus = Element(xmlKey, "Modulus");
    const auto exponent = Element(xmlKey, "Exponent");
    if (!modulus || !exponent) throw std::invalid_argument("the key needs one Modulus and one Exponent");
    const auto n = Common::Util::DecodeBase64(*modulus);
    const auto e = Common::Util::DecodeBase64(*exponent);
    if (n.empty() || e.empty()) throw std::invalid_argument("the key's modulus or exponent is empty");
    BIGNUM* bn = ToBignum(n);
    BIGNUM* be = ToBignum(e);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    // The chain stops at the first failing step, leaving the later pointers null. The builder only
    // refers to the two numbers until the parameters are made, so they must not be freed earlier.
    bool ok = bn && be && build && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
              OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, be) == 1 &&
              (params = OSSL_PARAM_BLD_to_param(build)) != nullptr &&
              (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1 &&
              EVP_PKEY_fromdata(ctx, &key_->pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
    // Reached on success and failure alike; these functions accept null, and the loaded key keeps
    // its own copy of the numbers.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(bn);
    BN_free(be);
    if (!ok || !key_->pkey) throw std::invalid_argument("the key could not be loaded");
    // Short keys are forgeable; the server's is 2048 bits.
    if (KeyBits() < 2048) throw std::invalid_argument("the key is shorter than 2048 bits");
}

// Defined here because the unique_ptr needs the complete Key type to delete it.
RS256Algorithm::~RS256Algorithm() = default;

int RS256Algorithm::KeyBits() const { return key_->pkey ? EVP_PKEY_get_bits(key_->pkey) : 0; }

// Hashes the data with SHA-256 and checks it under OpenSSL's default RSA padding, PKCS #1 v1.5,
// which RS256 calls for. OpenSSL returns 0 for a mismatch and may return a negative value for an
// error, so only 1 counts as valid.
bool RS256Algorithm::Verify(std::string_view data, const std::string& signature) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

std::string RSAJwtDecoder::Base64UrlDecode(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        // Maps the URL alphabet to the standard one; characters of the standard alphabet are
        // refused, so the two cannot be mixed.
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
        else if (c == '+' || c == '/') throw std::invalid_argument("not Base64url");
    }
    while (!standard.empty() && standard.back() == '=') standard.pop_back();
    // One leftover character carries just 6 bits, too few for a byte. Otherwise padding is
    // rebuilt: "aGk" has 3 characters, gets one "=" and decodes to "hi".
    if (standard.size() % 4 == 1) throw std::invalid_argument("not Base64url");
    while (standard.size() % 4) standard.push_back('=');
    const auto bytes = Common::Util::DecodeBase64(standard);
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// Views into the token string, which must outlive them.
struct Parts {
    std::string_view header, payload, signature;
};

Parts Split(const std::string& token) {
    const auto a = token.find('.');
    const auto b = a == std::string::npos ? a : token.find('.', a + 1);
    // Exactly two dots are required. In "a.b.c" they are at 1 and 3, giving "a", "b" and "c"; a
    // part may be empty.
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos)
        throw std::invalid_argument("the token does not have three parts");
    std::string_view t(token);
    return {t.substr(0, a), t.substr(a + 1, b - a - 1), t.substr(b + 1)};
}

} // namespace

// Returns the payload without looking at the signature; use the overload with verify set when the
// content has to be authenticated.
std::string RSAJwtDecoder::Decode(const std::string& token) const {
    if (IsBlank(token)) throw std::invalid_argument("token");
    return Base64UrlDecode(Split(token).payload);
}

// The unnamed string is ignored: the key comes from the algorithm given to the decoder.
std::string RSAJwtDecoder::Decode(const std::string& token, const std::string&, bool verify) const {
    if (IsBlank(token)) throw std::invalid_argument("token");
    if (verify) {
        const Parts parts = Split(token);
        // The signature covers the encoded text as sent, header, dot and payload, so this is a
        // view of the token's start: 3 characters for "a.b.c".
        const std::string_view signed_(token.data(), parts.header.size() + 1 + parts.payload.size());
        std::string signature;
        try {
            signature = Base64UrlDecode(parts.signature);
        } catch (const std::invalid_argument&) {
            // A signature that is not Base64url is reported just like one that does not match.
            throw SignatureVerificationException("token signature error");
        }
        if (!_algorithm || !_algorithm->Verify(signed_, signature))
            throw SignatureVerificationException("token signature error");
    }
    return Decode(token);
}

// Loads the key ahead of the first token, so a bad key shows up in the log early.
void JwtVerifier::Awake() { Decoder(); }

const RSAJwtDecoder* JwtVerifier::Decoder() {
    // A failed load is remembered too, so a bad key is logged once rather than for each token. The
    // returned pointer holds only until a call that sees a changed PublicKey.
    if (loaded_ && loadedKey_ == PublicKey) return _jwtBuilder.get();
    loaded_ = true;
    loadedKey_ = PublicKey;
    // Dropped before the new key is tried, so a failed load cannot leave the previous key in use.
    _jwtBuilder.reset();
    if (IsBlank(PublicKey)) {
        host::Debug::LogError("JwtVerifier: no public key is configured; every token fails its check");
        return nullptr;
    }
    try {
        _jwtBuilder = std::make_unique<RSAJwtDecoder>(std::make_shared<const RS256Algorithm>(PublicKey));
    } catch (const std::exception& e) {
        host::Debug::LogError(std::string("JwtVerifier: the public key could not be loaded (") + e.what() +
                              "); every token fails its check");
    }
    return _jwtBuilder.get();
}

bool JwtVerifier::TryParseToken(const std::string& token, Json& json) {
    // Cleared first, so the expiry path, which returns false without logging, also leaves null
    // behind.
    json = nullptr;
    try {
        const RSAJwtDecoder* decoder = Decoder();
        if (!decoder) throw std::runtime_error("no usable public key");
        const std::string payload = decoder->Decode(token, {}, true);
        // Seconds since the Unix epoch, with fractions; a set clock function replaces the system
        // clock.
        const double current = now ? now()
                                   : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        Json parsed = Json::parse(payload);
        if (!parsed.is_object()) throw std::invalid_argument("the payload is not a JSON object");
        auto exp = parsed.find("exp");
        // A token without "exp" does not expire and is accepted on its signature alone.
        if (exp == parsed.end()) {
            json = std::move(parsed);
            return true;
        }
        // Fractional numbers and strings are refused, as are unsigned values above INT64_MAX,
        // which would turn negative in the conversion below.
        if (!exp->is_number_integer() || (exp->is_number_unsigned() && exp->get<std::uint64_t>() > INT64_MAX))
            throw std::invalid_argument("\"exp\" is not a 64-bit integer");
        // With an expiry of 1000, a clock at 999.5 passes and 1000.0 does not. The negated
        // comparison also rejects a clock that returns NaN.
        const auto expiry = exp->get<std::int64_t>();
        // Expired at the second named: "exp" equal to now is no longer valid.
        if (!(current < static_cast<double>(expiry))) return false;
        json = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        // The token itself is never written to the log.
        host::Debug::LogError(std::string("JwtVerifier: ") + e.what());
        json = nullptr;
        return false;
    }
}

} // namespace Network
