/*
 * Creates the QR hub with the widgets it drives (the tabbed code panel, the scanning view and two
 * menu buttons) and fills in the hooks that let them reach the rest of the program. The builders
 * hand widgets over through plain fields, so the hub must exist before the scanning view, and the
 * panel before the administration panels are joined. Callbacks hold handles or look up a
 * controller's Instance when they run, so a target that is gone or not yet built is skipped. The
 * display modes' pay-code cards are built apart from the hub and handed back to the caller.
 */
#include "app/QrcodeAssembly.h"

#include <cmath>
#include <type_traits>

#include "app/Palette.h"
#include "app/QrcodeAdminAssembly.h"
#include "pay/MirrorManager.h"
#include "app/ToolBar.h"
#include "app/UiBuilders.h"
#include "host/core/Log.h"
#include "host/ui/Layout.h"
#include "modes/ModeQrcodeShowArea.h"
#include "net/AuthManager.h"
#include "net/NetManager.h"
#include "qrcode/ComponentQrcodeGenerator.h"
#include "qrcode/DeviceList.h"
#include "qrcode/ManagerQrcodeOption.h"
#include "qrcode/MysteryBoxThemesSelectable.h"
#include "qrcode/QrcodeManager.h"
#include "shop/PrintOrderForm.h"
#include "qrcode/QrcodeShowArea.h"
#include "qrcode/QrcodeToggleItem.h"
#include "tools/ToolsManager.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;
using Qrcode::QrcodeManager;
using Qrcode::QrcodeShowArea;
using Qrcode::QrcodeToggleItem;
using Qrcode::QrcodeType;
using ui::RectOf;

// The panel fits the landscape canvas (1080 high) as well as the portrait one.
constexpr float kPanelWidth = 1000;
// The blocks of BuildPanel add up to 1016: 16 gap, 80 title, 16, 100 tabs, 16, 56 tips, 16, 520
// code, 16 and 180 info. That leaves 24 at the bottom, so a taller block has to be paid for here
// or by another block.
constexpr float kPanelHeight = 1040;
constexpr float kCodeSide = 520;
constexpr float kTabHeight = 100;
constexpr float kGap = 16;

// Walks the roots in order and returns the first object of that name, or nullptr. Only objects
// with a RectTransform are seen, so a plain scene object such as a controller is not found this
// way.
host::GameObject* FindNamed(host::Scene& scene, const char* name) {
    for (auto& r : scene.roots())
        for (auto* t : r->GetComponentsInChildren<ui::RectTransform>(true))
            if (t->gameObject().name() == name) return &t->gameObject();
    return nullptr;
}

// One row describes one tab. The member pointer says which handle of the panel receives the
// finished item, so a new tab needs a row here and a handle in QrcodeShowArea. Eight tabs of 112
// with seven gaps of 8 take 952 of the 968 wide row; a ninth visible tab would need 1072.
struct TabSpec {
    QrcodeType type;
    const char* name;
    const char* caption;
    host::Handle<QrcodeToggleItem> QrcodeShowArea::*field;
};

// The tabs in the toggle group's order.
const TabSpec kTabs[] = {
    {QrcodeType::PavilionMode, "PavilionTab", "展馆", &QrcodeShowArea::pavilionToggleItem},
    {QrcodeType::BlessingMode, "BlessingTab", "祈福", &QrcodeShowArea::blessingToggleItem},
    {QrcodeType::MysteryBoxMode, "MysteryBoxTab", "盲盒", &QrcodeShowArea::mysteryBoxToggleItem},
    {QrcodeType::ExclusiveComponent, "ExclusiveComponentTab", "专属页", &QrcodeShowArea::exclusiveComponentToggleItem},
    {QrcodeType::ExclusiveLink, "ExclusiveLinkTab", "邀请链接", &QrcodeShowArea::exclusiveWeblinkToggleItem},
    {QrcodeType::MirrorCreation, "MirrorTab", "镜像", &QrcodeShowArea::mirrorToggleItem},
    {QrcodeType::PrintAgent, "PrintTab", "打印", &QrcodeShowArea::printToggleItem},
    {QrcodeType::DeviceIdentity, "DeviceIdentityTab", "识别码", &QrcodeShowArea::deviceIdentityToggleItem},
};

