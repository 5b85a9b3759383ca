/*
 * Builds small stand-alone scenes that are picked by name from a table. BuildDevScene looks the
 * name up first, then makes the application, light, camera, canvas and input systems, and last
 * runs the row's builder, which finds the canvas again by its object name. Builders hang widgets
 * on that canvas and connect them through listeners; results return to the screen through Readout
 * components that poll a closure every frame. Values shared by a listener and a readout live in a
 * shared_ptr held by both, while components are captured as handles and tested before use.
 */
#include "app/DevScenes.h"

#include <cstdio>
#include <functional>

#include "app/DemoScene.h"
#include "devtests/QrcodeTestComponent.h"
#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "devtests/CreationRename.h"
#include "devtests/DevComponents.h"
#include "frame/SmallWidgets.h"
#include "host/core/Application.h"
#include "host/core/Files.h"
#include "host/core/Log.h"
#include "host/render/Components.h"
#include "host/scene/Camera.h"
#include "host/services/Clipboard.h"
#include "host/services/Services.h"
#include "host/ui/ScrollView.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;

// Shows a text computed each frame: how the scenes report what their widgets do.
class Readout final : public host::Component {
public:
    // May be empty, and the text is then left alone. The closure owns what it captures, so a
    // shared value lives as long as this component or a listener still holds it.
    std::function<std::string()> source;
    void Update() override {
        if (!source) return;
        // The Text has to sit on the same object as this component; without one the source is not
        // called at all.
        if (auto* t = gameObject().GetComponent<ui::Text>()) t->text = source();
    }
};

// The lookup goes by name, so the name given to the canvas in BuildDevScene has to match. Builders
// run after that step and use the result untested.
host::GameObject* Canvas(Application& app) { return app.scene().FindRoot("Canvas"); }

// A label at the top-anchored position y.
ui::Text* Line(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& text, float y,
               float width = 1000, float height = 90) {
    // Both anchors and the pivot are at the top centre, so y runs from the parent's top edge to
    // the label's top edge and is negative going down: -200 puts the label 200 units below the
    // top.
    auto* go = Widget(scene, parent, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, y}, {width, height});
    return AddLabel(scene, *go, text, palette::FontMedium);
}

ui::Text* ReadoutLine(host::Scene& scene, host::GameObject* parent, const std::string& name, float y,
                      std::function<std::string()> source) {
    auto* text = Line(scene, parent, name, "", y);
    // Readout looks for the Text on its own object, so it goes on the object that holds the label,
    // which need not be the widget Line made.
    text->gameObject().AddComponent<Readout>()->source = std::move(source);
    return text;
}

// --------------------------------------------------------------- widgets

