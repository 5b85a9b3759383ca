// Login tokens made and signed by the openssl tool, checked offline.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <openssl/evp.h>

#include "host/core/Files.h"
#include "net/JwtVerifier.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

// Returns what the command writes to standard output. Reading by length keeps zero bytes, which
// raw signatures may contain. The exit status is not looked at, so a failed command shows only as
// missing output.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    // EVP_EncodeBlock writes four characters for each started group of three bytes, then a zero
    // byte. For 256 bytes that is 4 * 86 + 1 = 345; it returns 344, and the resize drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n);
    return out;
}

// The form used in tokens: two letters of the alphabet are replaced and the padding is removed.
std::string Base64Url(const std::string& bytes) {
    std::string s = Base64(bytes);
    for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!s.empty() && s.back() == '=') s.pop_back();
    return s;
}

// Two digits make one byte, and a single digit left at the end is ignored. std::stoi throws if a
// pair does not start with a hex digit.
std::string HexBytes(std::string hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Each test makes two new RSA keys. The verifier is given only the public half of the first, so
// the second serves as a wrong key.
class Jwt : public HeadlessHost {
protected:
    // Rewrites the modulus, printed by openssl as Modulus= and hex digits, as Base64 inside XML.
    // The exponent is fixed text, so this fits only keys made with the default exponent of genrsa.
    static std::string XmlKey(const std::string& pem) {
        std::string mod = Shell("openssl rsa -in " + pem + " -noout -modulus 2>/dev/null");
        mod = mod.substr(mod.find('=') + 1);
        while (!mod.empty() && (mod.back() == '\n' || mod.back() == '\r')) mod.pop_back();
        return "<RSAKeyValue><Modulus>" + Base64(HexBytes(mod)) + "</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>";
    }
    void SetUp() override {
        key = dir.path() / "k.pem";
        other = dir.path() / "o.pem";
        ASSERT_EQ(std::system(("openssl genrsa -out " + key.string() + " 2048 2>/dev/null").c_str()), 0);
        ASSERT_EQ(std::system(("openssl genrsa -out " + other.string() + " 2048 2>/dev/null").c_str()), 0);
        verifier = scene().CreateGameObject("JwtVerifier")->AddComponent<Network::JwtVerifier>();
        verifier->PublicKey = XmlKey(key.string());
        // Reads the member at each call, so a test moves the clock by assigning to now.
        verifier->now = [this] { return now; };
    }
    // The signature covers the two encoded parts with the dot between them, not the raw JSON. The
    // data file is overwritten by each call.
    std::string Sign(const std::string& header, const std::string& payload, const std::filesystem::path& pem) {
        const std::string data = Base64Url(header) + "." + Base64Url(payload);
        host::WriteFileAtomic(dir.path() / "data", data);
        const std::string sig = Shell("openssl dgst -sha256 -sign " + pem.string() + " " + (dir.path() / "data").string());
        return data + "." + Base64Url(sig);
    }
    std::string Token(const std::string& payload) { return Sign(R"({"alg":"RS256","typ":"JWT"})", payload, key); }

    TempDir dir;
    std::filesystem::path key, other;
    Network::JwtVerifier* verifier = nullptr;
    double now = 1700000000.5;
};

TEST_F(Jwt, SignatureAndExpiry) {
    Network::Json json;
    // A token without an expiry is accepted.
    EXPECT_TRUE(verifier->TryParseToken(Token(R"({"sub":"db-42"})"), json));
    EXPECT_EQ(json["sub"], "db-42");
    // The clock stands at 1700000000.5, so half a second is left.
    EXPECT_TRUE(verifier->TryParseToken(Token(R"({"exp":1700000001})"), json));
    now = 1700000001;
    EXPECT_FALSE(verifier->TryParseToken(Token(R"({"exp":1700000001})"), json)); // equal to now
    // The time is far ahead, but an expiry given as a string is refused.
    EXPECT_FALSE(verifier->TryParseToken(Token(R"({"exp":"1800000000"})"), json));
    // A failed check leaves null, though earlier calls had filled the same variable.
    EXPECT_TRUE(json.is_null());
}

TEST_F(Jwt, ForgedTokensVerifyNothing) {
    Network::Json json;
    std::string good = Token(R"({"sub":"a"})");
    const auto dot1 = good.find('.'), dot2 = good.rfind('.');
    // The header and signature stay as they were, each with its dot; only the payload between them
    // is exchanged.
    const std::string tampered = good.substr(0, dot1 + 1) + Base64Url(R"({"sub":"b"})") + good.substr(dot2);
    EXPECT_FALSE(verifier->TryParseToken(tampered, json));
    EXPECT_TRUE(json.is_null());
    EXPECT_FALSE(verifier->TryParseToken(good.substr(0, dot2), json)); // two parts
    EXPECT_FALSE(verifier->TryParseToken(Base64Url(R"({"alg":"none"})") + "." + Base64Url(R"({"sub":"a"})") + ".", json));
    EXPECT_FALSE(verifier->TryParseToken(Sign(R"({"alg":"RS256"})", R"({"sub":"a"})", other), json)); // wrong key
    EXPECT_FALSE(verifier->TryParseToken("   ", json));
    // Assigned after other checks have run, so a changed key must take effect at the next call.
    verifier->PublicKey = "<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>";
    EXPECT_FALSE(verifier->TryParseToken(good, json)); // a key that does not load fails every check
}

} // namespace
} // namespace tuvo::test
