/*
 * Checks one competition row of a server reply and copies it into a record, and answers taps on
 * the two kinds of item on the competition board. Parsing stops at the first required key that is
 * missing or of another type and hands the reason back, so no half-filled record leaves it. A tap
 * only starts a coroutine, and on a controller rather than on the tapped item: the competition
 * controller switches to the tapped row, the gallery controller loads the tapped entry. Without
 * that controller the tap does nothing.
 */
#include "collections/CompetitionItem.h"

#include "collections/CompetitionController.h"
#include "net/NetRequestConfig.h"
#include "store/GalleryController.h"

namespace Collections {

using Network::Json;

std::optional<CompetitionInfo> CompetitionInfo::Parse(const Json& row, std::string* why) {
    auto fail = [why](const std::string& reason) -> std::optional<CompetitionInfo> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!row.is_object()) return fail("not an object");
    CompetitionInfo info;
    auto id = row.find("id");
    if (id == row.end() || !id->is_number_integer()) return fail("no integer \"id\"");
    info.Id = id->get<std::int64_t>();
    // Both flags go through the same check; a 0 or 1 in place of true or false refuses the row.
    for (auto [key, out] : {std::pair{"rank", &info.AutoRank}, std::pair{"rank_show", &info.RankShow}}) {
        auto it = row.find(key);
        if (it == row.end() || !it->is_boolean()) return fail(std::string("no boolean \"") + key + "\"");
        *out = it->get<bool>();
    }
    for (auto [key, out] : {std::pair{"summary", &info.Title}, std::pair{"detail", &info.Description}}) {
        auto it = row.find(key);
        if (it == row.end() || !it->is_string()) return fail(std::string("no text \"") + key + "\"");
        *out = it->get<std::string>();
    }
    auto limits = row.find("limits");
    if (limits == row.end() || !limits->is_number_integer()) return fail("no integer \"limits\"");
    info.Limits = static_cast<int>(limits->get<std::int64_t>());
    if (auto it = row.find("subTitle"); it != row.end() && it->is_string()) info.SubTitle = it->get<std::string>();
    // The deadline is optional: a missing, empty or unreadable one does not refuse the row but
    // leaves the year 9999 default in place.
    if (auto it = row.find("deadline"); it != row.end() && it->is_string() && !it->get<std::string>().empty()) {
        if (auto t = ParseServerTime(it->get<std::string>())) info.Deadline = t->written;
    }
    return info;
}

void CompetitionItem::OnPointerClick(host::ui::PointerEventData&) {
    if (auto* c = CompetitionController::Instance) c->StartCoroutine(c->SwitchCompetition(this));
}

host::Color CompetitionCreationItem::RankColor(int weight) const {
    switch (weight) {
    case 1: return firstRank;
    case 2: return secondRank;
    case 3: return thirdRank;
    default: return otherRank;
    }
}

std::string CompetitionCreationItem::DownloadPrefix() const {
    return Network::NetRequestConfig::DownloadUrl(Network::Collection::Competition,
                                                  Network::NetRequestConfig::CurrentServerType()) +
           "/" + std::to_string(CompetitionId);
}

void CompetitionCreationItem::OnPointerClick(host::ui::PointerEventData&) {
    if (auto* g = Gallery::GalleryController::Instance) g->StartCoroutine(LoadCreationInScene());
}

host::Task<void> CompetitionCreationItem::LoadCreationInScene() {
    co_await OpenServerCreation(DownloadPrefix(), CreationName, SubPath, Gallery::GalleryType::Component,
                                Gallery::GalleryType::Competition);
}

} // namespace Collections