// The scanning line sweeps the camera picture up and down.
class ScanLineSweep final : public host::Component {
public:
    // Middle and half-height of the sweep, in anchored units. With 120 and 360 the line runs
    // between -240 and 480, which stays 20 inside the 760 high picture centred on 120. The factor
    // 2 in the sine gives one full cycle in about 3.1 seconds, and unscaled time keeps it
    // independent of the scene's time scale.
    float centre = 0, reach = 0;
    void Update() override {
        if (auto* rt = RectOf(gameObject()))
            rt->anchoredPosition.y = centre + reach * std::sin(static_cast<float>(scene().time().unscaledTime) * 2.0f);
    }
};

// Stacks the blocks from the top edge down. y is the running cursor: it starts at -16 and drops by
// each block's height plus a gap, so the blocks must be created in their visual order and every
// new one has to move y on for those below.
QrcodeShowArea* BuildPanel(host::Scene& scene, host::GameObject* canvas) {
    auto* root = Widget(scene, canvas, kQrcodePanel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
                        {kPanelWidth, kPanelHeight});
    AddImage(*root, palette::PanelBackground, true, 24);
    auto* panel = root->AddComponent<QrcodeShowArea>();
    // The click listeners below capture this handle instead of the raw pointer, so a click that
    // arrives after the panel is gone finds null and does nothing.
    host::Handle<QrcodeShowArea> self(panel);

    float y = -kGap;
    auto* title = Widget(scene, root, "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kPanelWidth - 2 * kGap, 80});
    AddLabel(scene, *title, "二维码", palette::FontMedium)->bold = true;
    auto* close = AddButton(scene, root, "QrcodePanelClose", "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96});
    close->onClick.AddListener([self] {
        if (auto* p = self.Get()) p->Hide();
    });
    y -= 80 + kGap;

    // The tabs: a row the visibility rule thins out.
    auto* tabs = Widget(scene, root, "QrcodeTabs", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kPanelWidth - 2 * kGap, kTabHeight});
    auto* row = tabs->AddComponent<ui::HorizontalLayoutGroup>();
    row->spacing = 8;
    row->childAlignment = ui::TextAnchor::MiddleCenter;
    auto* group = tabs->AddComponent<ui::ToggleGroup>();
    // The group keeps one tab on: tapping the tab that is already on does not clear the choice.
    group->allowSwitchOff = false;
    panel->qrcodeToggleGroup = tabs;
    for (const TabSpec& spec : kTabs) {
        auto* go = Widget(scene, tabs, spec.name, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {112, kTabHeight});
        auto* face = AddImage(*go, palette::ButtonFace, true, 16);
        auto* mark = Stretched(scene, go, "On");
        AddImage(*mark, palette::Accent, false, 16);
        auto* label = AddLabel(scene, *go, spec.caption, palette::FontSmall);
        label->wrap = false;
        auto* toggle = go->AddComponent<ui::Toggle>();
        toggle->targetGraphic = face;
        // The toggle shows this mark while it is on and hides it while it is off, so the highlight
        // needs no code in the listener.
        toggle->graphic = mark;
        toggle->SetGroup(group);
        // The start state is set without raising an event, and the mark is switched off to match
        // it. A new tab therefore begins unlit and asks for no code.
        toggle->SetIsOnWithoutNotify(false);
        mark->SetActive(false);
        auto* item = go->AddComponent<QrcodeToggleItem>();
        item->type = spec.type;
        item->qrcodeText = label;
        // The colour comes from the item, so the item has to be added before the label can take
        // its unselected look.
        label->color = item->offColor;
        host::Handle<QrcodeToggleItem> h(item);
        toggle->onValueChanged.AddListener([h](bool on) {
            if (auto* t = h.Get()) t->SwitchToggle(on);
        });
        // Stores the item in the handle named by the row: the first row writes
        // panel->pavilionToggleItem, the last one panel->deviceIdentityToggleItem.
        panel->*spec.field = item;
        go->SetActive(false); // until the rights say otherwise
    }
    y -= kTabHeight + kGap;

    auto* tips = Widget(scene, root, "ScanTips", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kPanelWidth - 2 * kGap, 56});
    panel->scanTips = AddLabel(scene, *tips, "", palette::FontSmall);
    y -= 56 + kGap;

    // The code: a press saves it, a long press opens the tab's form.
    auto* area = Widget(scene, root, kQrcodeCodeArea, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kCodeSide, kCodeSide});
    AddImage(*area, host::Color::White(), true, 0);
    auto* code = Stretched(scene, area, "Code");
    auto* codeImage = AddImage(*code, host::Color::White(), false, 0);
    // A picture that is not square is fitted into the area rather than stretched, because uneven
    // scaling makes a code harder to read.
    codeImage->preserveAspect = true;
    panel->qrcodeShowArea = codeImage;
    // Gestures are tied to the surrounding area and not to the code image, so they do not depend
    // on how the picture is fitted inside it.
    panel->gestureArea = area;
    y -= kCodeSide + kGap;

    // The info line; a tap opens the device list or the scan records.
    auto* info = Widget(scene, root, "QrcodeInfo", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {kPanelWidth - 2 * kGap, 180});
    AddImage(*info, palette::Clear, true, 0);
    auto* infoText = AddLabel(scene, *info, "", palette::FontMedium - 4);
    infoText->richText = true;
    panel->qrcodeInfo = infoText;
    auto* infoButton = info->AddComponent<ui::Button>();
    infoButton->onClick.AddListener([self] {
        if (auto* p = self.Get()) p->OnHeaderClick();
    });

    root->SetActive(false);
    return panel;
}

