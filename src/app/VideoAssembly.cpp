/*
 * Adds the voice track and video sharing to a scene whose panels and menus already exist.
 * BuildVideo drives it all: it looks up the VideoController, creates the camera, recorder and
 * share controller, then links them through hooks. The hooks and click handlers fetch each
 * controller through its static Instance when they fire, so they hold no pointers and do nothing
 * once a controller is gone. Existing widgets are found by object name, and a missing one drops
 * the part that depends on it.
 */
#include "app/VideoAssembly.h"

#include "animation/AudioDataSaver.h"
#include "animation/KeyframeController.h"
#include "animation/RecordController.h"
#include "animation/ShareController.h"
#include "animation/VideoController.h"
#include "app/Palette.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "host/audio/Audio.h"
#include "host/core/Log.h"
#include "host/scene/Camera.h"
#include "store/CacheController.h"
#include "store/GalleryController.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {

namespace ui = host::ui;
using Animation::AudioDataSaver;
using Animation::RecordController;
using Animation::ShareController;
using Animation::VideoController;
using host::Vector2;

namespace {

// Walks the roots in order and returns the first match, so a name used twice yields the earlier
// object. Inactive objects are searched too, because menus may be hidden at this point. Objects
// without a RectTransform are not found.
host::GameObject* FindNamed(host::Scene& scene, const std::string& name) {
    for (auto& r : scene.roots())
        for (auto* rt : r->GetComponentsInChildren<ui::RectTransform>(true))
            if (rt->gameObject().name() == name) return &rt->gameObject();
    return nullptr;
}

void DownloadAndShare() {
    if (auto* s = ShareController::Instance) s->DownloadAndShare();
}

void BuildVoiceButton(host::Scene& scene, VideoController& video) {
    host::GameObject* play = FindNamed(scene, "PlayButton");
    // The panel is whatever holds the play button; a play button at the root has no parent and
    // counts as no panel.
    host::GameObject* panel = play ? play->transform().parent() ? &play->transform().parent()->gameObject() : nullptr : nullptr;
    if (!play || !panel) {
        host::Debug::LogError("the voice button needs the animation panel");
        return;
    }
    // Beside the play button, to its right.
    auto* playRect = ui::RectOf(*play);
    // The size follows the play button: one 96 high gives a voice button of 144 by 96. With a play
    // button 200 wide, the x offset below is 100 + 32 = 132.
    const Vector2 size{playRect->sizeDelta.y * 1.5f, playRect->sizeDelta.y};
    auto* button = AddButton(scene, panel, kAudioButton, Label("录音", "Voice"), {0.5f, 1}, {0, 1},
                             {playRect->sizeDelta.x / 2 + 32, playRect->anchoredPosition.y}, size);
    button->onClick.AddListener([] {
        if (auto* v = VideoController::Instance) v->RecordAudio();
    });
    button->gameObject().SetActive(false);
    video.audioButton = &button->gameObject();
}

// Without a root named Canvas the share controller's three panel fields stay unset.
void BuildProgressPanel(host::Scene& scene, ShareController& share) {
    host::GameObject* canvas = scene.FindRoot("Canvas");
    if (!canvas) return;
    auto* panel = Widget(scene, canvas, kVideoProgressPanel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                         {720, 200});
    AddImage(*panel, palette::PanelBackground, true, 24);
    auto* title = Widget(scene, panel, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -16}, {-48, 64});
    AddLabel(scene, *title, Label("正在生成视频", "Making the video"), palette::FontMedium);
    auto* track = Widget(scene, panel, "Track", {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-96, 40});
    AddImage(*track, palette::ButtonFace, false, 20);
    auto* fill = Stretched(scene, track, "Fill")->AddComponent<ui::Image>();
    fill->color = palette::Accent;
    fill->raycastTarget = false;
    fill->cornerRadius = 20;
    // The bar shows progress by the filled share of its width, so it starts at 0 to agree with the
    // "0%" label.
    fill->fillMethod = ui::Image::FillMethod::Horizontal;
    fill->fillAmount = 0;
    auto* percent = Widget(scene, panel, "Percent", {0, 0}, {1, 0}, {0.5f, 0}, {0, 88}, {-48, 48});
    auto* text = AddLabel(scene, *percent, "0%", palette::FontSmall);
    // The share controller reaches the panel through these three fields, so a rebuilt panel must
    // set all of them again.
    share.progressContainer = ui::RectOf(*panel);
    share.loadingBar = fill;
    share.progressIndicator = text;
    panel->SetActive(false);
}

