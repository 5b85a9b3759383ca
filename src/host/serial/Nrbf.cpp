/*
 * Turns one object with int, float and array members into a byte stream and back. Writer appends
 * little-endian values to a growing string; WriteObject drives it, emitting the class record with
 * references first and the arrays they name afterwards. Cursor is the counterpart, whose reads
 * return false instead of running past the end of the input. ReadObject collects the records
 * through it and resolves references once the end marker has been seen. Both directions derive a
 * member's type codes from its kind with the same functions.
 */
#include "host/serial/Nrbf.h"

#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace host::nrbf {

using serial::Fail;

namespace {

// Record kinds ([MS-NRBF] 2.1.2.1) and the type enumerations (2.1.2.2, 2.1.2.3).
enum Record : std::uint8_t {
    SerializedStreamHeader = 0,
    ClassWithMembersAndTypes = 5,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ArraySinglePrimitive = 15,
};
enum BinaryType : std::uint8_t { Primitive = 0, PrimitiveArray = 7 };
enum PrimitiveType : std::uint8_t { Int32 = 8, Single = 11 };

constexpr std::int32_t RootId = 1;
constexpr std::int32_t HeaderId = -1;
constexpr std::int32_t LibraryId = 2;
// Arrays count up from here, past the ids of the object and the library, so no two share an id.
constexpr std::int32_t FirstArrayId = 3;

bool IsArray(MemberKind k) { return k == MemberKind::Int32Array || k == MemberKind::SingleArray; }
// A new MemberKind needs this function, PrimitiveOf, KindName and the fit check in WriteObject
// extended together.
std::uint8_t BinaryTypeOf(MemberKind k) { return IsArray(k) ? PrimitiveArray : Primitive; }
// An array kind yields the code of its elements, which also heads the array's own record, so
// ReadObject can compare the two.
std::uint8_t PrimitiveOf(MemberKind k) {
    return (k == MemberKind::Int32 || k == MemberKind::Int32Array) ? Int32 : Single;
}
const char* KindName(MemberKind k) {
    switch (k) {
    case MemberKind::Int32: return "Int32";
    case MemberKind::Single: return "Single";
    case MemberKind::Int32Array: return "Int32[]";
    case MemberKind::SingleArray: return "Single[]";
    }
    return "?";
}

// ---- writing ----

class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void I32(std::int32_t v) { Raw32(&v, 1); }
    // Appends n four-byte values lowest byte first, whatever the host's own order: 0x01020304 is
    // stored as 04 03 02 01.
    template <class T>
    void Raw32(const T* data, std::size_t n) {
        static_assert(sizeof(T) == 4);
        const std::size_t at = out_.size();
        out_.resize(at + n * 4);
        if constexpr (std::endian::native == std::endian::little) {
            // An empty span may carry a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (n) std::memcpy(out_.data() + at, data, n * 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t u;
                std::memcpy(&u, data + i, 4);
                for (int b = 0; b < 4; ++b) out_[at + i * 4 + b] = static_cast<char>((u >> (8 * b)) & 0xFF);
            }
        }
    }
    // LengthPrefixedString: 7-bit encoded byte length, then UTF-8.
    void String(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        // Runs at least once, so an empty string still gets its length byte 0. A length of 200
        // gives 0xC8 (the low seven bits, 72, plus the continue bit) and then 0x01.
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            U8(b);
        } while (n);
        out_.append(s);
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// ---- reading ----