// The scanning view: the camera picture, the reading animation, the text line,
// a gallery pick and the close control.
void BuildScanView(host::Scene& scene, host::GameObject* canvas, QrcodeManager& hub) {
    // The view keeps no state of its own. The pieces are created first and handed to the hub at
    // the end, and the hub fills in the camera picture and the text.
    auto* root = Stretched(scene, canvas, kQrcodeScanView);
    AddImage(*root, {0.05f, 0.05f, 0.07f, 0.96f}, true, 0);
    auto* picture = Widget(scene, root, "CameraPicture", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {760, 760});
    auto* rawImage = AddImage(*picture, host::Color::White(), false, 0);
    rawImage->preserveAspect = true;
    auto* anim = Widget(scene, root, "ScanAnim", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {760, 8});
    AddImage(*anim, palette::Accent, false, 4);
    auto* sweep = anim->AddComponent<ScanLineSweep>();
    // Repeats the y given to the line's widget above. Update overwrites that y in each frame, so
    // moving the picture means changing the widget positions and this value together.
    sweep->centre = 120;
    sweep->reach = 360;
    auto* textArea = Widget(scene, root, "ScanText", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -460}, {900, 96});
    AddImage(*textArea, {0, 0, 0, 0.6f}, false, 16);
    auto* text = AddLabel(scene, *textArea, "", palette::FontMedium);
    text->color = host::Color::White();
    textArea->SetActive(false);

    host::Handle<QrcodeManager> h(&hub);
    // Both buttons are anchored to the middle of the bottom edge. This one has its pivot on the
    // right and sits at -16, the close button has its pivot on the left and sits at +16, which
    // leaves 32 between them.
    auto* pick = AddButton(scene, root, "QrcodeScanGallery", "相册", {0.5f, 0}, {1, 0}, {-kGap, 160}, {300, 112});
    pick->onClick.AddListener([h] {
        if (auto* m = h.Get()) m->SelectQrcode();
    });
    auto* close = AddButton(scene, root, "QrcodeScanClose", "关闭", {0.5f, 0}, {0, 0}, {kGap, 160}, {300, 112});
    close->onClick.AddListener([h] {
        if (auto* m = h.Get()) m->CloseScanView();
    });

    hub.showArea = root;
    hub.rawImage = rawImage;
    hub.scanAnim = anim;
    hub.textShowArea = textArea;
    hub.showText = text;
    hub.audioSource = root->AddComponent<host::AudioSource>();
    root->SetActive(false);
}

