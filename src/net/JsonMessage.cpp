/*
 * Turns message envelopes into length-prefixed JSON frames and cuts a received byte stream back
 * into JSON objects. A builder gathers the fields, Build copies them into a message, ToJson lays
 * out the envelope and Encode appends it as a frame. On the way back, Decode takes input in pieces
 * of any size and parses each frame once its last byte is there. The decoder carries unread bytes
 * and a failure flag from call to call, so one decoder belongs to one stream and must get its
 * bytes in order.
 */
#include "net/JsonMessage.h"

#include <limits>

namespace Network {
namespace {

// Validates UTF-8 and measures the nesting of objects and arrays outside
// strings in one pass; returns false on bad UTF-8 or too deep a nesting.
bool ScanPayload(std::string_view text, int maxDepth, std::string& why) {
    int depth = 0;
    bool inString = false, escaped = false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (inString) {
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                // With a limit of 128, the 128th open bracket passes and the 129th is refused.
                if (++depth > maxDepth) {
                    why = "the payload nests deeper than " + std::to_string(maxDepth) + " levels";
                    return false;
                }
            } else if (c == '}' || c == ']') {
                // Balance is not checked here: a stray closer takes the depth below zero and is
                // left for the parser to refuse.
                --depth;
            }
            ++p;
            continue;
        }
        escaped = false;
        int extra;
        std::uint32_t cp;
        // 0x80 to 0xBF cannot start a character, and 0xC0 and 0xC1 could only start overlong forms
        // of ASCII, so two-byte sequences need no overlong check later.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            why = "the payload is not UTF-8";
            return false;
        }
        // The distance to the end counts the lead byte too: a three-byte character with two bytes
        // left gives 2 <= 2 and is refused before the loop could read past the end.
        if (end - p <= extra) {
            why = "the payload is not UTF-8";
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                why = "the payload is not UTF-8";
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // E0 80 AF would decode to 0x2F, which fits one byte, so it is overlong; F4 90 80 80 gives
        // 0x110000, beyond the last code point.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            why = "the payload is not UTF-8";
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// An upper bound of the nesting: every "{" and "[", in strings or not.
int OpenBrackets(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (c == '{') | (c == '[');
    // Clamped because a plain cast of a huge count could turn negative and make the caller skip
    // its depth scan.
    return n > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

} // namespace

// Copies rather than moves, so the same builder can be changed and built again.
JsonMessage JsonMessage::JsonMessageBuilder::Build() const {
    JsonMessage m;
    m.type = type_;
    m.address = address_;
    m.replyAddress = replyAddress_;
    m.body = body_;
    m.headers = headers_;
    return m;
}

Json JsonMessage::ToJson() const {
    // Starts as an object because a default Json is null; a message with nothing set gives {}.
    Json j = Json::object();
    if (!type.empty()) j["type"] = type;
    if (!address.empty()) j["address"] = address;
    if (!replyAddress.empty()) j["replyAddress"] = replyAddress;
    if (body) j["body"] = *body;
    if (headers) j["headers"] = *headers;
    return j;
}

void JsonObjectToByteEncoder::Encode(const Json& message, std::string& output) {
    // The text goes straight after a placeholder length, patched once the size is known.
    const std::size_t at = output.size();
    output.append(4, '\0');
    try {
        // Writes straight into the output instead of through a temporary string. The serializer
        // sits in the library's internal namespace, so check this call when upgrading the library.
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(output), ' ');
        writer.dump(message, true, false, 2);
    } catch (const Json::type_error& e) {
        // Part of the text may already be written, so the output is cut back to its length on
        // entry, keeping earlier frames intact.
        output.resize(at);
        throw std::invalid_argument(std::string("the message cannot be written as UTF-8 JSON: ") + e.what());
    }
    const std::size_t size = output.size() - at - 4;
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        output.resize(at);
        throw std::invalid_argument("the message is too long for one frame");
    }
    const auto n = static_cast<std::uint32_t>(size);
    // Highest byte first: a size of 300 is written as 00 00 01 2C.
    output[at] = static_cast<char>(n >> 24);
    output[at + 1] = static_cast<char>(n >> 16);
    output[at + 2] = static_cast<char>(n >> 8);
    output[at + 3] = static_cast<char>(n);
}

ByteToJsonObjectDecoder::ByteToJsonObjectDecoder(std::size_t maxFrameLength) : maxFrameLength_(maxFrameLength) {}

void ByteToJsonObjectDecoder::Decode(std::string_view input, std::vector<Json>& output) {
    if (failed_) throw FrameError("the frame stream already failed");
    auto fail = [this](const std::string& why) {
        failed_ = true;
        buffer_.clear();
        readPos_ = 0;
        throw FrameError(why);
    };
    // Whole frames are read straight from `input` while nothing is held back;
    // only a frame split over reads is gathered in the buffer.
    std::string_view pending = input;
    if (readPos_ < buffer_.size()) {
        // Read bytes are dropped only once they exceed half the buffer, so the erase moves fewer
        // bytes than it frees: at position 60 of 100 it moves 40.
        if (readPos_ > 0 && readPos_ > buffer_.size() / 2) {
            buffer_.erase(0, readPos_);
            readPos_ = 0;
        }
        buffer_.append(input);
        // Taken after the append, which may reallocate the buffer and would leave an earlier view
        // dangling.
        pending = std::string_view(buffer_).substr(readPos_);
    } else {
        buffer_.clear();
        readPos_ = 0;
    }
    std::size_t used = 0;
    while (pending.size() - used >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(pending.data() + used);
        const auto length = static_cast<std::int32_t>((std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                                                      (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]));
        if (length < 0) fail("negative frame length " + std::to_string(length));
        if (static_cast<std::size_t>(length) > maxFrameLength_)
            fail("frame length " + std::to_string(length) + " exceeds the limit of " + std::to_string(maxFrameLength_));
        // The length prefix stays unread as well, so the next call reads it again. With a length
        // of 10 and 10 bytes pending, only 6 belong to the payload.
        if (pending.size() - used - 4 < static_cast<std::size_t>(length)) break; // wait for the rest
        const std::string_view payload = pending.substr(used + 4, static_cast<std::size_t>(length));
        // The parser itself refuses bad UTF-8, so the full scan runs first only
        // when there are brackets enough to nest too deep, and afterwards to
        // name the fault of a payload the parser refused.
        std::string why;
        if (OpenBrackets(payload) > kMaxDepth && !ScanPayload(payload, kMaxDepth, why)) fail(why);
        Json object;
        try {
            object = Json::parse(payload);
        } catch (const Json::exception& e) {
            if (!ScanPayload(payload, kMaxDepth, why)) fail(why);
            fail(std::string("the payload is not JSON: ") + e.what());
        }
        if (!object.is_object()) fail(std::string("the payload is a JSON ") + object.type_name() + ", not an object");
        used += 4 + static_cast<std::size_t>(length);
        output.push_back(std::move(object));
    }
    if (pending.data() == input.data()) {
        // Keep only the unread tail of this input.
        if (used < input.size()) buffer_.assign(input.substr(used));
    } else {
        // The position moves on without erasing; the next call decides whether to compact. Both
        // are reset once everything is read.
        readPos_ += used;
        if (readPos_ == buffer_.size()) {
            buffer_.clear();
            readPos_ = 0;
        }
    }
}

} // namespace Network