class Cursor {
public:
    Cursor(const std::uint8_t* p, std::size_t n) : p_(p), left_(n) {}
    std::size_t left() const { return left_; }
    std::size_t offset() const { return offset_; }
    bool U8(std::uint8_t& v) {
        if (left_ < 1) return false;
        v = *p_;
        Advance(1);
        return true;
    }
    template <class T>
    bool Raw32(T* out, std::size_t n) {
        static_assert(sizeof(T) == 4);
        // Dividing what is left avoids overflow in n * 4. With 11 bytes left, 2 values fit; n = 3
        // fails and the cursor stays put.
        if (n > left_ / 4) return false;
        if constexpr (std::endian::native == std::endian::little) {
            if (n) std::memcpy(out, p_, n * 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                std::uint32_t u = 0;
                for (int b = 0; b < 4; ++b) u |= static_cast<std::uint32_t>(p_[i * 4 + b]) << (8 * b);
                std::memcpy(out + i, &u, 4);
            }
        }
        Advance(n * 4);
        return true;
    }
    bool I32(std::int32_t& v) { return Raw32(&v, 1); }
    bool String(std::string& s) {
        std::uint32_t n = 0;
        for (int i = 0;; ++i) {
            std::uint8_t b;
            if (i == 5 || !U8(b)) return false;
            // The fifth byte starts at bit 28, so its low three bits are the last that fit. The
            // mask also rejects a further continue bit.
            if (i == 4 && (b & 0xF8)) return false; // more than 31 bits
            // Undoes Writer::String: 0xC8 0x01 gives 72 + (1 << 7) = 200.
            n |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        // Tested before assign, so a false length cannot cause a large allocation.
        if (n > left_) return false;
        s.assign(reinterpret_cast<const char*>(p_), n);
        Advance(n);
        return true;
    }

private:
    void Advance(std::size_t n) {
        p_ += n;
        left_ -= n;
        offset_ += n;
    }
    const std::uint8_t* p_;
    std::size_t left_;
    std::size_t offset_ = 0;
};

// primitive tells which of the two vectors holds the elements; the other stays empty.
struct ArrayRecord {
    std::uint8_t primitive;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
};

// A member's value as read from the class record, before references are resolved.
struct PendingValue {
    // An Inline value lies in i or f according to the member's kind; id has meaning for Reference
    // alone.
    enum { Inline, Reference, Null } how = Inline;
    std::int32_t id = 0;
    std::int32_t i = 0;
    float f = 0;
};

} // namespace

// Goes over the values twice, because the class record holds its member values in one block and
// the arrays follow as records of their own. Both passes number the arrays in member order, which
// is what ties a reference to its array.
std::string WriteObject(const ClassSpec& spec, std::span<const WriteValue> values, std::string_view libraryName) {
    if (values.size() != spec.members.size()) throw std::invalid_argument("member count differs from the class");
    std::size_t payload = 256 + libraryName.size() + spec.className.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const MemberKind k = spec.members[i].kind;
        // The variant must hold the exact alternative; nothing is converted, so an int given for a
        // Single member throws.
        const bool fits = (k == MemberKind::Int32 && std::holds_alternative<std::int32_t>(values[i])) ||
                          (k == MemberKind::Single && std::holds_alternative<float>(values[i])) ||
                          (k == MemberKind::Int32Array && std::holds_alternative<std::span<const std::int32_t>>(values[i])) ||
                          (k == MemberKind::SingleArray && std::holds_alternative<std::span<const float>>(values[i]));
        if (!fits) throw std::invalid_argument("value of member " + std::string(spec.members[i].name) + " is not a " + KindName(k));
        // A rough allowance for type codes, references and record headers. It just sizes the
        // reserve; the buffer grows if the estimate is short.
        payload += spec.members[i].name.size() + 16;
        if (auto* a = std::get_if<std::span<const std::int32_t>>(&values[i])) payload += a->size() * 4;
        if (auto* a = std::get_if<std::span<const float>>(&values[i])) payload += a->size() * 4;
    }

    Writer w(payload);
    w.U8(SerializedStreamHeader);
    w.I32(RootId);
    w.I32(HeaderId);
    w.I32(1);
    w.I32(0);

    w.U8(BinaryLibrary);
    w.I32(LibraryId);
    w.String(libraryName);

    w.U8(ClassWithMembersAndTypes);
    w.I32(RootId);
    w.String(spec.className);
    w.I32(static_cast<std::int32_t>(spec.members.size()));
    for (auto& m : spec.members) w.String(m.name);
    // The type codes of the members are written as one column and their element codes as a second,
    // not as pairs.
    for (auto& m : spec.members) w.U8(BinaryTypeOf(m.kind));
    for (auto& m : spec.members) w.U8(PrimitiveOf(m.kind));
    w.I32(LibraryId);

    // With members Int32, Int32[], Single[] the class record holds the int, then references 3 and
    // 4.
    std::int32_t nextId = FirstArrayId;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto* v = std::get_if<std::int32_t>(&values[i])) {
            w.I32(*v);
        } else if (auto* f = std::get_if<float>(&values[i])) {
            w.Raw32(f, 1);
        } else {
            w.U8(MemberReference);
            w.I32(nextId++);
        }
    }
    // Restarting the count gives the same ids again: the Int32[] above becomes record 3, the
    // Single[] record 4.
    nextId = FirstArrayId;
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto writeArray = [&](auto span, std::uint8_t primitive) {
            // The record stores its length as a signed 32-bit number. Throwing here drops the
            // partly filled Writer, so the caller gets no half stream.
            if (span.size() > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("array too long");
            w.U8(ArraySinglePrimitive);
            w.I32(nextId++);
            w.I32(static_cast<std::int32_t>(span.size()));
            w.U8(primitive);
            w.Raw32(span.data(), span.size());
        };
        if (auto* a = std::get_if<std::span<const std::int32_t>>(&values[i])) writeArray(*a, Int32);
        if (auto* a = std::get_if<std::span<const float>>(&values[i])) writeArray(*a, Single);
    }
    w.U8(MessageEnd);
    return w.Take();
}

