/*
 * Lists the creation files of a folder as rows and renames one or all of them. A row's button or
 * the batch rename leads to RenameCreationFile, which checks the name, builds the new text in
 * memory, writes it to a staging file and links that into place. Side files move next and the old
 * file is removed last, so a failure before that point still has the original. Rows hold the
 * current path, which must follow each rename for the next one to work.
 */
#include "devtests/CreationRename.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/serial/KeyedSerializer.h"
#include "scene/CreationFile.h"
#include "scene/SaveModel.h"

namespace Test {
namespace fs = std::filesystem;
using host::serial::Json;
using host::serial::KeyedSerializer;

namespace {

constexpr std::string_view kKeyedEnding = ".es.creation";
// The keyed ending also ends with this one, so a single test for it finds both formats.
constexpr std::string_view kPlainEnding = ".creation";
constexpr std::uintmax_t kMaxPlainBytes = std::uintmax_t(64) << 20;

bool EndsWith(std::string_view s, std::string_view end) {
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void Refuse(const fs::path& file, const std::string& why) {
    host::Debug::LogError("cannot rename " + file.string() + ": " + why);
}

// Puts `from` at `to` only if nothing is there (link, then unlink).
bool MoveNoReplace(const fs::path& from, const fs::path& to, std::string& why) {
    // link fails with EEXIST when the name is taken, in one step, where a rename would replace the
    // file. Both paths must lie on the same file system.
    if (::link(from.c_str(), to.c_str()) != 0) {
        why = to.filename().string() + (errno == EEXIST ? " exists already" : ": " + std::string(std::strerror(errno)));
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// The number a name starts with: its first run of digits, compared by value
// however long it is.
std::string LeadingNumber(const std::string& name) {
    auto first = std::find_if(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
    auto last = std::find_if(first, name.end(), [](unsigned char c) { return !std::isdigit(c); });
    std::string digits(first, last);
    // Leading zeros go, so "007b12" gives "7". With no digits, or only zeros, the result is empty;
    // min turns npos into the full length for the latter.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
}

bool NumberLess(const std::string& a, const std::string& b) {
    // Needs numbers without leading zeros: then the longer one is larger, so "9" comes before
    // "10", and equal lengths compare digit by digit. Empty sorts first, as zero.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

std::optional<std::string> RefusedCreationName(const std::string& name) {
    if (name.empty() || std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }))
        return "the name is empty";
    if (auto why = host::UnsafeNameReason(name)) return why;
    // A plain file named "a.es" would become "a.es.creation" and be taken for a keyed file from
    // then on.
    if (name.find(Creation::Model::KeyedMarker) != std::string::npos) return "the name holds \".es\"";
    if (name == Creation::Model::AutosaveId) return "the name is the autosave's";
    // The keyed ending takes 12 bytes and 64 more are kept free, so a name may have at most
    // MaxSafeNameLength less 76 bytes. Bytes are counted, not characters.
    if (name.size() + kKeyedEnding.size() + 64 > host::MaxSafeNameLength) return "the name is too long";
    return std::nullopt;
}

std::optional<fs::path> RenameCreationFile(const fs::path& file, const std::string& newName) {
    if (auto why = RefusedCreationName(newName)) {
        Refuse(file, "refused name \"" + newName + "\": " + *why);
        return std::nullopt;
    }
    const std::string fileName = file.filename().string();
    const fs::path dir = file.parent_path();
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link is refused even when it points to a
    // regular file.
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        Refuse(file, "not a regular file");
        return std::nullopt;
    }
    const bool keyed = fileName.find(kKeyedEnding) != std::string::npos;
    const fs::path target = dir / (newName + std::string(keyed ? kKeyedEnding : kPlainEnding));
    // Counts as success with nothing written; BatchRename compares the paths to tell this case
    // from a real rename.
    if (target == file) return file; // already so named
    // A dangling symbolic link also counts as taken, because the link itself is examined.
    if (fs::exists(fs::symlink_status(target, ec))) {
        Refuse(file, target.filename().string() + " exists already");
        return std::nullopt;
    }

    std::string text;
    std::vector<std::pair<fs::path, fs::path>> sideFiles;
    if (keyed) {
        auto oldKey = Creation::Model::KeyOfCreationFile(fileName);
        auto document = KeyedSerializer::ReadDocument(file);
        if (!oldKey || !document) {
            Refuse(file, document ? "no key in the name" : document.error());
            return std::nullopt;
        }
        Json doc = std::move(document).value();
        // Each test guards the lookup in the next one, so a document of another shape is refused
        // before it is changed.
        if (!doc.is_object() || !doc.contains(*oldKey) || !doc[*oldKey].is_object() ||
            !doc[*oldKey].contains("value") || !doc[*oldKey]["value"].is_object()) {
            Refuse(file, "no record under the key " + *oldKey);
            return std::nullopt;
        }
        // Copied out before the old key is erased. Only this entry changes key and id; other
        // entries of the document stay.
        Json entry = doc[*oldKey];
        entry["value"]["id"] = newName;
        doc.erase(*oldKey);
        doc[newName] = std::move(entry);
        text = KeyedSerializer::Text(doc);
        // The side files follow the record's new name.
        const std::string oldStem = *oldKey + std::string(Creation::Model::KeyedMarker);
        const std::string newStem = newName + std::string(Creation::Model::KeyedMarker);
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string n = e.path().filename().string();
            std::error_code fe;
            // With key "3" and new name "1", "3.es-x.dat" starts with "3.es-" and becomes
            // "1.es-x.dat": the part from the dash on is kept.
            if (n.rfind(oldStem + "-", 0) == 0 && EndsWith(n, ".dat") && e.is_regular_file(fe))
                sideFiles.emplace_back(e.path(), dir / (newStem + n.substr(oldStem.size())));
        }
        // All side names are checked before anything is written, so a clash found here needs no
        // undoing.
        for (const auto& [from, to] : sideFiles)
            if (fs::exists(fs::symlink_status(to, ec))) {
                Refuse(file, to.filename().string() + " exists already");
                return std::nullopt;
            }
    } else {
        auto bytes = host::ReadDataFile(file, kMaxPlainBytes);
        // Parsing without exceptions gives a discarded value for bad text, so unreadable,
        // malformed and non-object files all end in the refusal below.
        Json j = bytes ? Json::parse(*bytes, nullptr, false) : Json();
        if (!j.is_object()) {
            Refuse(file, "not a JSON object");
            return std::nullopt;
        }
        j["id"] = newName;
        text = j.dump();
    }

    // Written beside the target, then put in place only if the name is still free.
    const fs::path staged = dir / (".rename-" + host::NewGuid());
    if (!host::WriteFileAtomic(staged, text)) {
        Refuse(file, "cannot write in " + dir.string());
        return std::nullopt;
    }
    std::string why;
    // The earlier check may be out of date by now; this link is what decides whether the name is
    // free.
    if (!MoveNoReplace(staged, target, why)) {
        fs::remove(staged, ec);
        Refuse(file, why);
        return std::nullopt;
    }
    // Pairs already moved, kept so that a later failure can send them back.
    std::vector<std::pair<fs::path, fs::path>> moved;
    for (const auto& [from, to] : sideFiles) {
        if (!MoveNoReplace(from, to, why)) {
            // Back as it was: the moved side files return, the new file goes.
            for (const auto& [f, t] : moved) MoveNoReplace(t, f, why);
            fs::remove(target, ec);
            Refuse(file, why);
            return std::nullopt;
        }
        moved.emplace_back(from, to);
    }
    // Last of all: until here the original is untouched, which is what lets the steps above be
    // undone.
    fs::remove(file, ec);
    return target;
}

std::vector<fs::path> ListCreationFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::error_code fe;
        const std::string n = e.path().filename().string();
        // is_regular_file follows links, hence the separate symlink test. The ending is tested
        // first, so front() never sees an empty name.
        if (EndsWith(n, kPlainEnding) && n.front() != '.' && e.is_regular_file(fe) && !e.is_symlink(fe))
            files.push_back(e.path());
    }
    if (ec) host::Debug::LogError("cannot list " + dir.string() + ": " + ec.message());
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string na = LeadingNumber(a.filename().string()), nb = LeadingNumber(b.filename().string());
        // "2.creation" comes before "10.creation"; "02.creation" and "2.creation" have the same
        // number and fall back to the name.
        if (na != nb) return NumberLess(na, nb);
        return a.filename() < b.filename();
    });
    return files;
}

