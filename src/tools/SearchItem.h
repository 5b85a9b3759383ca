#pragma once
// One entry of the model-file search list: the file's name, its outline, and
// whether it is the entry the import will load.
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Manual {

class SearchItem final : public host::Cloneable<SearchItem> {
public:
    host::Handle<host::ui::Image> outline;
    host::Handle<host::ui::Text> filename;
    host::Color normalColor{0.13f, 0.14f, 0.17f, 1};
    host::Color selectedColor{1.0f, 0.60f, 0.10f, 1};
    std::string ModelFile;
    std::string TempFile;

    void Select();
    void UnSelect();
    // A tap on the entry: the current entry is unselected, this one selected.
    void OnPointerClick();

    void OnCloned(const host::CloneMap& map) override {
        outline = map.Remap(outline);
        filename = map.Remap(filename);
    }
};

} // namespace Manual