// A horizontal snapping strip of date items of one kind.
ui::PageView* DateColumn(host::Scene& scene, host::GameObject* parent, const std::string& name, Common::DateType type,
                         int count, float x, float y) {
    // The view is 280 wide, the same as one page, so a strip resting on a page shows a single item
    // and the mask cuts off its neighbours.
    auto* view = Widget(scene, parent, name, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {x, y}, {280, 140});
    AddImage(*view, palette::ButtonFace, true, 12);
    view->AddComponent<ui::RectMask2D>();
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->vertical = false;
    // Both anchors lie on the view's left edge, so the content has a width of its own, zero at
    // first, while its height follows the view.
    auto* content = Widget(scene, view, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    scroll->content = ui::RectOf(*content);
    auto* pv = view->AddComponent<ui::PageView>();
    // Pages are numbered from 0, for example Years0 to Years9 for a count of 10. Each starts at
    // position 0 with an empty label, and its item component is handed that label, the kind of
    // date and the strip it belongs to.
    for (int i = 0; i < count; ++i) {
        auto* page = Widget(scene, content, name + std::to_string(i), {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {280, 0});
        auto* text = AddLabel(scene, *page, "", palette::FontLarge);
        auto* item = page->AddComponent<Common::DateSelectorItem>();
        item->dateType = type;
        item->dateShowText = text;
        item->parentScrollRect = pv;
    }
    return pv;
}

void BuildWidgets(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = Canvas(app);

    Line(scene, canvas, "DateHint", Label("滑动选择日期", "Swipe the columns to pick a date"), -200);
    auto* picker = scene.CreateGameObject("DateSelector")->AddComponent<Common::DateSelector>();
    // The strips stand side by side: centres at -320, 0 and 320 with a width of 280 leave gaps of
    // 40. The day strip has 31 pages, enough for the longest month.
    picker->yearScrollSnap = DateColumn(scene, canvas, "Years", Common::DateType::Year, 10, -320, -300);
    picker->monthScrollSnap = DateColumn(scene, canvas, "Months", Common::DateType::Month, 12, 0, -300);
    picker->dayScrollSnap = DateColumn(scene, canvas, "Days", Common::DateType::Day, 31, 320, -300);
    // The readout runs long after this function has returned, so it holds a handle; once the
    // picker is gone the handle tests false and the line goes blank.
    host::Handle<Common::DateSelector> p(picker);
    ReadoutLine(scene, canvas, kDevDateReadout, -460, [p] {
        if (!p) return std::string();
        const auto d = p->SelectedDate();
        // Zero padding turns year 2024, month 3, day 7 into 2024-03-07. snprintf writes at most 32
        // bytes with the terminator, so a longer result would be cut short.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        return std::string(buf);
    });

    Line(scene, canvas, "DragHint", Label("左右拖动滑块", "Drag the bar sideways"), -620);
    auto* bar = Widget(scene, canvas, kDevDragBar, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -720}, {240, 120});
    AddImage(*bar, palette::Accent, true, 16);
    auto* drag = bar->AddComponent<Common::Draggable>();
    drag->dragDirection = Common::DragDirection::Horizontal;
    // The drag listener writes this value and the readout reads it, both after this function has
    // ended, so it lives on the heap and both closures own it.
    auto offset = std::make_shared<Vector2>(0, 0);
    // Of the event's two vectors only the second is kept. The readout rounds it to whole units, so
    // 12.6, 0 is shown as "offset 13, 0".
    drag->onDrag.AddListener([offset](Vector2, Vector2 o) { *offset = o; });
    ReadoutLine(scene, canvas, kDevDragReadout, -860, [offset] {
        char buf[64];
        std::snprintf(buf, sizeof buf, "offset %.0f, %.0f", offset->x, offset->y);
        return std::string(buf);
    });

    auto* area = Widget(scene, canvas, kDevSwipeArea, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -980}, {900, 360});
    AddImage(*area, palette::ButtonFace, true, 24);
    AddLabel(scene, *area, Label("在这里滑动", "Swipe here"), palette::FontMedium);
    auto* swipe = area->AddComponent<Common::SwipeTrigger>();
    swipe->priority = Common::SwipeTrigger::SwipePriority::UpDown;
    // The readout says "swipe: -" until the first swipe. After that the four listeners overwrite
    // the same string, so just the latest direction is shown.
    auto last = std::make_shared<std::string>("-");
    swipe->onSwipeUp.AddListener([last] { *last = "up"; });
    swipe->onSwipeDown.AddListener([last] { *last = "down"; });
    swipe->onSwipeLeft.AddListener([last] { *last = "left"; });
    swipe->onSwipeRight.AddListener([last] { *last = "right"; });
    ReadoutLine(scene, canvas, kDevSwipeReadout, -1360, [last] { return "swipe: " + *last; });

    auto* copied = Widget(scene, canvas, kDevCopiedText, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -1500}, {900, 110});
    auto* text = AddLabel(scene, *copied, Label("点我复制这段文字", "Tap to copy this text"), palette::FontMedium);
    // The tap has to land on the label's own object, where CopiedText sits, so the label must take
    // part in pointer hits.
    text->raycastTarget = true;
    text->gameObject().AddComponent<Common::CopiedText>(); // on the text widget itself, whose text it copies
    // Polls the clipboard service every frame instead of waiting for the copy, so the line follows
    // whatever text the service returns at that moment.
    ReadoutLine(scene, canvas, kDevClipboardReadout, -1630,
                [] { return "clipboard: " + host::Services::clipboard().GetText(); });
}

// --------------------------------------------------------------- rename

