#pragma once
#include <optional>
#include <string>
// The one place every subsystem reports to the user: the tip line, the
// confirm and alert windows, the loading and search spinners and the
// progress bar.
#include <functional>
#include <string>

#include "frame/Dialogs.h"
#include "frame/LocalizedType.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/locale/Localization.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Common {

class TipsController final : public host::Component {
public:
    static inline TipsController* Instance = nullptr;

    host::Handle<host::ui::Text> tipTxt;
    host::Handle<ConfirmWindow> confirmWindow;
    host::Handle<AlertWindow> alertWindow;
    host::Handle<host::ui::Image> loading;
    host::Handle<host::Transform> searchLoading;
    host::Color okColor{0.13f, 0.55f, 0.25f, 1};
    host::Color errorColor{0.85f, 0.20f, 0.15f, 1};
    int deltaRotation = 7;
    host::Handle<host::ui::RectTransform> fakeProgressPanel;
    host::Handle<host::ui::Image> fakeProgressBar;
    host::Handle<host::ui::Text> fakeProgressText;
    bool _loading = true;

    void TipOk(LocalizedType localizedType, Align align = Align::Top, float duration = 1);
    void TipError(LocalizedType localizedType, Align align = Align::Top, float duration = 1);
    void DoTipAnim(LocalizedType localizedType, host::Color color, Align align, float duration);
    // A tip whose text is not a phrase (a file's path, say).
    void TipOkText(const std::string& text, Align align = Align::Top, float duration = 2);
    void TipErrorText(const std::string& text, Align align = Align::Top, float duration = 2);

    void Confirm(const std::string& tip, std::function<void()> onSubmit, std::function<void()> onCancel = {});
    // The login was taken over by another device.
    void ShowAlertWindow();
    void ShowAlertWindow(const std::string& tips);

    // The spinner routine; the caller starts it on its own component. The
    // spinner shows while at least one such routine runs: each ends after
    // maxDuration seconds or at the next StopLoading, and the last one to end
    // hides it.
    host::Routine Loading(float maxDuration = 0.8f);
    void StopLoading() { _loading = false; }
    // Spinner routines running now.
    int LoadingRoutines() const { return loadingRoutines_; }

    void StartProgressBar();
    void UpdateProgressBar(float progress);
    void StopProgressBar();
    // The progress text: the fraction as a whole percentage ("50%").
    static std::string ProgressText(float progress);

    void StartSearching();
    void StopSearching();

    // A tip that the text was copied, then the text onto the system clipboard.
    void CopyTextToClipboard(const std::string& text);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    void ShowTip(std::optional<std::string> phrasePath, const std::string& literal, host::Color color, Align align,
                 float duration);
    static host::Routine SpinnerRoutine(host::Handle<TipsController> self, float maxDuration);
    void SetProgress(float fill, const std::string& text);

    host::Handle<host::LocalizedText> tipLocalize_;
    host::Handle<host::ui::RectTransform> loadingRect_;
    int loadingRoutines_ = 0;
    long lastSpinFrame_ = -1;
};

} // namespace Common
