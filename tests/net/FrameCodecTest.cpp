// The frame stages, the envelope and the reply routing of one connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/EventBusHandler.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"
#include "support/EventBusPeer.h"

namespace Network {
namespace {

using tuvo::test::Frame;
using tuvo::test::RawFrame;

// Feeds the chunks one by one; returns the dumped objects and the error text, if any.
struct DecodeResult {
    // Holds each decoded object as its dump text, in arrival order across the chunks, so member
    // order is compared too.
    std::vector<std::string> objects;
    // Stays empty when no chunk throws; a non-empty text also ends the feeding loop.
    std::string error;
};
// One decoder serves all the chunks of a call, so a frame cut at a chunk border is finished by the
// next chunk. Each call starts with a new decoder, and no state passes from one table row to
// another.
DecodeResult DecodeChunks(const std::vector<std::string>& chunks, std::size_t max = ByteToJsonObjectDecoder::kDefaultMaxFrameLength) {
    ByteToJsonObjectDecoder decoder(max);
    DecodeResult r;
    for (auto& c : chunks) {
        // A new vector per chunk keeps objects from an earlier chunk from being collected twice
        // below.
        std::vector<Json> out;
        try {
            decoder.Decode(c, out);
        } catch (const FrameError& e) {
            // The exception is kept as text and not passed on, because objects decoded before the
            // bad frame must still be collected. The row with a good frame followed by length -5
            // expects both oneA and an error.
            r.error = e.what();
        }
        for (auto& o : out) r.objects.push_back(o.dump());
        // A decoder that has thrown refuses further input, so another chunk would replace the
        // first error with a later one.
        if (!r.error.empty()) break;
    }
    return r;
}

// A frame whose length field matches its payload.
std::string Raw(const std::string& payload) { return RawFrame(static_cast<std::int32_t>(payload.size()), payload); }

// Cuts a string into one-byte chunks. The loop runs over the string's full size, so the zero bytes
// of a length field are kept as chunks of their own.
std::vector<std::string> Bytes(const std::string& s) {
    std::vector<std::string> v;
    for (char c : s) v.emplace_back(1, c);
    return v;
}

// Each row gives the chunks, the objects expected from them and a fragment of the expected error.
// Rows that fail after a good frame list both, as decoding an object and failing later in the same
// read do not exclude each other.
TEST(FrameDecoder, Table) {
    // The payload {"type":"message","n":1} is 24 bytes, so with the 4-byte length the frame is 28.
    // The cuts below at 2, 4 and 6 therefore fall inside the length, right after it, and two bytes
    // into the payload.
    const std::string a = Frame(Json{{"type", "message"}, {"n", 1}});
    const std::string b = Frame(Json{{"type", "err"}, {"n", 2}});
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> objects;
        const char* errorPart; // empty: no error
        // Rows that leave this out get the decoder's default limit.
        std::size_t max = ByteToJsonObjectDecoder::kDefaultMaxFrameLength;
    };
    const std::string oneA = R"({"type":"message","n":1})";
    const std::string oneB = R"({"type":"err","n":2})";
    // The limit counts the payload without its length field: {"k":"abc"} is 11 bytes and passes a
    // limit of 11, while 1025 against 1024 fails before any payload byte arrives. UTF-8 is checked
    // ahead of JSON, so a stray \xff between members is reported as not UTF-8, but the valid
    // no-break space \xc2\xa0 in the same place is reported as not JSON.
    std::vector<Case> cases = {
        {"whole frame", {a}, {oneA}, ""},
        {"two frames in one read", {a + b}, {oneA, oneB}, ""},
        {"byte by byte", Bytes(a), {oneA}, ""},
        {"split inside the length", {a.substr(0, 2), a.substr(2)}, {oneA}, ""},
        {"split after the length, second frame glued on", {a.substr(0, 4), a.substr(4) + b.substr(0, 7), b.substr(7)}, {oneA, oneB}, ""},
        {"a whole frame and the start of the next, then its rest and one more",
         {a + b.substr(0, 3), b.substr(3) + a, a.substr(0, 6), a.substr(6)}, {oneA, oneB, oneA, oneA}, ""},
        {"incomplete frame waits", {a.substr(0, a.size() - 1)}, {}, ""},
        {"utf-8 text", {Frame(Json{{"msg", "当前账号"}})}, {R"({"msg":"当前账号"})"}, ""},
        {"indented payload", {Raw("{\n  \"a\": [1, 2]\n}")}, {R"({"a":[1,2]})"}, ""},
        {"zero length", {RawFrame(0, "")}, {}, "not JSON"},
        {"negative length", {RawFrame(-1, "")}, {}, "negative frame length"},
        {"negative length after a good frame", {a + RawFrame(-5, "")}, {oneA}, "negative"},
        {"oversized length refused before its bytes", {RawFrame(1025, "")}, {}, "exceeds the limit", 1024},
        {"length at the limit accepted", {RawFrame(11, R"({"k":"abc"})")}, {R"({"k":"abc"})"}, "", 11},
        {"huge length with the default limit", {RawFrame(0x7fffffff, "")}, {}, "exceeds the limit"},
        {"bad utf-8", {Raw("{\"k\":\"\xff\xfe\xfd\"}")}, {}, "not UTF-8"},
        {"overlong utf-8", {Raw("{\"k\":\"\xc0\xaf\"}")}, {}, "not UTF-8"},
        {"utf-16 surrogate", {Raw("{\"k\":\"\xed\xa0\x80\"}")}, {}, "not UTF-8"},
        {"bad utf-8 in a key", {Raw("{\"\xc3\x28\":1}")}, {}, "not UTF-8"},
        {"lead byte past U+10FFFF", {Raw("{\"k\":\"\xf5\x80\x80\x80\"}")}, {}, "not UTF-8"},
        {"code point past U+10FFFF", {Raw("{\"k\":\"\xf4\x90\x80\x80\"}")}, {}, "not UTF-8"},
        {"truncated sequence", {Raw("{\"k\":\"\xe4\xb8\"}")}, {}, "not UTF-8"},
        {"a no-break space between members", {Raw("{\"k\":1\xc2\xa0}")}, {}, "not JSON"},
        {"bad utf-8 between members", {Raw("{\"k\":1\xff}")}, {}, "not UTF-8"},
        {"array payload", {Raw("[1,2,3]")}, {}, "not an object"},
        {"string payload", {Raw("\"abc\"")}, {}, "not an object"},
        {"two objects in one payload", {Raw("{}{}")}, {}, "not JSON"},
        {"truncated JSON", {Raw("{\"a\":")}, {}, "not JSON"},
        {"deep nesting", {Raw("{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}")}, {}, "nests deeper"},
        {"brackets inside strings do not nest", {Raw("{\"a\":\"" + std::string(300, '[') + "\"}")}, {"{\"a\":\"" + std::string(300, '[') + "\"}"}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = DecodeChunks(c.chunks, c.max);
        EXPECT_EQ(r.objects, c.objects);
        // A fragment is searched for because the full message may hold more than the row states.
        // An empty fragment demands that there was no error at all.
        if (*c.errorPart) {
            EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
        } else {
            EXPECT_EQ(r.error, "");
        }
    }
}

// Covers two rules of the decoder's buffer: finished frames leave it at once, and after an error
// it is emptied and stays closed to input.
TEST(FrameDecoder, BuffersNoMoreThanOneFrameAndRefusesInputAfterAnError) {
    ByteToJsonObjectDecoder decoder(64);
    std::vector<Json> out;
    std::string frames;
    // The payloads run from {"i":0} with 7 bytes to {"i":999} with 9, so frames take 11 to 13
    // bytes and 12890 together. That is far above the limit of 64, which applies to one frame and
    // not to the stream.
    for (int i = 0; i < 1000; ++i) frames += Frame(Json{{"i", i}});
    // Fed in awkward chunk sizes, only the unfinished tail stays buffered.
    for (std::size_t pos = 0; pos < frames.size(); pos += 7) {
        // Seven bytes is less than the shortest frame, so each object needs at least two reads.
        // substr cuts the last piece down to the 3 bytes that remain.
        decoder.Decode(std::string_view(frames).substr(pos, 7), out);
        // The bound is one payload of the largest size plus its 4-byte length. A decoder that kept
        // finished frames would pass it after about ten reads.
        EXPECT_LT(decoder.buffered(), 64u + 4u);
    }
    ASSERT_EQ(out.size(), 1000u);
    EXPECT_EQ(out[999]["i"], 999);

    EXPECT_THROW(decoder.Decode(RawFrame(-2, ""), out), FrameError);
    // This frame is well formed and is still refused: after a bad length there is no telling where
    // the next frame begins, so the error is final for this decoder.
    EXPECT_THROW(decoder.Decode(Frame(Json{{"i", 0}}), out), FrameError);
    EXPECT_EQ(decoder.buffered(), 0u);
}

// Checks the encoder byte by byte first and then through the decoder, so that a mistake shared by
// both sides would still show.
TEST(FrameEncoder, WritesBigEndianLengthOfTheUtf8Text) {
    Json obj = Json::object();
    obj["msg"] = "登录";
    obj["n"] = 1;
    std::string out;
    JsonObjectToByteEncoder::Encode(obj, out);
    ASSERT_GE(out.size(), 4u);
    // The bytes are read as unsigned, since a plain char of 0x80 or more may be negative and would
    // spoil the value when widened.
    const auto* b = reinterpret_cast<const unsigned char*>(out.data());
    const std::uint32_t n = (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    // The length counts bytes, not characters. The payload {"msg":"登录","n":1} has 18 characters
    // but 22 bytes, as each of the two Chinese characters takes three.
    EXPECT_EQ(n, out.size() - 4);
    EXPECT_EQ(Json::parse(out.substr(4)), obj);
    EXPECT_NE(out.find("登录"), std::string::npos); // raw UTF-8, not \u escapes

    // What the encoder writes, the decoder reads back.
    ByteToJsonObjectDecoder decoder;
    std::vector<Json> back;
    decoder.Decode(out, back);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].dump(), obj.dump());