void BuildRename(Application& app) {
    // The folder field, the list and the row template are all handed to one FileHandler, which
    // does the work; the two buttons just call into it through a handle.
    host::Scene& scene = app.scene();
    auto* canvas = Canvas(app);
    auto* handler = scene.CreateGameObject("FileHandler")->AddComponent<Test::FileHandler>();

    auto* folder = Widget(scene, canvas, kDevFolderInput, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -200}, {1000, 110});
    AddImage(*folder, palette::ButtonFace, true, 12);
    auto* input = folder->AddComponent<ui::InputField>();
    input->textComponent = AddLabel(scene, *folder, "", palette::FontSmall, ui::TextAnchor::MiddleLeft);
    // The field starts with the folder "Creations" under the persistent data directory. Setting it
    // without notifying keeps this default from being reported as a change of the text.
    input->SetTextWithoutNotify((host::Paths::PersistentDataPath() / "Creations").string());
    handler->inputField = input;

    host::Handle<Test::FileHandler> h(handler);
    // The two buttons meet around the middle of the canvas: this one's right edge is 12 left of it
    // and the next one's left edge 12 right of it, a gap of 24.
    auto* load = AddButton(scene, canvas, kDevLoadButton, Label("列出", "List"), {0.5f, 1}, {1, 1}, {-12, -340}, {480, 110});
    load->onClick.AddListener([h] {
        if (h) h->LoadCreation();
    });
    auto* batch = AddButton(scene, canvas, kDevBatchRenameButton, Label("批量改名", "Rename all 1, 2, …"), {0.5f, 1},
                            {0, 1}, {12, -340}, {480, 110});
    batch->onClick.AddListener([h] {
        if (h) h->BatchRename();
    });

    // The anchors span the whole canvas, so the size is what is taken off it. On 1080 x 1920 the
    // list is 1000 x 1360, and with its top 480 down it ends 80 above the bottom edge.
    auto* list = Widget(scene, canvas, "FileList", {0, 0}, {1, 1}, {0.5f, 1}, {0, -480}, {-80, -560});
    AddImage(*list, palette::PanelBackground, true, 12);
    list->AddComponent<ui::RectMask2D>();
    auto* scroll = list->AddComponent<ui::ScrollRect>();
    scroll->horizontal = false;
    // The height starts at zero; with anchors and pivot at the top, any height it gains extends
    // downwards.
    auto* content = Widget(scene, list, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    scroll->content = ui::RectOf(*content);
    handler->scrollRect = scroll;

    // The row template waits, hidden, beside the list.
    auto* row = Widget(scene, canvas, "RowTemplate", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120});
    auto* op = row->AddComponent<Test::CreationOperation>();
    // The name takes the left half less a margin of 16. In a row 1000 wide it runs from 16 to 500,
    // the input field from 500 to 760 and the button from 764 to 984, so widening one part needs
    // room from the next.
    auto* name = Widget(scene, row, "OldName", {0, 0}, {0.5f, 1}, {0, 0.5f}, {16, 0}, {-16, 0});
    op->oldName = AddLabel(scene, *name, "", palette::FontSmall, ui::TextAnchor::MiddleLeft);
    auto* full = Widget(scene, row, "OldFullName", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    op->oldFullName = AddLabel(scene, *full, "", palette::FontSmall);
    full->SetActive(false); // kept for the logs, too long to show
    auto* field = Widget(scene, row, "NewName", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {260, 96});
    AddImage(*field, palette::ButtonFace, true, 8);
    auto* newName = field->AddComponent<ui::InputField>();
    newName->textComponent = AddLabel(scene, *field, "", palette::FontSmall, ui::TextAnchor::MiddleLeft);
    newName->characterLimit = 64;
    op->newName = newName;
    AddButton(scene, row, "RenameButton", Label("改名", "Rename"), {1, 0.5f}, {1, 0.5f}, {-16, 0}, {220, 96});
    row->SetActive(false);
    handler->rowTemplate = row;
}

// --------------------------------------------------------------- print-rect

void BuildPrintRect(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = Canvas(app);
    // No parent is passed, so the shapes go under a new top-level object "Player". They are what
    // the captured square has to show.
    AddDemoShapes(scene);
    auto* area = Widget(scene, canvas, "PrintArea", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {600, 600});
    // At an alpha of 0.15 the tint marks the square while the shapes stay visible through it, and
    // it takes no pointers.
    AddImage(*area, {1, 0.6f, 0.1f, 0.15f}, false, 0);
    auto* print = area->AddComponent<Test::PrintRect>();
    host::Handle<Test::PrintRect> h(print);
    auto* button = AddButton(scene, canvas, kDevPrintButton, Label("截取方框", "Capture the square"), {0.5f, 0},
                             {0.5f, 0}, {0, 160}, {600, 120});
    button->onClick.AddListener([h] {
        if (h) h->Print();
    });
    // Asks the component every frame, so the wording changes from "writes" to "wrote" as soon as
    // written() turns true, without an event.
    ReadoutLine(scene, canvas, kDevPrintReadout, -300, [h] {
        if (!h) return std::string();
        return h->written() ? "wrote " + h->OutputPath() : "writes " + h->OutputPath();
    });
}

