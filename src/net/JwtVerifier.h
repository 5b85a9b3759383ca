#pragma once
// Offline check of a server token: a compact JSON Web Token signed with
// RS256, verified against the server's RSA public key, with its "exp" claim.
// The algorithm is always RS256 with the configured key; the token's own
// header never chooses it, so "none" or any other algorithm verifies nothing.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/scene/Scene.h"
#include "net/JsonMessage.h"

namespace Network {

// The RS256 algorithm over one RSA public key.
class RS256Algorithm {
public:
    // `xmlKey`: <RSAKeyValue><Modulus>base64</Modulus><Exponent>base64</Exponent></RSAKeyValue>.
    // Throws std::invalid_argument when it is not such a key.
    explicit RS256Algorithm(const std::string& xmlKey);
    ~RS256Algorithm();
    RS256Algorithm(const RS256Algorithm&) = delete;
    RS256Algorithm& operator=(const RS256Algorithm&) = delete;

    bool Verify(std::string_view data, const std::string& signature) const;
    int KeyBits() const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
};

class SignatureVerificationException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RSAJwtDecoder {
public:
    explicit RSAJwtDecoder(std::shared_ptr<const RS256Algorithm> algorithm) : _algorithm(std::move(algorithm)) {}

    // The payload part, Base64url-decoded, as text; no verification.
    std::string Decode(const std::string& token) const;
    // Verifies when `verify` (always with this decoder's own algorithm and
    // key; `keys` is not consulted), then returns the payload text.
    // Throws std::invalid_argument("token") for a blank token,
    // SignatureVerificationException("token signature error") for a bad signature.
    std::string Decode(const std::string& token, const std::string& keys, bool verify) const;

    // RFC 4648 section 5, padding optional; throws std::invalid_argument.
    static std::string Base64UrlDecode(std::string_view text);

private:
    std::shared_ptr<const RS256Algorithm> _algorithm;
};

class JwtVerifier final : public host::Component {
public:
    static inline JwtVerifier* Instance = nullptr;

    // The server's RSA public key in the XML key-value form; a deployment
    // setting ("JwtVerifier.PublicKey"). Empty or unreadable: every check fails.
    std::string PublicKey;

    // True when the signature is genuine and the token has not expired; json
    // is then the payload object, else null. Never throws; never logs the token.
    bool TryParseToken(const std::string& token, Json& json);

    // The clock, seconds since 1970-01-01 UTC with fractions (tests set it).
    std::function<double()> now;

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    // Loads PublicKey when it changed since the last load.
    const RSAJwtDecoder* Decoder();

    std::string loadedKey_;
    bool loaded_ = false;
    std::unique_ptr<RSAJwtDecoder> _jwtBuilder;
};

} // namespace Network
