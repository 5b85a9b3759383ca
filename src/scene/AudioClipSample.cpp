/*
 * Converts a voice track to and from its binary record. ToBytes and FromBytes share one class
 * description, and FromBytes hands out a clip only after its numbers agree with its sample data.
 */
#include "scene/AudioClipSample.h"

#include <array>

namespace Decoration::Video {

using host::nrbf::MemberKind;

namespace {
// The order is part of the contract: ToBytes lists its values and FromBytes indexes v[0] to v[3]
// in this order, so a change here must be made in both.
constexpr std::array<host::nrbf::MemberSpec, 4> Members{{
    {"frequency", MemberKind::Int32},
    {"samples", MemberKind::Int32},
    {"channels", MemberKind::Int32},
    {"sample", MemberKind::SingleArray},
}};
} // namespace

const host::nrbf::ClassSpec& AudioClipSample::Spec() {
    static const host::nrbf::ClassSpec spec{ClassName, Members};
    return spec;
}

std::string AudioClipSample::ToBytes() const {
    const std::array<host::nrbf::WriteValue, 4> values{frequency, samples, channels, std::span<const float>(sample)};
    return host::nrbf::WriteObject(Spec(), values);
}

host::serial::Result<AudioClipSample> AudioClipSample::FromBytes(std::string_view bytes) {
    auto read = host::nrbf::ReadObject(bytes, Spec());
    if (!read) return host::serial::Fail(read.error());
    auto& v = read.value();
    AudioClipSample clip;
    clip.frequency = std::get<std::int32_t>(v[0]);
    clip.samples = std::get<std::int32_t>(v[1]);
    clip.channels = std::get<std::int32_t>(v[2]);
    auto* data = std::get_if<std::vector<float>>(&v[3]);
    if (!data) return host::serial::Fail("voice track without sample data");
    clip.sample = std::move(*data);
    if (clip.frequency <= 0 || clip.channels <= 0 || clip.samples < 0)
        return host::serial::Fail("voice track with a bad rate, channel count or length");
    // Multiplied in 64 bits: 1,200,000,000 samples x 2 channels would overflow 32. A clip of 3
    // samples and 2 channels needs 6 values; 0 samples with no values passes.
    if (static_cast<std::int64_t>(clip.samples) * clip.channels != static_cast<std::int64_t>(clip.sample.size()))
        return host::serial::Fail("voice track length does not match its sample data");
    return clip;
}

} // namespace Decoration::Video
