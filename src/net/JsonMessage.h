#pragma once
// The request envelope of the event bus and the two frame stages: every frame,
// in both directions, is a 4-byte big-endian signed length N followed by N
// bytes of UTF-8 text holding exactly one JSON object.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Network {

// Member order is on the wire, so every JSON value here keeps insertion order.
using Json = nlohmann::ordered_json;

class JsonMessage {
public:
    // An empty string or an absent object is left out of the envelope.
    std::string type;
    std::string address;
    std::string replyAddress;
    std::optional<Json> body;
    std::optional<Json> headers;

    class JsonMessageBuilder {
    public:
        JsonMessageBuilder& Type(std::string v) { type_ = std::move(v); return *this; }
        JsonMessageBuilder& Address(std::string v) { address_ = std::move(v); return *this; }
        JsonMessageBuilder& ReplyAddress(std::string v) { replyAddress_ = std::move(v); return *this; }
        JsonMessageBuilder& Body(std::optional<Json> v) { body_ = std::move(v); return *this; }
        JsonMessageBuilder& Headers(std::optional<Json> v) { headers_ = std::move(v); return *this; }
        JsonMessage Build() const;

    private:
        std::string type_, address_, replyAddress_;
        std::optional<Json> body_, headers_;
    };

    static JsonMessageBuilder Builder() { return {}; }

    // {"type", "address", "replyAddress", "body", "headers"} in this order, each only when set.
    Json ToJson() const;
};

class JsonObjectToByteEncoder {
public:
    // Appends the frame of `message` to `output`: its JSON text (the indented
    // form) as UTF-8, prefixed by the byte count. Throws std::invalid_argument
    // when a string in it is not UTF-8 or the text does not fit a frame.
    static void Encode(const Json& message, std::string& output);
};

// A frame that cannot be read: the stream behind it is out of step and its
// connection must be closed.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteToJsonObjectDecoder {
public:
    // A length above this is refused at once rather than buffered.
    static constexpr std::size_t kDefaultMaxFrameLength = 16u << 20;
    // Nesting deeper than this is refused, so no later copy or walk of a reply recurses without bound.
    static constexpr int kMaxDepth = 128;

    explicit ByteToJsonObjectDecoder(std::size_t maxFrameLength = kDefaultMaxFrameLength);

    // Accumulates `input` and appends every complete frame's object to
    // `output`, in order; a split frame waits for its last byte. A negative or
    // oversized length, a payload that is not UTF-8, or one that is not exactly
    // one JSON object throws FrameError; the objects of the frames before it are
    // in `output` by then. After an error the decoder takes no more input.
    void Decode(std::string_view input, std::vector<Json>& output);

    std::size_t buffered() const { return buffer_.size() - readPos_; }

private:
    std::size_t maxFrameLength_;
    std::string buffer_;
    std::size_t readPos_ = 0;
    bool failed_ = false;
};

} // namespace Network
