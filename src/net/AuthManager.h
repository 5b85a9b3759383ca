#pragma once
// The rights the server grants this device, kept as flags that the features
// read before they offer themselves. Asked again at start-up, after a login
// or logout, after a payment, after a token expiry and when a display mode ends.
#include <cstdint>
#include <functional>
#include <string>

#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "net/EventBusType.h"
#include "net/JsonMessage.h"

namespace Network {

// Calls into controllers built elsewhere; the program connects them. Unset hooks do nothing.
struct AuthManagerHooks {
    std::function<void()> updateUsername;       // AccountController.UpdateUsername
    std::function<void()> checkEnterQrcodeShow; // QrcodeManager.CheckEnterQrcodeShow
};

class AuthManager final : public host::Component {
public:
    static inline AuthManager* Instance = nullptr;

    // Codes outside this range carry no right. A code's category is its top
    // bits (value >> 16); its low 16 bits are that category's bits.
    static constexpr std::int64_t kMinCode = 0x10000;
    static constexpr std::int64_t kMaxCode = 0x7FFFF;

    AuthManagerHooks hooks;

    bool AllowToExportStl() const { return allowToExportStl_; }
    bool AllowToManageExclusiveComponent() const { return allowToManageExclusiveComponent_; }
    bool AllowToDeleteNetCreation() const { return allowToDeleteNetCreation_; }
    bool AllowToImportObjModelFile() const { return allowToImportObjModelFile_; }
    bool AllowToUsePavilionMode() const { return allowToUsePavilionMode_; }
    bool AllowToManageCompetition() const { return allowToManageCompetition_; }
    bool AllowToUseBlessingMode() const { return allowToUseBlessingMode_; }
    bool BelongToPrintAgent() const { return belongToPrintAgent_; }
    bool AllowToMysteryBoxMode() const { return allowToMysteryBoxMode_; }

    // Ends when the request is written (at once when offline), not when the rights arrive.
    host::Task<void> RefreshAuth();
    host::Task<void> FindOwnAuth();

    // Reply handlers; only "find_own_auth" replies change anything.
    void OnCompleted(EventBusType kind, const Json& body);
    void OnError(EventBusType kind, const std::string& msg);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override;

private:
    void ClearAll();

    bool allowToExportStl_ = false;
    bool allowToManageExclusiveComponent_ = false;
    bool allowToDeleteNetCreation_ = false;
    bool allowToImportObjModelFile_ = false;
    bool allowToUsePavilionMode_ = false;
    bool allowToManageCompetition_ = false;
    bool allowToUseBlessingMode_ = false;
    bool belongToPrintAgent_ = false;
    bool allowToMysteryBoxMode_ = false;

    std::uint64_t subCompleted_ = 0, subError_ = 0, subSysError_ = 0;
};

} // namespace Network