// The QR and scan buttons of the creation menu, after its other buttons.
void BuildMenuButtons(host::Scene& scene, QrcodeManager& hub) {
    host::GameObject* menu = FindNamed(scene, kCreationMenu);
    if (!menu) {
        host::Debug::LogError("the QR buttons need the creation menu");
        return;
    }
    const Vector2 size{palette::CreationMenuWidth - 48, palette::TopBarButtonHeight};
    host::Handle<QrcodeManager> h(&hub);
    auto* enter = AddButton(scene, menu, kQrcodeEnterButton, "二维码", {0, 1}, {0, 1}, {0, 0}, size);
    enter->onClick.AddListener([h] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        // ShowQrcode is a coroutine, so the hub has to start it; a bare call would only create it.
        // The menu is closed first so that it does not stay open over the panel.
        if (auto* m = h.Get()) m->StartCoroutine(m->ShowQrcode());
    });
    auto* scan = AddButton(scene, menu, kQrcodeScanButton, "扫一扫", {0, 1}, {0, 1}, {0, 0}, size);
    scan->onClick.AddListener([h] {
        if (auto* t = Manual::ToolsManager::Instance) t->HideCreationMenuList();
        if (auto* m = h.Get()) m->StartToScanQrcode();
    });
    // The hub keeps this button because its visibility depends on the rights check. The scan
    // button is not handed over and stays as it was built.
    hub.qrcodeEnterButton = &enter->gameObject();
    enter->gameObject().SetActive(false); // until a tab may show
}

