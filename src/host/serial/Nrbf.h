#pragma once
// The binary object serialiser: one object of a serialisable .NET class with
// primitive and primitive-array members, in the published MS-NRBF format
// ([MS-NRBF], .NET Remoting: Binary Format Data Structure), as .NET's
// BinaryFormatter writes and reads it.
//
// A stream we write:
//   SerializedStreamHeader   root id 1, header id -1, version 1.0
//   BinaryLibrary            id 2, the library name
//   ClassWithMembersAndTypes id 1, class name, member names, member types, library 2,
//                            then the member values in order: an int or float inline,
//                            an array as a MemberReference to id 3, 4, ... in member order
//   ArraySinglePrimitive     one per array member, ids 3, 4, ... (length, type, elements)
//   MessageEnd
//
// The reader takes exactly this layout with any ids, as BinaryFormatter (also
// Mono's) writes it, plus ObjectNull for a null array member. Anything else is
// refused: other record kinds, another class name, missing, extra or retyped
// members, lengths beyond the bytes present, dangling references, trailing bytes.
// No allocation is larger than the input.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/serial/Result.h"

namespace host::nrbf {

enum class MemberKind : std::uint8_t { Int32, Single, Int32Array, SingleArray };

struct MemberSpec {
    std::string_view name;
    MemberKind kind;
};

// The class as .NET names it: namespace-qualified class name and its saved
// members in declaration order.
struct ClassSpec {
    std::string_view className;
    std::span<const MemberSpec> members;
};

// The library name written beside the class name; .NET resolves the class in
// the assembly of this name.
inline constexpr std::string_view DefaultLibraryName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

using WriteValue = std::variant<std::int32_t, float, std::span<const std::int32_t>, std::span<const float>>;

// A member read back. A null array member reads as NullArray.
struct NullArray {
    bool operator==(const NullArray&) const = default;
};
using ReadValue = std::variant<std::int32_t, float, std::vector<std::int32_t>, std::vector<float>, NullArray>;

// The stream of one object; values in the spec's member order, each of its member's kind.
// Throws std::invalid_argument when a value does not fit its member.
std::string WriteObject(const ClassSpec& spec, std::span<const WriteValue> values,
                        std::string_view libraryName = DefaultLibraryName);

// The members of the one object of the stream, in the spec's member order.
serial::Result<std::vector<ReadValue>> ReadObject(std::span<const std::uint8_t> bytes, const ClassSpec& spec);
inline serial::Result<std::vector<ReadValue>> ReadObject(std::string_view bytes, const ClassSpec& spec) {
    return ReadObject(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), spec);
}

} // namespace host::nrbf
