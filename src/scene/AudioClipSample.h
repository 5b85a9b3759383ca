#pragma once
// The voice track's file record: one audio clip's samples in the binary object
// serialiser's format under the .NET class name Decoration.Video.AudioClipSample.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial/Nrbf.h"
#include "host/serial/Result.h"

namespace Decoration::Video {

struct AudioClipSample {
    std::int32_t frequency = 0; // samples per second per channel
    std::int32_t samples = 0;   // length in samples per channel
    std::int32_t channels = 0;
    std::vector<float> sample;  // samples x channels values, channels interleaved

    static const host::nrbf::ClassSpec& Spec();
    static constexpr std::string_view ClassName = "Decoration.Video.AudioClipSample";

    std::string ToBytes() const;
    // Refuses a stream of another class, and a clip whose sample data does not
    // hold samples x channels values or whose rate or channel count is not positive.
    static host::serial::Result<AudioClipSample> FromBytes(std::string_view bytes);

    bool operator==(const AudioClipSample&) const = default;
};

} // namespace Decoration::Video