// Works for any panel type that has the fields qrCodeImage and gestureArea. The card is sized by
// its anchors alone, with zero extra size: 0.365 of the width and 0.22 of the height, or about 394
// by 422 on a 1080 by 1920 canvas.
template <class Panel>
Panel* BuildModePanel(host::Scene& scene, host::GameObject* canvas, const char* name, const char* caption) {
    // A card in the lower right corner: the mode's models keep the rest of the screen.
    auto* root = Widget(scene, canvas, name, {0.62f, 0.015f}, {0.985f, 0.235f}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    AddImage(*root, host::Color::White(), true, 24);
    auto* panel = root->AddComponent<Panel>();
    auto* text = Widget(scene, root, "Caption", {0, 1}, {1, 1}, {0.5f, 1}, {0, -8}, {-24, 56});
    AddLabel(scene, *text, caption, palette::FontSmall);
    auto* area = Widget(scene, root, "CodeArea", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The code area fills the card less 16 at the left, right and bottom. The 64 at the top is the
    // caption's offset of 8 plus its height of 56, so the two must change together.
    RectOf(*area)->SetOffsetMin({16, 16});
    RectOf(*area)->SetOffsetMax({-16, -64});
    auto* image = AddImage(*area, host::Color::White(), true, 0);
    image->preserveAspect = true;
    panel->qrCodeImage = image;
    panel->gestureArea = area;
    root->SetActive(false);
    return panel;
}

} // namespace

// Does nothing when the hub has no panel yet, and skips the block of each administration panel
// that is nullptr, leaving its hooks as they were. The struct may be a temporary, as it is in
// BuildQrcode, so the stored callbacks must capture handles and not the reference to it.
void JoinQrcodeAdminPanels(QrcodeManager& hub, const QrcodeAdminPanels& admin) {
    auto* panel = hub.qrcodeShowArea.Get();
    if (!panel) return;
    // One generic lambda serves the three unrelated list types: decltype gives the pointer type,
    // and removing the pointer gives the type the handle needs.
    auto show = [](auto* list) {
        host::Handle<std::remove_pointer_t<decltype(list)>> h(list);
        return std::function<void()>([h] {
            if (auto* l = h.Get()) l->Show();
        });
    };
    auto refresh = [](auto* list) {
        host::Handle<std::remove_pointer_t<decltype(list)>> h(list);
        return std::function<void()>([h] {
            if (auto* l = h.Get()) l->Refresh();
        });
    };
    // Turns a hub method into a switchOff callback. With OffPavilionMode, a list that calls
    // switchOff with a target ends in hub OffPavilionMode for the same target. The method pointer
    // is captured by value because the callback outlives this function.
    auto offThrough = [](void (QrcodeManager::*off)(const std::string&)) {
        return [off](const std::string& target) {
            if (auto* m = QrcodeManager::Instance) (m->*off)(target);
        };
    };
    if (admin.pavilionModeDevices) {
        panel->hooks.showPavilionDevices = show(admin.pavilionModeDevices);
        panel->hooks.refreshPavilionDevices = refresh(admin.pavilionModeDevices);
        admin.pavilionModeDevices->hooks.switchOff = offThrough(&QrcodeManager::OffPavilionMode);
    }
    if (admin.blessingModeDevices) {
        panel->hooks.showBlessingDevices = show(admin.blessingModeDevices);
        panel->hooks.refreshBlessingDevices = refresh(admin.blessingModeDevices);
        admin.blessingModeDevices->hooks.switchOff = offThrough(&QrcodeManager::OffBlessingMode);
    }
    if (admin.mysteryBoxModeDevices) {
        panel->hooks.showMysteryBoxDevices = show(admin.mysteryBoxModeDevices);
        panel->hooks.refreshMysteryBoxDevices = refresh(admin.mysteryBoxModeDevices);
        admin.mysteryBoxModeDevices->hooks.switchOff = offThrough(&QrcodeManager::OffMysteryBoxMode);
    }
    if (auto* form = admin.componentQrcodeGenerator) {
        host::Handle<Qrcode::ComponentQrcodeGenerator> f(form);
        panel->hooks.showComponentQrcodeGenerator = [f] {
            if (auto* g = f.Get()) g->Show();
        };
        panel->hooks.hideComponentQrcodeGenerator = [f] {
            if (auto* g = f.Get()) g->Hide();
        };
        form->hooks.generateComponentQrcode = [](bool deadline, const std::string& time, bool reset) {
            if (auto* m = QrcodeManager::Instance) m->GenerateComponentQrcode(deadline, time, reset);
        };
    }
    // The picker and the manager options are opened by the hub, so their hooks sit on the hub; the
    // lists and the form above hang on the panel.
    if (auto* picker = admin.mysteryBoxThemesSelectable) {
        host::Handle<Qrcode::MysteryBoxThemesSelectable> p(picker);
        hub.hooks.showMysteryBoxThemesSelectable = [p] {
            if (auto* x = p.Get()) x->Show();
        };
        hub.hooks.hideMysteryBoxThemesSelectable = [p] {
            if (auto* x = p.Get()) x->Hide();
        };
        picker->hooks.selectThemeAndConfirm = [](const std::string& ids) {
            if (auto* m = QrcodeManager::Instance) m->SelectThemeAndConfirm(ids);
        };
    }
    if (auto* options = admin.managerQrcodeOption) {
        host::Handle<Qrcode::ManagerQrcodeOption> o(options);
        hub.hooks.showManagerQrcodeOption = [o](const std::string& device) {
            if (auto* x = o.Get()) x->Show(device);
        };
        hub.hooks.hideManagerQrcodeOption = [o] {
            if (auto* x = o.Get()) x->Hide();
        };
        // Yields an empty string when the options panel is gone, so the hub gets a value in either
        // case.
        hub.hooks.managerQrcodeOptionDeviceIdHash = [o] {
            auto* x = o.Get();
            return x ? x->DeviceIdHash() : std::string();
        };
        options->hooks.chooseMysteryBoxThemes = [] {
            if (auto* m = QrcodeManager::Instance) m->ShowMysteryBoxThemeSelectable(false);
        };
    }
}

namespace {

// The print-agent code goes to the print shop chosen in the print-order form,
// through the same printable upload as a print order.
void JoinPrintOrder(QrcodeManager& hub) {
    // True only when the service exists, its form is alive and a print shop is chosen in it. All
    // three are looked up on each call, because the print-order area is built after this one and
    // the choice can change.
    hub.hooks.hasPrintShop = [] {
        auto* service = Shop::PrintOrderService::Instance;
        auto* form = service ? service->printOrderForm.Get() : nullptr;
        return form && form->GetPrintTargetDeviceId().has_value();
    };
    hub.hooks.multipleFilesUpload = [](const std::string& archive, const std::string& picture,
                                       std::function<void()> cleanUp, Qrcode::UploadCompletion done) {
        auto* service = Shop::PrintOrderService::Instance;
        if (!service || !service->hooks.multipleFilesUpload) {
            host::Debug::LogWarning("the print-agent code needs the printable upload, which is not in the program yet");
            // No upload will run to call cleanUp later, so it is called here and the caller's
            // clean-up is not lost.
            if (cleanUp) cleanUp();
            return;
        }
        Shop::PrintableUpload upload;
        upload.zipFile = archive;
        upload.screenshot = picture;
        upload.exportStl = false;
        upload.callback = std::move(cleanUp);
        // Calling an empty std::function throws, so the completion is tested before the response
        // is passed on. It is moved into the lambda because the upload finishes after this
        // function has returned.
        upload.completable = [done = std::move(done)](const std::string& response) {
            if (done) done(response);
        };
        service->hooks.multipleFilesUpload(std::move(upload));
    };
}

} // namespace

// Without a canvas the result is still a valid object, only with its panels unset. Callers can
// follow the pointer but have to check each panel.
std::shared_ptr<Shop::ModePayQrCodes> BuildModePayQrCodePanels(host::Scene& scene) {
    auto codes = std::make_shared<Shop::ModePayQrCodes>();
    auto* canvas = scene.FindRoot("Canvas");
    if (!canvas) return codes;
    const char* hint = "扫码送作品 <size=22>（点击保存）</size>";
    codes->blessingQrCodeShowArea =
        BuildModePanel<Modes::BlessingQrCodeShowArea>(scene, canvas, "BlessingQrCodeShowArea", hint);
    codes->pavilionQrCodeShowArea =
        BuildModePanel<Modes::PavilionQrcodeShowArea>(scene, canvas, "PavilionQrcodeShowArea", hint);
    codes->mysteryBoxQrCodeShowArea =
        BuildModePanel<Modes::MysteryBoxQrcodeShowArea>(scene, canvas, "MysteryBoxQrcodeShowArea", hint);
    return codes;
}

// The hub comes first because the scanning view and the buttons write into it. Without a creation
// menu the two buttons are left out, the enter button stays unset in the hub, and the rest works
// on.
QrcodeManager* BuildQrcodeArea(host::Scene& scene, host::GameObject* canvas) {
    auto* hub = scene.CreateGameObject("QrcodeManager")->AddComponent<QrcodeManager>();
    hub->qrcodeShowArea = BuildPanel(scene, canvas);
    BuildScanView(scene, canvas, *hub);
    if (FindNamed(scene, kCreationMenu)) BuildMenuButtons(scene, *hub);
    return hub;
}

void BuildQrcode(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = scene.FindRoot("Canvas");
    if (!canvas) {
        host::Debug::LogError("the QR area needs the canvas");
        return;
    }
    auto* hub = BuildQrcodeArea(scene, canvas);
    JoinPrintOrder(*hub);
    // Has to follow BuildQrcodeArea, since the join reads the panel from the hub and would return
    // at once without it.
    JoinQrcodeAdminPanels(*hub, BuildQrcodeAdminPanels(scene, canvas));
    // The mirror tab sends the open creation and a scanned mirror code fetches
    // one; the mirror controller is built after the hub, so it is found at the call.
    hub->hooks.mirrorLocalToNetwork = [] {
        if (auto* m = Network::MirrorManager::Instance) m->LocalToNetwork();
    };
    hub->hooks.mirrorNetworkToLocal = [](const std::string& device, const std::string& creation) {
        if (auto* m = Network::MirrorManager::Instance) m->NetworkToLocal(device, creation);
    };

    // The rights and the device's allow-to-show flags decide the tabs.
    auto check = [] {
        if (auto* m = QrcodeManager::Instance) m->CheckEnterQrcodeShow();
    };
    // These two are searched for once, here, so they must already be in the scene; one created
    // later would not get the hook. The hub itself is looked up at each call.
    if (auto* net = scene.FindObjectOfType<Network::NetManager>(true)) net->hooks.checkEnterQrcodeShow = check;
    if (auto* auth = scene.FindObjectOfType<Network::AuthManager>(true)) auth->hooks.checkEnterQrcodeShow = check;
}

} // namespace tuvo::app
