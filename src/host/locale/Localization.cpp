/*
 * Loads one JSON phrase table per language into a single static store and answers lookups from it,
 * trying the current language first and then the tables in fallback order. Get, SetLanguage and
 * languages load the shipped tables on first use, while language only reads the store. A
 * successful load or a real language switch fires onLanguageChanged, and enabled LocalizedText
 * components answer it by rewriting their text widget.
 */
#include "host/locale/Localization.h"

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/ui/Widgets.h"

namespace host {

namespace {
struct Tables {
    std::map<std::string, std::map<std::string, std::string>> byLanguage;
    std::vector<std::string> order;
    std::string current = "zh";
    bool loaded = false;
};
Tables& T() {
    static Tables t;
    return t;
}

// Recurses with the path so far as prefix, so {"Tips": {"Retry": "x"}} is stored as "Tips/Retry".
// Leaves that are not strings, such as numbers and arrays, are dropped.
void Flatten(const nlohmann::json& j, const std::string& prefix, std::map<std::string, std::string>& out) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = prefix.empty() ? it.key() : prefix + "/" + it.key();
        if (it->is_object())
            Flatten(*it, key, out);
        else if (it->is_string())
            out[key] = it->get<std::string>();
    }
}
} // namespace

Event<> Localization::onLanguageChanged;

bool Localization::Load(const std::filesystem::path& dir, std::string* why) {
    // Built aside and moved in only on success, so a failed load keeps the old tables.
    Tables next;
    next.current = T().current;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        auto text = ReadFile(entry.path());
        if (!text) continue;
        auto j = nlohmann::json::parse(*text, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            Debug::LogWarning("localisation: " + entry.path().filename().string() + " is not a JSON object");
            continue;
        }
        const std::string lang = entry.path().stem().string();
        Flatten(j, "", next.byLanguage[lang]);
        next.order.push_back(lang);
    }
    // Directory order is unspecified; sorting makes the fallback order repeatable. Files en, fr
    // and zh end up as zh, en, fr after the rotation below.
    std::sort(next.order.begin(), next.order.end());
    if (next.byLanguage.empty()) {
        if (why) *why = "no phrase tables in " + dir.string();
        return false;
    }
    // The tables the phrases were written in come first as fallbacks.
    if (auto it = std::find(next.order.begin(), next.order.end(), "zh"); it != next.order.end())
        std::rotate(next.order.begin(), it, it + 1);
    if (!next.byLanguage.count(next.current)) next.current = next.order.front();
    next.loaded = true;
    // Must come before the event, because listeners call Get at once and need the new tables with
    // loaded already set.
    T() = std::move(next);
    onLanguageChanged.Invoke();
    return true;
}

void Localization::EnsureLoaded() {
    if (T().loaded) return;
    std::string why;
    if (!Load(Paths::StreamingAssetsPath() / "locale", &why)) {
        T().loaded = true; // do not retry every frame
        Debug::LogWarning("localisation: " + why);
    }
}

std::vector<std::string> Localization::languages() {
    EnsureLoaded();
    return T().order;
}

const std::string& Localization::language() { return T().current; }

void Localization::SetLanguage(const std::string& lang) {
    EnsureLoaded();
    if (lang == T().current) return;
    // A language without a table is accepted; Get then answers from the fallback order.
    T().current = lang;
    onLanguageChanged.Invoke();
}

std::optional<std::string> Localization::Get(const std::string& path) {
    EnsureLoaded();
    auto& t = T();
    if (auto it = t.byLanguage.find(t.current); it != t.byLanguage.end())
        if (auto p = it->second.find(path); p != it->second.end()) return p->second;
    for (auto& lang : t.order)
        if (auto p = t.byLanguage[lang].find(path); p != t.byLanguage[lang].end()) return p->second;
    return std::nullopt;
}

std::string LocalizedText::Phrase() const {
    if (!phrasePath_) return {};
    return Localization::Get(*phrasePath_).value_or(std::string());
}

void LocalizedText::Refresh() {
    if (auto* t = gameObject().GetComponent<ui::Text>()) t->text = Phrase();
}

void LocalizedText::OnEnable() {
    listener_ = Localization::onLanguageChanged.AddListener([h = Handle<LocalizedText>(this)] {
        if (h) h->Refresh();
    });
    // Catches up with a language switch that happened while the component was disabled.
    Refresh();
}

void LocalizedText::OnDisable() {
    if (listener_) Localization::onLanguageChanged.RemoveListener(listener_);
    listener_ = 0;
}

} // namespace host
