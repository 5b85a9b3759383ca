#include "frame/LocalizationController.h"

namespace Common {

void LocalizationController::Awake() {
    // Every entry of the scene, inactive ones too; a later entry for the same type wins.
    for (auto& root : scene().roots())
        for (auto* tip : root->GetComponentsInChildren<LocalizedTip>(true)) _localizedDict[tip->type] = tip->phrasePath;
}

std::optional<std::string> LocalizationController::PhrasePath(LocalizedType localizedType) const {
    auto it = _localizedDict.find(localizedType);
    if (it == _localizedDict.end()) return std::nullopt;
    return it->second;
}

} // namespace Common