    Json bad = Json::object();
    // The byte 0xff cannot occur in UTF-8, so the encoder has to throw instead of sending a frame
    // that the decoder would refuse.
    bad["s"] = std::string("\xff");
    std::string ignored;
    EXPECT_THROW(JsonObjectToByteEncoder::Encode(bad, ignored), std::invalid_argument);
}

TEST(JsonMessageEnvelope, MemberOrderAndOmissions) {
    Json body = Json::object();
    body["mobile"] = "13800000000";
    body["ip"] = "unknown";
    Json headers = Json::object();
    headers["action"] = "mobile_login_unchecked";
    headers["token"] = "";
    // Set in another order than the wire's: the wire order still holds.
    auto full = JsonMessage::Builder()
                    .Headers(headers)
                    .Body(body)
                    .ReplyAddress("core-event-address")
                    .Address("core-event-address")
                    .Type("send")
                    .Build();
    // The comparison is on text because member order is part of what is tested. The empty token
    // stays in the headers: nested objects are written as given, and omission concerns the
    // envelope's own members.
    EXPECT_EQ(full.ToJson().dump(),
              R"({"type":"send","address":"core-event-address","replyAddress":"core-event-address",)"
              R"("body":{"mobile":"13800000000","ip":"unknown"},"headers":{"action":"mobile_login_unchecked","token":""}})");

    struct Case {
        const char* name;
        JsonMessage message;
        const char* expected;
    };
    // A member that was never set is left out, and so is an empty reply address. An empty object
    // is not the same as an unset one: Body(Json::object()) still writes "body":{}.
    std::vector<Case> cases = {
        {"empty reply address", JsonMessage::Builder().Type("send").Address("a").ReplyAddress("").Body(Json::object()).Headers(headers).Build(),
         R"({"type":"send","address":"a","body":{},"headers":{"action":"mobile_login_unchecked","token":""}})"},
        {"no headers", JsonMessage::Builder().Type("send").Address("a").ReplyAddress("a").Body(Json::object()).Build(),
         R"({"type":"send","address":"a","replyAddress":"a","body":{}})"},
        {"no body", JsonMessage::Builder().Type("send").Address("a").Headers(Json::object()).Build(),
         R"({"type":"send","address":"a","headers":{}})"},
        {"nothing set", JsonMessage::Builder().Build(), "{}"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.ToJson().dump(), c.expected);
    }
}

// Records what the static callbacks of the handler receive while it lives.
struct CallbackRecorder {
    using H = EventBusHandler<EventBusType>;
    std::vector<std::string> events;
    // The ids are kept because the callback lists are static and outlive the recorder.
    CallbackList<EventBusType, const Json&>::Id a;
    CallbackList<EventBusType, const std::optional<std::string>&>::Id b;
    CallbackList<EventBusType, const std::string&>::Id c;
    CallbackRecorder() {
        a = H::OnCompleted.Add([this](EventBusType k, const Json& body) {
            // The kind is written as its number, which is why the expected texts in the table read
            // "completed 20" for FetchDeviceInfo.
            events.push_back("completed " + std::to_string(int(k)) + " " + body.dump());
        });
        b = H::OnSysError.Add([this](EventBusType k, const std::optional<std::string>& t) {
            // A missing text is written as <null>, so that it differs from an empty one.
            events.push_back("syserror " + std::to_string(int(k)) + " " + (t ? *t : "<null>"));
        });
        c = H::OnError.Add([this](EventBusType k, const std::string& m) { events.push_back("error " + std::to_string(int(k)) + " " + m); });
    }
    // The callbacks hold a pointer to this recorder. If they stayed in the static lists, the next
    // reply would write into a destroyed object.
    ~CallbackRecorder() {
        H::OnCompleted.Remove(a);
        H::OnSysError.Remove(b);
        H::OnError.Remove(c);
    }
};

TEST(EventBusHandlerRouting, ReplyTypesTable) {
    struct Case {
        const char* reply;
        bool isReply;
        const char* event; // empty: no callback; "throw": malformed
    };
    // Only a boolean false in "success" makes an error: the string "false" or no such member still
    // completes. An error needs a "msg", and a number there is turned into text, so 7 arrives as
    // "7". The type is matched with case, so "Err" is no reply.
    const Case cases[] = {
        {R"({"type":"message","body":{"success":true,"data":1}})", true, R"(completed 20 {"success":true,"data":1})"},
        {R"({"type":"message","body":{"data":{"x":2}}})", true, R"(completed 20 {"data":{"x":2}})"},
        {R"({"type":"message","body":{"success":false,"msg":"余额不足"}})", true, "error 20 余额不足"},
        {R"({"type":"message","body":{"success":false,"msg":7}})", true, "error 20 7"},
        {R"({"type":"message","body":{"success":"false"}})", true, R"(completed 20 {"success":"false"})"},
        {R"({"type":"err","message":"expired_tuvo_token"})", true, "syserror 20 expired_tuvo_token"},
        {R"({"type":"err"})", true, "syserror 20 <null>"},
        {R"({"type":"pong"})", false, ""},
        {R"({"type":"Err","message":"x"})", false, ""},
        {R"({"body":{"success":true}})", false, ""},
        {R"({"type":5})", false, ""},
        {R"({"type":"message"})", true, "throw"},
        {R"({"type":"message","body":[1]})", true, "throw"},
        {R"({"type":"message","body":{"success":false}})", true, "throw"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A new recorder for each row starts with no events, so the single expected entry also
        // proves that no second callback ran.
        CallbackRecorder rec;
        EventBusHandler<EventBusType> handler(EventBusType::FetchDeviceInfo);
        const Json msg = Json::parse(c.reply);
        // For malformed rows the return value is never produced, so isReply is not checked. What
        // counts is that the exception comes before any callback has run.
        if (std::string(c.event) == "throw") {
            EXPECT_THROW(handler.ChannelRead(msg), MalformedReplyError);
            EXPECT_TRUE(rec.events.empty());
            continue;
        }
        EXPECT_EQ(handler.ChannelRead(msg), c.isReply);
        if (*c.event) {
            EXPECT_EQ(rec.events, std::vector<std::string>{c.event});
        } else {
            EXPECT_TRUE(rec.events.empty());
        }
    }
}

TEST(EventBusHandlerRouting, CallbacksAreMulticastAndRemovable) {
    using H = EventBusHandler<EventBusType>;
    int first = 0, second = 0;
    auto id1 = H::OnCompleted.Add([&](EventBusType, const Json&) { ++first; });
    auto id2 = H::OnCompleted.Add([&](EventBusType, const Json&) { ++second; });
    EventBusHandler<EventBusType> handler(EventBusType::DeviceAdd);
    handler.ChannelRead(Json::parse(R"({"type":"message","body":{}})"));
    // The callbacks refer to local variables, so both must be gone before the test returns.
    // Removing them one at a time gives the counts: the first sees one of the three replies, the
    // second sees two, and the last reply finds neither.
    H::OnCompleted.Remove(id1);
    handler.ChannelRead(Json::parse(R"({"type":"message","body":{}})"));
    H::OnCompleted.Remove(id2);
    handler.ChannelRead(Json::parse(R"({"type":"message","body":{}})"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

} // namespace
} // namespace Network