void BuildShareButtons(host::Scene& scene) {
    host::GameObject* menu = FindNamed(scene, kCreationMenu);
    auto* tools = scene.FindObjectOfType<Manual::ToolsManager>(true);
    if (menu && tools) {
        const Vector2 size{palette::CreationMenuWidth - 48, palette::TopBarButtonHeight};
        auto* button = AddButton(scene, menu, kShareVideoButton, Label("分享视频", "Share video"), {0, 1}, {0, 1},
                                 {0, 0}, size);
        // After export, before delete.
        if (auto* del = FindNamed(scene, "ExportStlButton"))
            button->transform().SetSiblingIndex(del->transform().GetSiblingIndex() + 1);
        button->onClick.AddListener([] {
            // The menu closes before sharing starts, so it is not left open over what follows.
            if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
            DownloadAndShare();
        });
        if (auto* panel = menu->GetComponent<Manual::CreationMenuPanel>()) panel->shareVideoButton = &button->gameObject();
    }
    for (auto* b : AddMoreToolButton(scene, kMoreShareVideoButton, Label("分享视频", "Share video")))
        if (b) b->onClick.AddListener(DownloadAndShare);
}

// Each owner is looked up on its own, so a scene without a gallery still gets the timeline and
// cache hooks.
void ConnectVoiceFiles(host::Scene& scene) {
    if (auto* timeline = scene.FindObjectOfType<Animation::KeyframeController>(true)) {
        timeline->hooks.saveVoiceTrack = &AudioDataSaver::SaveVoiceTrack;
        timeline->hooks.loadVoiceTrack = &AudioDataSaver::LoadVoiceTrack;
    }
    if (auto* gallery = scene.FindObjectOfType<Gallery::GalleryController>(true))
        gallery->hooks.deleteAudioFile = &AudioDataSaver::DeleteAudioFile;
    if (auto* cache = scene.FindObjectOfType<Cache::CacheController>(true))
        cache->hooks.deleteAudioFile = &AudioDataSaver::DeleteAudioFile;
}

} // namespace

// Needs a VideoController in the scene, even an inactive one; otherwise it logs and adds nothing.
void BuildVideo(Application& app, std::shared_ptr<host::Clock> clock) {
    host::Scene& scene = app.scene();
    auto* video = scene.FindObjectOfType<VideoController>(true);
    if (!video) {
        host::Debug::LogError("the voice track needs the playback controller");
        return;
    }
    video->audioSource = video->gameObject().AddComponent<host::AudioSource>();
    BuildVoiceButton(scene, *video);

    auto* camObject = scene.CreateGameObject("RecordingCamera");
    auto* camera = camObject->AddComponent<host::Camera>();
    // The camera's object starts inactive; this function hands it to the recorder and never
    // activates it.
    camObject->SetActive(false);
    auto* recorder = scene.CreateGameObject("RecordController")->AddComponent<RecordController>();
    recorder->recordingCamera = camera;
    recorder->clock = std::move(clock);
    auto* share = scene.CreateGameObject("ShareController")->AddComponent<ShareController>();
    BuildProgressPanel(scene, *share);

    // Starting goes to the recorder, while stopping and aborting go through the share controller.
    video->hooks.startRecording = [] {
        if (auto* r = RecordController::Instance) r->StartRecording();
    };
    video->hooks.tryStopRecord = [] {
        if (auto* s = ShareController::Instance) s->TryStopRecord();
    };
    video->hooks.abortRecording = [] {
        if (auto* s = ShareController::Instance) s->AbortRecord();
    };
    ConnectVoiceFiles(scene);
    BuildShareButtons(scene);
}

} // namespace tuvo::app
