/*
 * Stores typed JSON values under string keys, one JSON object per file. Each edit of an existing
 * file reads and checks the whole document, changes one entry in memory and writes everything
 * back. No lock spans the read and the write, so edits of one file must not overlap. Failures come
 * back as a Status or Result with a message.
 */
#include "host/serial/KeyedSerializer.h"

#include "host/core/Files.h"

namespace host::serial {

namespace fs = std::filesystem;

namespace {
fs::path Resolve(const fs::path& file) { return file.empty() ? KeyedSerializer::DefaultFile() : file; }
const char* const TypeMember = "__type";
const char* const ValueMember = "value";

Status WriteDocument(const fs::path& path, const Json& doc) {
    if (!host::WriteFileAtomic(path, KeyedSerializer::Text(doc) + "\n")) return Fail("cannot write " + path.string());
    return {};
}
} // namespace

fs::path KeyedSerializer::DefaultFile() { return Paths::PersistentDataPath() / std::string(DefaultFileName); }

Json KeyedSerializer::Entry(std::string_view type, const Json& value) {
    Json entry = Json::object();
    // Json keeps insertion order, so the type is written ahead of the value.
    entry[TypeMember] = std::string(type);
    entry[ValueMember] = value;
    return entry;
}

Result<Json> KeyedSerializer::ReadDocument(const fs::path& file) {
    auto text = host::ReadDataFile(file, MaxFileBytes);
    if (!text) return Fail("cannot read " + file.string());
    auto doc = ParseJson(*text);
    if (!doc) return Fail(file.filename().string() + ": " + doc.error());
    if (!doc->is_object()) return Fail(file.filename().string() + ": a keyed file must hold a JSON object");
    // One malformed entry fails the whole file: {"a": 5} is refused even when another key is
    // wanted. In return, callers can use both members of an entry without checking again.
    for (auto& [key, entry] : doc->items()) {
        // The order matters: contains comes before the indexing, because operator[] on a missing
        // member would insert a null one.
        if (!entry.is_object() || !entry.contains(ValueMember) || !entry.contains(TypeMember) ||
            !entry[TypeMember].is_string())
            return Fail(file.filename().string() + ": the entry \"" + key + "\" is not a typed value");
    }
    return doc;
}

Status KeyedSerializer::Save(std::string_view key, std::string_view type, const Json& value, const fs::path& file) {
    const fs::path path = Resolve(file);
    Json doc = Json::object();
    std::error_code ec;
    if (fs::exists(path, ec)) {
        auto existing = ReadDocument(path);
        // Returning before anything is written is what leaves an unreadable file as it was.
        if (!existing) return Fail(existing.error());
        doc = std::move(existing).value();
    }
    // An existing key is replaced in its place and a new one goes last: saving "a" into a file
    // holding "a", "b" keeps that order.
    doc[std::string(key)] = Entry(type, value);
    return WriteDocument(path, doc);
}

Status KeyedSerializer::SaveOnly(std::string_view key, std::string_view type, const Json& value, const fs::path& file) {
    // The old file is never read, so this works even when its content is damaged.
    Json doc = Json::object();
    doc[std::string(key)] = Entry(type, value);
    return WriteDocument(Resolve(file), doc);
}

Result<Json> KeyedSerializer::Load(std::string_view key, std::string_view type, const fs::path& file) {
    const fs::path path = Resolve(file);
    auto doc = ReadDocument(path);
    if (!doc) return doc;
    auto it = doc->find(std::string(key));
    if (it == doc->end()) return Fail(path.filename().string() + ": no key \"" + std::string(key) + "\"");
    // get_ref throws on a type mismatch, but ReadDocument has already made sure that the type is a
    // string.
    const auto& stored = (*it)[TypeMember].get_ref<const std::string&>();
    if (!type.empty() && stored != type)
        return Fail(path.filename().string() + ": \"" + std::string(key) + "\" holds a " + stored + ", not a " +
                    std::string(type));
    // The document is local and discarded on return, so the value is moved out instead of copied.
    return std::move((*it)[ValueMember]);
}

bool KeyedSerializer::KeyExists(std::string_view key, const fs::path& file) {
    const fs::path path = Resolve(file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return false;
    auto doc = ReadDocument(path);
    // The stored type is not looked at, so Load can still fail on a key reported here.
    return doc && doc->contains(std::string(key));
}

Status KeyedSerializer::DeleteKey(std::string_view key, const fs::path& file) {
    const fs::path path = Resolve(file);
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    auto doc = ReadDocument(path);
    if (!doc) return Fail(doc.error());
    // Nothing erased means nothing to write, and the file stays untouched. Removing the last key
    // leaves a file holding an empty object, which still exists and reads as valid.
    if (doc->erase(std::string(key)) == 0) return {};
    return WriteDocument(path, doc.value());
}

bool KeyedSerializer::FileExists(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(Resolve(file), ec);
}

Status KeyedSerializer::DeleteFile(const fs::path& file) {
    const fs::path path = Resolve(file);
    std::error_code ec;
    fs::remove(path, ec);
    // remove reports a missing file by returning false without setting ec, so only real failures
    // get here.
    if (ec) return Fail("cannot delete " + path.string() + ": " + ec.message());
    return {};
}

} // namespace host::serial
