#pragma once
// Phrase tables and the component that shows a phrase by its path. A table
// is a JSON file per language in the assets' "locale" folder ("zh.json",
// "en.json"), nested objects whose leaves are phrases; a path joins the keys
// with '/', such as "Tips/NetConnectError".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Event.h"
#include "host/scene/Scene.h"

namespace host {

class Localization {
public:
    // Reads every table in dir; false (with why) when none could be read.
    static bool Load(const std::filesystem::path& dir, std::string* why = nullptr);
    // Loads the tables shipped in the assets when none are loaded yet.
    static void EnsureLoaded();
    static std::vector<std::string> languages();
    static const std::string& language();
    // Switches the language; components showing phrases refresh.
    static void SetLanguage(const std::string& lang);
    // The phrase of the current language (falling back to the first table that has it).
    static std::optional<std::string> Get(const std::string& path);
    static Event<> onLanguageChanged;
};

// Shows the phrase of `phrasePath` on the text widget of its object; no path
// (or a path no table has) shows nothing.
class LocalizedText final : public Cloneable<LocalizedText> {
public:
    LocalizedText() = default;
    LocalizedText(const LocalizedText& o) : Cloneable(o), phrasePath_(o.phrasePath_) {}
    const std::optional<std::string>& phrasePath() const { return phrasePath_; }
    void SetPhrasePath(std::optional<std::string> path) {
        phrasePath_ = std::move(path);
        Refresh();
    }
    // The text shown now.
    std::string Phrase() const;
    void Refresh();
    void OnEnable() override;
    void OnDisable() override;

private:
    std::optional<std::string> phrasePath_;
    Event<>::Id listener_ = 0;
};

} // namespace host