void CreationOperation::Show(const fs::path& file) {
    file_ = file;
    if (auto* t = oldName.Get()) t->text = file.filename().string();
    if (auto* t = oldFullName.Get()) t->text = file.string();
}

// Without an input field the name is empty, which is refused like a blank one.
bool CreationOperation::Rename() { return RenameTo(newName ? newName->text() : std::string()); }

bool CreationOperation::RenameTo(const std::string& name) {
    auto renamed = RenameCreationFile(file_, name);
    if (!renamed) return false;
    // Moves the row on to the new path, so a second rename starts from the file that now exists.
    // After a refusal the row keeps its old path.
    Show(*renamed);
    return true;
}

void FileHandler::ClearContent() {
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    if (!content) return;
    // Destroyed at once, so that Rows() does not find old rows beside the new ones.
    for (auto* child : content->transform().Children()) scene().DestroyImmediate(&child->gameObject());
}

std::vector<CreationOperation*> FileHandler::Rows() const {
    std::vector<CreationOperation*> rows;
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    if (!content) return rows;
    // Keeps the order of the children, which gives BatchRename its numbers. The pointers are good
    // only until the list is cleared.
    for (auto* child : content->transform().Children())
        if (auto* row = child->gameObject().GetComponent<CreationOperation>()) rows.push_back(row);
    return rows;
}

