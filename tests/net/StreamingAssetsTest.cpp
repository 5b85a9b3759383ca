// Streaming-asset text and the PEM certificate reader.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>

#include "frame/StreamingAssets.h"
#include "host/core/Files.h"
#include "support/HeadlessHost.h"
#include "support/TestCertificate.h"

namespace Common::Util {
namespace {

using tuvo::test::MakeSelfSignedIdentity;

// An unreadable file gives empty text, so a missing asset shows up in the tests as a parser format
// error instead of an error of its own.
std::string Shipped() {
    auto text = host::ReadFile(host::Paths::StreamingAssetsPath() / "tuvo.pem");
    return text ? *text : std::string();
}

// Gives the message of the std::invalid_argument that the parser throws. Any other exception type
// passes through and fails the calling test, and a successful parse gives a fixed text that
// matches none of the expected messages.
std::string ExpectInvalid(const std::string& pem) {
    try {
        PemToX509::ParsePem(pem);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no std::invalid_argument";
}

TEST(PemToX509, ParsesTheShippedCertificate) {
    const auto cert = PemToX509::ParsePem(Shipped());
    EXPECT_NE(cert.Subject().find("tuvo event bus"), std::string::npos) << cert.Subject();
    EXPECT_FALSE(cert.der().empty());
}

TEST(PemToX509, LineBreaksAndWhitespaceInTheBodyAreIgnored) {
    const std::string pem = Shipped();
    std::string crlf;
    for (char c : pem) {
        if (c == '\n') crlf += "\r\n";
        else crlf += c;
    }
    // A body on one long line, with stray spaces and tabs, is the same certificate.
    const auto begin = pem.find("-----\n") + 6;
    // The marker's closing dashes and newline are six characters, so begin is the first byte of
    // the body and the range up to end holds the Base64 text with its newlines.
    const auto end = pem.find("-----END");
    std::string body = pem.substr(begin, end - begin);
    std::string oneLine;
    for (char c : body)
        if (c != '\n') oneLine += c;
    // The body starts on the BEGIN line itself. The cut after 10 characters falls inside a Base64
    // group of four (two groups and two characters), so white space has to be dropped before the
    // groups are formed.
    const std::string spaced = "  -----BEGIN CERTIFICATE-----  \t" + oneLine.substr(0, 10) + " \t " + oneLine.substr(10) +
                               "\n-----END CERTIFICATE-----\n";
    const auto reference = PemToX509::ParsePem(pem).der();
    EXPECT_EQ(PemToX509::ParsePem(crlf).der(), reference);
    EXPECT_EQ(PemToX509::ParsePem(spaced).der(), reference);
}

TEST(PemToX509, OnlyTheFirstOfSeveralBlocksIsUsed) {
    const auto first = MakeSelfSignedIdentity("first", {}, {});
    const auto second = MakeSelfSignedIdentity("second", {}, {});
    // The counts pair up, so the first block wins.
    const auto cert = PemToX509::ParsePem(first.certificatePem + second.certificatePem);
    EXPECT_NE(cert.Subject().find("first"), std::string::npos) << cert.Subject();
}

TEST(PemToX509, FormatErrors) {
    const std::string pem = Shipped();
    const auto beginLine = std::string("-----BEGIN CERTIFICATE-----\n");
    struct Case {
        const char* name;
        std::string text;
    };
    // Every case must end in the same message. Two BEGIN lines with one END fail on unequal
    // counts, while END before BEGIN has equal counts, one each, and must fail on order.
    const Case cases[] = {
        {"empty text", ""},
        {"no PEM at all", "hello"},
        {"two BEGIN lines, one END line", beginLine + pem},
        {"END without BEGIN", "-----END CERTIFICATE-----\n"},
        {"lowercase label does not count", "-----BEGIN certificate-----\nAAAA\n-----END certificate-----\n"},
        {"END before BEGIN", "-----END CERTIFICATE-----\nAAAA\n-----BEGIN CERTIFICATE-----\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpectInvalid(c.text), "pem file format error");
    }
}

TEST(PemToX509, LongLabelsAreScannedWithoutRecursion) {
    const std::string pem = Shipped();
    const std::string label(200000, 'A'); // the old regex matcher overflowed the stack well before this
    const auto bodyFrom = pem.find("-----\n") + 6;
    const auto bodyTo = pem.find("-----END");
    const std::string body = pem.substr(bodyFrom, bodyTo - bodyFrom);
    const auto reference = PemToX509::ParsePem(pem).der();
    // The body still carries its last newline, so the END marker begins a line of its own.
    EXPECT_EQ(PemToX509::ParsePem("-----BEGIN " + label + "-----\n" + body + "-----END " + label + "-----\n").der(),
              reference) << "any label of capitals and spaces frames the block";
    EXPECT_EQ(ExpectInvalid("-----BEGIN " + label + "-----\n" + body), "pem file format error");
    // Without the closing dashes neither line is a complete marker, however long its label.
    EXPECT_EQ(ExpectInvalid("-----BEGIN " + label + "\n" + body + "-----END " + label), "pem file format error");
    EXPECT_EQ(ExpectInvalid("-----BEGIN -----\n" + body + "-----END -----\n"), "pem file format error")
        << "an empty label is no marker";
}

TEST(PemToX509, BadBodiesFailWithTheDecoderOrParserError) {
    auto wrap = [](const std::string& body) {
        return "-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n";
    };
    EXPECT_NE(ExpectInvalid(wrap("not*base64")).find("invalid base64"), std::string::npos);
    // Five characters: a full group and a stray pad, so the length is no multiple of four.
    EXPECT_NE(ExpectInvalid(wrap("QUJD=")).find("invalid base64"), std::string::npos);
    // Eight characters is a valid length, but padding may stand only in the last group.
    EXPECT_NE(ExpectInvalid(wrap("QQ==QUJD")).find("invalid base64"), std::string::npos);
    // Valid Base64 of bytes that are no certificate.
    EXPECT_THROW(PemToX509::ParsePem(wrap("QUJDRA==")), std::runtime_error);
    // The parse is repeated to read the message. std::invalid_argument derives from
    // std::logic_error, not std::runtime_error, so the two handlers tell a bad format from a bad
    // certificate.
    try {
        PemToX509::ParsePem(wrap("QUJDRA=="));
    } catch (const std::invalid_argument&) {
        ADD_FAILURE() << "a certificate error is not a format error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("certificate error"), std::string::npos) << e.what();
    }
}

TEST(Base64, StandardAlphabetAndPadding) {
    auto text = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
    EXPECT_EQ(text(DecodeBase64("")), "");
    EXPECT_EQ(text(DecodeBase64("Zg==")), "f");
    EXPECT_EQ(text(DecodeBase64("Zm8=")), "fo");
    EXPECT_EQ(text(DecodeBase64("Zm9v")), "foo");
    // The last two letters of the alphabet, values 62 and 63, taken in turn give the bits 111110
    // 111111 111110 111111, which regroup into fb ff bf.
    EXPECT_EQ(DecodeBase64("+/+/"), (std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}));
    EXPECT_THROW(DecodeBase64("-_-_"), std::invalid_argument); // URL alphabet
    EXPECT_THROW(DecodeBase64("Zg"), std::invalid_argument);
    // One letter carries six bits, too few for a byte, so no amount of padding makes it valid.
    EXPECT_THROW(DecodeBase64("Z==="), std::invalid_argument);
}

class StreamingAssets : public tuvo::test::HeadlessHost {
protected:
    // Steps frames until the load task is done, for at most 500 rounds. The 1 ms sleep gives work
    // outside the frame loop time to finish. A load that never ends is recorded as a failure and
    // gives nullopt, since an unfinished task has no result to read.
    std::optional<std::string> Run(const std::string& filename) {
        auto task = StreamingAssetsUtil::Load(filename);
        for (int i = 0; i < 500 && !task.Done(); ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(task.Done());
        return task.Done() ? task.Result() : std::nullopt;
    }
};

TEST_F(StreamingAssets, LoadsTheFileTextFromAPathOrFileAddress) {
    const auto path = host::Paths::StreamingAssetsPath() / "tuvo.pem";
    EXPECT_EQ(Run(path.string()), Shipped());
    EXPECT_EQ(Run("file://" + path.string()), Shipped());
}

TEST_F(StreamingAssets, MissingFileGivesNothingAndOneErrorLine) {
    // The capture has to exist before the load runs, or the error line would be missed.
    tuvo::test::LogCapture log;
    EXPECT_EQ(Run((dataDir() / "absent.pem").string()), std::nullopt);
    // Fatal on purpose, because the next line indexes the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("absent.pem"), std::string::npos);
}

} // namespace
} // namespace Common::Util