// Parses in two stages. The loop checks the records as they come, keeping arrays by id and member
// values by spec index. References are looked up after the end marker, since an array normally
// follows the class that names it. Bad input returns an error and no partial members.
serial::Result<std::vector<ReadValue>> ReadObject(std::span<const std::uint8_t> bytes, const ClassSpec& spec) {
    Cursor in(bytes.data(), bytes.size());
    auto truncated = [&](const char* what) {
        return Fail(std::string("binary record truncated in ") + what + " at byte " + std::to_string(in.offset()));
    };

    std::uint8_t kind;
    std::int32_t rootId, headerId, major, minor;
    if (!in.U8(kind) || kind != SerializedStreamHeader) return Fail("not a binary serialisation stream");
    if (!in.I32(rootId) || !in.I32(headerId) || !in.I32(major) || !in.I32(minor)) return truncated("the header");
    if (major != 1 || minor != 0)
        return Fail("unsupported stream version " + std::to_string(major) + "." + std::to_string(minor));

    std::map<std::int32_t, bool> libraries;
    std::map<std::int32_t, ArrayRecord> arrays;
    std::optional<std::int32_t> classId;
    // Indexed by position in the spec, not in the stream. The class record fills the entries
    // together, so once classId is set none is empty.
    std::vector<std::optional<PendingValue>> pending(spec.members.size());
    const std::size_t n = spec.members.size();

    for (;;) {
        if (!in.U8(kind)) return truncated("the record list (no end marker)");
        if (kind == MessageEnd) break;
        switch (kind) {
        case BinaryLibrary: {
            std::int32_t id;
            std::string name;
            if (!in.I32(id) || !in.String(name)) return truncated("a library record");
            if (id == 0 || !libraries.emplace(id, true).second) return Fail("bad or repeated library id " + std::to_string(id));
            break;
        }
        case ClassWithMembersAndTypes: {
            if (classId) return Fail("more than one object in the stream");
            std::int32_t id, count;
            std::string name;
            if (!in.I32(id) || !in.String(name) || !in.I32(count)) return truncated("the class record");
            if (id == 0) return Fail("object id 0");
            if (name != spec.className)
                return Fail("the stream holds a " + name + ", not a " + std::string(spec.className));
            // The sign is tested before the cast, which would turn -1 into a huge count. The
            // vectors below are sized by n from the spec, not by the stream's number.
            if (count < 0 || static_cast<std::size_t>(count) != n)
                return Fail(std::string(spec.className) + " with " + std::to_string(count) + " members, expected " +
                            std::to_string(n));
            // Members by name; each known member exactly once.
            std::vector<std::size_t> order(n);
            std::vector<bool> seen(n, false);
            for (std::size_t i = 0; i < n; ++i) {
                std::string member;
                if (!in.String(member)) return truncated("the member names");
                std::size_t j = 0;
                while (j < n && spec.members[j].name != member) ++j;
                if (j == n) return Fail("unknown member " + member + " of " + std::string(spec.className));
                if (seen[j]) return Fail("repeated member " + member);
                seen[j] = true;
                order[i] = j;
            }
            std::vector<std::uint8_t> binaryTypes(n), primitives(n);
            for (std::size_t i = 0; i < n; ++i)
                if (!in.U8(binaryTypes[i])) return truncated("the member types");
            for (std::size_t i = 0; i < n; ++i) {
                const MemberSpec& m = spec.members[order[i]];
                // Must be tested before the next byte is read: the expected kinds have exactly one
                // byte of further type information, which other kinds need not have.
                if (binaryTypes[i] != BinaryTypeOf(m.kind))
                    return Fail("member " + std::string(m.name) + " is not a " + KindName(m.kind));
                if (!in.U8(primitives[i])) return truncated("the member types");
                if (primitives[i] != PrimitiveOf(m.kind))
                    return Fail("member " + std::string(m.name) + " is not a " + KindName(m.kind));
            }
            std::int32_t library;
            if (!in.I32(library)) return truncated("the class record");
            // So the library record has to come before the class record.
            if (!libraries.count(library)) return Fail("the class refers to an undeclared library");
            for (std::size_t i = 0; i < n; ++i) {
                const MemberSpec& m = spec.members[order[i]];
                PendingValue v;
                if (m.kind == MemberKind::Int32) {
                    if (!in.I32(v.i)) return truncated("the member values");
                } else if (m.kind == MemberKind::Single) {
                    if (!in.Raw32(&v.f, 1)) return truncated("the member values");
                } else {
                    // An array member holds a nested record with its own kind byte; Int32 and
                    // Single values have none.
                    std::uint8_t ref;
                    if (!in.U8(ref)) return truncated("the member values");
                    if (ref == ObjectNull) {
                        v.how = PendingValue::Null;
                    } else if (ref == MemberReference) {
                        v.how = PendingValue::Reference;
                        if (!in.I32(v.id)) return truncated("the member values");
                    } else {
                        return Fail("member " + std::string(m.name) + " holds an unsupported record (" +
                                    std::to_string(ref) + ")");
                    }
                }
                pending[order[i]] = v;
            }
            classId = id;
            break;
        }
        case ArraySinglePrimitive: {
            std::int32_t id, length;
            std::uint8_t primitive;
            if (!in.I32(id) || !in.I32(length) || !in.U8(primitive)) return truncated("an array record");
            if (id == 0) return Fail("object id 0");
            if (length < 0) return Fail("array of negative length " + std::to_string(length));
            if (primitive != Int32 && primitive != Single)
                return Fail("array of unsupported element type " + std::to_string(primitive));
            // Tested before resize, so the allocation stays within the bytes present. A length of
            // 1000 with 100 bytes left fails, as 100 / 4 is 25.
            if (static_cast<std::size_t>(length) > in.left() / 4) return truncated("an array's elements");
            ArrayRecord a{primitive, {}, {}};
            bool read;
            if (primitive == Int32) {
                a.ints.resize(static_cast<std::size_t>(length));
                read = in.Raw32(a.ints.data(), a.ints.size());
            } else {
                a.floats.resize(static_cast<std::size_t>(length));
                read = in.Raw32(a.floats.data(), a.floats.size());
            }
            if (!read) return truncated("an array's elements");
            // Catches an array that follows the class and reuses its id; the opposite order is
            // caught after the loop.
            if (classId && *classId == id) return Fail("repeated object id " + std::to_string(id));
            if (!arrays.emplace(id, std::move(a)).second) return Fail("repeated object id " + std::to_string(id));
            break;
        }
        // The kind byte is already consumed, hence one back to give its position.
        default: return Fail("unsupported record kind " + std::to_string(kind) + " at byte " + std::to_string(in.offset() - 1));
        }
    }
    if (in.left() != 0) return Fail(std::to_string(in.left()) + " bytes after the end of the stream");
    if (!classId) return Fail("the stream holds no " + std::string(spec.className));
    if (*classId != rootId) return Fail("the stream's root is not the " + std::string(spec.className));
    // An array read before the class was stored while classId was still empty, so this clash can
    // be seen only now.
    if (arrays.count(*classId)) return Fail("repeated object id " + std::to_string(*classId));

    // An array referred to once is moved out, not copied.
    std::map<std::int32_t, int> uses;
    for (auto& v : pending)
        if (v->how == PendingValue::Reference) ++uses[v->id];

    std::vector<ReadValue> out;
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        const MemberSpec& m = spec.members[j];
        const PendingValue& v = *pending[j];
        if (m.kind == MemberKind::Int32) {
            out.emplace_back(v.i);
        } else if (m.kind == MemberKind::Single) {
            out.emplace_back(v.f);
        } else if (v.how == PendingValue::Null) {
            out.emplace_back(NullArray{});
        } else {
            auto it = arrays.find(v.id);
            if (it == arrays.end()) return Fail("member " + std::string(m.name) + " refers to a missing array");
            // Ensures that the vector picked below is the one that was filled.
            if (it->second.primitive != PrimitiveOf(m.kind))
                return Fail("member " + std::string(m.name) + " refers to an array of another type");
            // If two members share array 3, its count starts at 2: the first gets a copy and the
            // second, bringing it to 0, takes the storage. Moving earlier would leave the later
            // member an empty array.
            const bool last = --uses[v.id] == 0;
            if (m.kind == MemberKind::Int32Array) out.emplace_back(last ? std::move(it->second.ints) : it->second.ints);
            else out.emplace_back(last ? std::move(it->second.floats) : it->second.floats);
        }
    }
    return out;
}

} // namespace host::nrbf
