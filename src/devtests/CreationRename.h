#pragma once
// A developer's file list of creation files: list a folder's creation files
// in the order of the number their names start with, and rename one or all
// of them ("1", "2", ...), each keeping its format. A keyed file's record
// takes the new id under the new key and its side files follow its name.
//
// A typed name must be usable as a creation id (a safe file name without the
// keyed marker); a rename never replaces an existing file: it fails, logged,
// and leaves every file as it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"
#include "host/ui/Widgets.h"

namespace Test {

// Why `name` cannot be a creation's new name, or nullopt when it can.
std::optional<std::string> RefusedCreationName(const std::string& name);

// Renames one creation file to newName (".es.creation" for a keyed file,
// ".creation" for a plain JSON one) in its own folder. Gives the new path, or
// nullopt after logging why nothing was changed.
std::optional<std::filesystem::path> RenameCreationFile(const std::filesystem::path& file, const std::string& newName);

// The creation files ("*.creation", keyed ones included) directly in dir,
// ordered by the first run of digits in each name (as a number; a name
// without digits counts as 0), then by name.
std::vector<std::filesystem::path> ListCreationFiles(const std::filesystem::path& dir);

class CreationOperation final : public host::Cloneable<CreationOperation> {
public:
    host::Handle<host::ui::Text> oldName, oldFullName;
    host::Handle<host::ui::InputField> newName;

    // Shows the file in the labels.
    void Show(const std::filesystem::path& file);
    const std::filesystem::path& file() const { return file_; }
    // Renames the file to the typed name; false (logged) when refused.
    bool Rename();
    bool RenameTo(const std::string& name);

    void OnCloned(const host::CloneMap& map) override {
        oldName = map.Remap(oldName);
        oldFullName = map.Remap(oldFullName);
        newName = map.Remap(newName);
    }

private:
    std::filesystem::path file_;
};

class FileHandler final : public host::Cloneable<FileHandler> {
public:
    host::Handle<host::ui::InputField> inputField;
    host::Handle<host::ui::ScrollRect> scrollRect;
    // The template of a row (inactive, outside the list); each row is a copy.
    // Its button (if any) renames the row's file to the typed name.
    host::Handle<host::GameObject> rowTemplate;
    float rowHeight = 130;

    void LoadCreation();
    // Names the listed files "1", "2", ... in their order; a name that is
    // taken by another file stays unchanged (logged). Gives how many were renamed.
    int BatchRename();
    void ClearContent();
    std::vector<CreationOperation*> Rows() const;

    void OnCloned(const host::CloneMap& map) override {
        inputField = map.Remap(inputField);
        scrollRect = map.Remap(scrollRect);
        rowTemplate = map.Remap(rowTemplate);
    }
};

} // namespace Test