void FileHandler::LoadCreation() {
    // Cleared before the folder is checked, so a wrong path leaves an empty list rather than the
    // previous folder's rows.
    ClearContent();
    auto* scroll = scrollRect.Get();
    auto* content = scroll ? scroll->content.Get() : nullptr;
    auto* templ = rowTemplate.Get();
    if (!content || !templ || !inputField) return;
    std::error_code ec;
    const fs::path dir = inputField->text();
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        host::Debug::LogWarning("not a folder: " + dir.string());
        return;
    }
    int i = 0;
    for (const auto& file : ListCreationFiles(dir)) {
        host::GameObject* row = scene().Instantiate(*templ, &content->transform());
        row->SetName(host::NewGuid());
        // Rows are stacked downwards: at a height of 130 they sit at 0, -130, -260.
        if (auto* r = host::ui::RectOf(*row)) r->anchoredPosition = {r->anchoredPosition.x, -rowHeight * i};
        ++i;
        row->SetActive(true);
        auto* op = row->GetComponent<CreationOperation>();
        if (!op) continue;
        op->Show(file);
        // Copies keep no listeners: the row's button is wired here.
        host::Handle<CreationOperation> h(op);
        // The listener holds a handle, not the pointer, because a reload destroys the row.
        for (auto* button : row->GetComponentsInChildren<host::ui::Button>())
            button->onClick.AddListener([h] {
                if (auto* o = h.Get()) o->Rename();
            });
    }
    // Makes the scroll content as tall as its rows: three at 130 give 390, none gives 0.
    if (auto* r = content) r->sizeDelta = {r->sizeDelta.x, rowHeight * i};
}

int FileHandler::BatchRename() {
    int renamed = 0, position = 0;
    for (auto* row : Rows()) {
        // The position advances even when a rename is refused. With "0.creation" and "1.creation",
        // the first wants "1", which is taken, and stays; the second becomes "2", and the result
        // is 1.
        const std::string name = std::to_string(++position);
        const fs::path before = row->file();
        if (row->RenameTo(name) && row->file() != before) ++renamed;
    }
    // Only after the loop, since reloading destroys the rows being walked; it also puts the list
    // in its new order.
    LoadCreation();
    return renamed;
}

} // namespace Test