// A round badge drawn in code: the icon the QR test lays over its code's centre.
std::shared_ptr<host::Image> BadgeIcon(int size) {
    auto icon = std::make_shared<host::Image>(size, size);
    const float r = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distances run from the pixel's centre, which keeps the disc symmetric: at size 200,
            // r is 100 and the first and last columns lie at -99.5 and 99.5.
            const float dx = x + 0.5f - r, dy = y + 0.5f - r;
            if (dx * dx + dy * dy > r * r) continue; // transparent corners keep the code's modules
            std::uint8_t* p = icon->Pixel(x, y);
            // Comparing squares saves a root; 0.6 of r squared is about 0.77 of r. At size 200 the
            // blue disc reaches about 77 pixels from the centre and the white ring goes on to 100.
            const bool ring = dx * dx + dy * dy > 0.6f * r * r;
            p[0] = ring ? 255 : 0;
            p[1] = ring ? 255 : 154;
            p[2] = 255;
            p[3] = 255;
        }
    return icon;
}

void BuildQrcodeIcon(Application& app) {
    host::Scene& scene = app.scene();
    auto* canvas = Canvas(app);
    auto* area = Widget(scene, canvas, kDevQrcodeImage, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {800, 800});
    AddImage(*area, {1, 1, 1, 1}, false, 0);
    auto* test = area->AddComponent<Test::QrcodeHelperTest>();
    test->defaultIcon = BadgeIcon(200);
    host::Handle<Test::QrcodeHelperTest> h(test);
    auto* button = AddButton(scene, canvas, kDevQrcodeButton, Label("生成二维码", "Make the code"), {0.5f, 0},
                             {0.5f, 0}, {0, 160}, {600, 120});
    button->onClick.AddListener([h] {
        if (h) h->GenerateQrcode();
    });
    // Read once while the scene is built; unlike a readout, this line does not follow later
    // changes of the content.
    Line(scene, canvas, "QrcodeContent", test->content, -200);
}

} // namespace

// The table is made on the first call and is constant afterwards, so pointers to its rows, such as
// those FindDevScene returns, stay valid while the program runs.
const std::vector<DevScene>& DevSceneTable() {
    static const std::vector<DevScene> table = {
        {"widgets", "the date picker, a sideways drag, a swipe area and a text that copies itself", &BuildWidgets},
        {"rename", "a folder's creation files, renamed one by one or all as 1, 2, ...", &BuildRename},
        {"print-rect", "a square of the drawn screen written to a PNG in the data directory", &BuildPrintRect},
        {"qrcode", "a QR code of a web address with an icon over its centre, made by a button", &BuildQrcodeIcon},
    };
    return table;
}

// Compares the whole name, with case. The result points into the static table, so the caller must
// not free it, and it is null for an unknown name.
const DevScene* FindDevScene(std::string_view name) {
    for (const auto& s : DevSceneTable())
        if (name == s.name) return &s;
    return nullptr;
}

std::unique_ptr<Application> BuildDevScene(const std::string& name, std::shared_ptr<host::Clock> clock) {
    const DevScene* dev = FindDevScene(name);
    if (!dev) {
        std::string names;
        // The separator goes before a name only when the list already holds one, which gives
        // "widgets, rename, print-rect, qrcode" with no comma at either end.
        for (const auto& s : DevSceneTable()) names += std::string(names.empty() ? "" : ", ") + s.name;
        host::Debug::LogError("no developer scene \"" + name + "\"; there are: " + names);
        return nullptr;
    }
    // Made only after the name has been found, so an unknown name leaves nothing behind but the
    // log entry.
    auto app = std::make_unique<Application>(std::move(clock));
    host::Scene& scene = app->scene();
    auto* sun = scene.CreateGameObject("Directional Light");
    sun->transform().SetEulerAngles({45, 30, 0});
    sun->AddComponent<host::Light>()->intensity = 0.9f;
    auto* cam = scene.CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<host::Camera>()->backgroundColor = palette::Background;
    // Ten units in front of the origin and at the height of the demo shapes, which are laid out
    // around (0, 1.2, 0).
    cam->transform().SetPosition({0, 1.2f, -10});
    auto* canvas = scene.CreateGameObject("Canvas");
    canvas->layer = host::LayerMask::NameToLayer("UI");
    // The positions and sizes in the builders are laid out for this resolution, so changing it
    // moves and scales every control.
    canvas->AddComponent<ui::Canvas>()->referenceResolution = {1080, 1920};
    canvas->AddComponent<ui::RectTransform>();
    AddHostSystems(scene);

    auto* title = Line(scene, canvas, kDevTitle, dev->name, -40, 1000, 100);
    title->bold = true;
    Line(scene, canvas, "DevSceneAbout", dev->about, -120, 1000, 70)->fontSize = palette::FontSmall;
    // Runs last because the builder looks up the canvas and adds to a finished scene. The title
    // and the description end 190 units below the top, so the builders' own top-anchored lines
    // start at -200.
    dev->build(*app);
    return app;
}

} // namespace tuvo::app
