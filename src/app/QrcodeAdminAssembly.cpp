/*
 * Builds the administrator's dialogs for the QR code modes in code and wires their controls to the
 * components that do the work. Each dialog is a hidden full-screen window with a panel inside: the
 * component sits on the window, and the controls sit on the panel and are handed to the component
 * through its public fields. Presses, toggles and page changes reach the component through handles
 * tested on each call, so a listener does nothing once its target is gone. Layouts are computed
 * from a few shared sizes, mostly by a y position that moves down from the title. The finished
 * dialogs are returned together, or can be looked up again in a scene.
 */
#include "app/QrcodeAdminAssembly.h"

#include <algorithm>

#include "app/Palette.h"
#include "app/UiBuilders.h"
#include "frame/SmallWidgets.h"
#include "host/ui/Layout.h"
#include "host/ui/ScrollView.h"
#include "qrcode/ComponentQrcodeGenerator.h"
#include "qrcode/DemandItemToSelect.h"
#include "qrcode/DeviceList.h"
#include "qrcode/ManagerQrcodeOption.h"
#include "qrcode/MysteryBoxThemesSelectable.h"

namespace tuvo::app {
namespace {

namespace ui = host::ui;
using host::Vector2;
using ui::RectOf;

// Nearly every offset below is made of these two. The title takes 0.8 of a row, so content starts
// 24 + 83.2 + 24 = 131.2 below the panel's top.
constexpr float kGap = 24;
constexpr float kRow = 104;
// Over the QR panel and the side panels, under the tips (100) and the confirm window (120).
constexpr int kAdminDialogsOrder = 90;

// Keeps a dialog within its parent's height (the canvas turns with the screen).
class FitHeight final : public host::Component {
public:
    // The largest height the dialog takes when there is room. AdminDialog sets it to the height it
    // was given, and a caller that resizes the panel later must change it too.
    float maxHeight = 1400;
    float margin = 80;
    void LateUpdate() override {
        auto* rt = RectOf(gameObject());
        auto* parent = rt ? rt->parentRect() : nullptr;
        if (!rt || !parent) return;
        // Written on every late update, so a height set elsewhere on the panel does not last. It
        // works as a plain height because the panel's anchors meet at the centre. With a limit of
        // 1400, a parent 1920 high allows 1760 and gives 1400, while a parent 1080 high gives 920.
        rt->sizeDelta.y = std::min(maxHeight, parent->rect().height - 2 * margin);
    }
};

// A dimmed full-screen window with a centred panel; returns the panel. The window starts hidden.
host::GameObject* AdminDialog(host::Scene& scene, host::GameObject* canvas, const std::string& name, const std::string& title,
                              float width, float height, host::GameObject*& window) {
    // The window goes back through the reference because callers put their component on it and not
    // on the panel: hiding the component's own object then hides the dimming as well.
    window = Stretched(scene, canvas, name);
    AddImage(*window, palette::Dim); // takes the taps meant for what lies under it
    auto* c = window->AddComponent<ui::Canvas>();
    c->overrideSorting = true;
    // The dialogs all share this order, so it does not decide which of two open ones lies on top.
    c->sortingOrder = kAdminDialogsOrder;
    auto* panel = Widget(scene, window, "Panel", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {width, height});
    AddImage(*panel, palette::PanelBackground, true, 24);
    auto* fit = panel->AddComponent<FitHeight>();
    fit->maxHeight = height;
    // The anchors span the panel's width, so the negative size is an inset: 248 in total, 124 on
    // each side. That clears the close button, which reaches 12 + 96 = 108 in from the right edge.
    auto* head = Widget(scene, panel, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -kGap}, {-2 * kGap - 200, kRow * 0.8f});
    AddLabel(scene, *head, title, palette::FontMedium)->bold = true;
    window->SetActive(false);
    return panel;
}

// The close control at the panel's top right.
ui::Button* CloseButton(host::Scene& scene, host::GameObject* panel, const std::string& name) {
    return AddButton(scene, panel, name, "×", {1, 1}, {1, 1}, {-12, -12}, {96, 96});
}

// Makes a click listener from a component and one of its methods without arguments. It keeps a
// handle in place of the raw pointer, and a press that finds the handle empty does nothing.
template <class C>
std::function<void()> Call(C* c, void (C::*method)()) {
    return [h = host::Handle<C>(c), method] {
        if (auto* p = h.Get()) (p->*method)();
    };
}

// A check box with its caption; the caption is returned through `label`.
ui::Toggle* AddToggle(host::Scene& scene, host::GameObject* parent, const std::string& name, const std::string& caption,
                      Vector2 anchor, Vector2 pivot, Vector2 position, float width, ui::Text*& label) {
    // The toggle component goes on the outer object, which spans both the box and the caption.
    auto* go = Widget(scene, parent, name, anchor, anchor, pivot, position, {width, 96});
    AddImage(*go, palette::Clear, true);
    auto* box = Widget(scene, go, "Box", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {72, 72});
    AddImage(*box, palette::ButtonFace, true, 10);
    auto* mark = Widget(scene, box, "Checkmark", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {44, 44});
    AddImage(*mark, palette::Accent, false, 6);
    // The caption starts at 88, the 72 of the box plus a gap of 16, and takes the remaining width:
    // a toggle 380 wide leaves it 292.
    auto* text = Widget(scene, go, "Caption", {0, 0}, {1, 1}, {0, 0.5f}, {88, 0}, {-88, 0});
    // Callers pass the same variable for several toggles, so each must store the label before
    // making its next toggle.
    label = AddLabel(scene, *text, caption, palette::FontMedium, ui::TextAnchor::MiddleLeft);
    auto* toggle = go->AddComponent<ui::Toggle>();
    toggle->graphic = mark;
    // Off until its state is set: the mark shows only for a toggle that is on.
    mark->SetActive(false);
    return toggle;
}

// Makes a whole-number field placed from its parent's top left corner. The hint is only shown
// text: the field itself accepts up to six characters, and no range is applied here. The form gets
// the typed text when editing ends.
ui::InputField* AddNumberInput(host::Scene& scene, host::GameObject* parent, const std::string& name, Vector2 position,
                               float width, const std::string& hint) {
    auto* go = Widget(scene, parent, name, {0, 1}, {0, 1}, {0, 1}, position, {width, 96});
    AddImage(*go, palette::Background, true, 12);
    auto* text = AddLabel(scene, *go, "", palette::FontMedium, ui::TextAnchor::MiddleCenter);
    auto* placeholder = AddLabel(scene, *go, hint, palette::FontSmall, ui::TextAnchor::MiddleCenter);
    placeholder->color = palette::ButtonLabelDisabled;
    auto* field = go->AddComponent<ui::InputField>();
    field->textComponent = text;
    field->placeholder = placeholder;
    field->contentType = ui::InputField::ContentType::IntegerNumber;
    field->characterLimit = 6;
    return field;
}

// ---- the device lists ----

template <class List, class Page, class Item>
List* BuildDeviceList(host::Scene& scene, host::GameObject* canvas, const std::string& name, const std::string& title) {
    // One body serves the three device lists. List must derive from ModeDeviceList and offer
    // pageList, pageTemplate, pageNumber and pageSize, and Item must have the two labels and the
    // switch-off button set below.
    host::GameObject* window = nullptr;
    auto* panel = AdminDialog(scene, canvas, name, title, palette::DialogWidth + 60, 1400, window);
    auto* list = window->AddComponent<List>();
    // The template argument is spelled out because Hide is named through the base class: deduction
    // would get List from the pointer and ModeDeviceList from the method, and fail.
    CloseButton(scene, panel, name + "Close")->onClick.AddListener(Call<Qrcode::ModeDeviceList>(list, &Qrcode::ModeDeviceList::Hide));

    // Space kept for the title above and the buttons below, 131.2 and 152. The view is shortened
    // by their sum, 283.2, and moved up by half their difference, 10.4, so its edges fall exactly
    // on those two margins.
    const float top = kGap + kRow * 0.8f + kGap, bottom = kRow + 2 * kGap;
    auto* view = Widget(scene, panel, "DevicePages", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, (bottom - top) / 2},
                        {-2 * kGap, -(top + bottom)});
    view->AddComponent<ui::RectMask2D>();
    AddImage(*view, palette::Background, true, 12);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    // Pages lie side by side, so only horizontal movement is left on.
    scroll->vertical = false;
    auto* content = Widget(scene, view, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    scroll->content = RectOf(*content);
    auto* pager = view->AddComponent<ui::PageView>();
    list->pageList = pager;
    // The page index is ignored here: the list is only told that the page changed.
    pager->onSelectionPageChangedEvent.AddListener([l = host::Handle<List>(list)](int) {
        if (l) l->OnPageNumberChanged();
    });

    // The page template: `pageSize` row slots sharing the page's height.
    auto* pageGo = Widget(scene, panel, "DevicePage", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* page = pageGo->AddComponent<Page>();
    // Read from the list component just added, so the number of slots in the template follows the
    // list's own page size.
    const int rows = list->pageSize;
    for (int i = 0; i < rows; ++i) {
        // Anchors are fractions of the page counted from its bottom, so row 0 is at the top. With
        // 5 rows, row 0 spans 0.8 to 1 and row 1 spans 0.6 to 0.8. The cast matters: dividing two
        // ints here would give 0 for every row.
        const float hi = 1 - static_cast<float>(i) / rows, lo = 1 - static_cast<float>(i + 1) / rows;
        // The negative size leaves 8 free at each side and 3 above and below, so neighbouring rows
        // are 6 apart.
        auto* row = Widget(scene, pageGo, "DeviceRow" + std::to_string(i), {0, lo}, {1, hi}, {0.5f, 0.5f}, {0, 0}, {-16, -6});
        AddImage(*row, palette::PanelBackground, false, 10);
        auto* item = row->AddComponent<Item>();
        auto* nameArea = Widget(scene, row, "Username", {0, 0}, {0.42f, 1}, {0, 0.5f}, {16, 0}, {-16, 0});
        item->usernameText = AddLabel(scene, *nameArea, "", palette::FontSmall + 6, ui::TextAnchor::MiddleLeft);
        auto* timeArea = Widget(scene, row, "JoinTime", {0.42f, 0}, {0.8f, 1}, {0, 0.5f}, {0, 0}, {0, 0});
        item->joinTimeText = AddLabel(scene, *timeArea, "", palette::FontSmall, ui::TextAnchor::MiddleLeft);
        // As tall as its row, which shares the page's height (lower in landscape).
        auto* off = AddButton(scene, row, "SwitchOffButton", "关闭", {1, 0.5f}, {1, 0.5f}, {-8, 0}, {150, 80});
        auto* offRect = RectOf(off->gameObject());
        // With the vertical anchors at the row's bottom and top, the size's y is added to the
        // row's height: a row 120 high gets a button 112 high. The horizontal anchors still meet,
        // so 150 remains the width.
        offRect->anchorMin = {1, 0};
        offRect->anchorMax = {1, 1};
        offRect->sizeDelta = {150, -8};
        item->switchOffButton = off;
        // Slots start hidden, so one without a device shows no empty row or stray button until it
        // is activated.
        row->SetActive(false);
    }
    // The template hangs under the panel and not under the scroll content, so it does not lie
    // among the pages. It is hidden once its slots are complete.
    list->pageTemplate = page;
    pageGo->SetActive(false);

    // The pager moves by these buttons only.
    AddButton(scene, panel, "PreviousPageButton", "上一页", {0, 0}, {0, 0}, {kGap, kGap}, {220, kRow})
        ->onClick.AddListener([p = host::Handle<ui::PageView>(pager)] {
            if (p) p->PreviousScreen();
        });
    AddButton(scene, panel, "NextPageButton", "下一页", {1, 0}, {1, 0}, {-kGap, kGap}, {220, kRow})
        ->onClick.AddListener([p = host::Handle<ui::PageView>(pager)] {
            if (p) p->NextScreen();
        });
    auto* number = Widget(scene, panel, "PageNumber", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, kGap}, {200, kRow});
    list->pageNumber = AddLabel(scene, *number, "1", palette::FontMedium);
    return list;
}

// ---- the theme picker ----

Qrcode::MysteryBoxThemesSelectable* BuildThemePicker(host::Scene& scene, host::GameObject* canvas) {
    // Built like a device list, but as one vertical list of rows with a confirm button in place of
    // pages.
    host::GameObject* window = nullptr;
    auto* panel = AdminDialog(scene, canvas, "MysteryBoxThemesSelectable", "选择盲盒主题", palette::DialogWidth, 1300, window);
    auto* picker = window->AddComponent<Qrcode::MysteryBoxThemesSelectable>();
    CloseButton(scene, panel, "MysteryBoxThemesClose")->onClick.AddListener(Call(picker, &Qrcode::MysteryBoxThemesSelectable::Hide));

    // The same margins as in the device lists: the lower one holds the confirm button with a gap
    // on either side.
    const float top = kGap + kRow * 0.8f + kGap, bottom = kRow + 2 * kGap;
    auto* view = Widget(scene, panel, "ThemeList", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, (bottom - top) / 2},
                        {-2 * kGap, -(top + bottom)});
    view->AddComponent<ui::RectMask2D>();
    AddImage(*view, palette::Background, true, 12);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->horizontal = false;
    // Hung from the top with no height of its own. The fitter below supplies it from the rows, so
    // the list grows downwards.
    auto* content = Widget(scene, view, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
    auto* column = content->AddComponent<ui::VerticalLayoutGroup>();
    column->spacing = 8;
    column->padding = {16, 16, 16, 16};
    // The height is the sum of the rows, the spacing and the padding: three rows of 104 give 312 +
    // 2 * 8 + 2 * 16 = 360. Without the fitter the content would keep its height of 0 and there
    // would be nothing to scroll.
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = RectOf(*content);
    picker->scrollRect = scroll;

    // The row template stays hidden beside the list.
    auto* row = Widget(scene, panel, "DemandItemToSelect", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, kRow});
    // This is the height the column and the fitter count for the row. The toggle inside is placed
    // by anchors and gives the row none.
    row->AddComponent<ui::LayoutElement>()->preferredHeight = kRow;
    AddImage(*row, palette::PanelBackground, false, 10);
    auto* item = row->AddComponent<Qrcode::DemandItemToSelect>();
    ui::Text* caption = nullptr;
    // The caption is made empty and handed to the item as its summary text, so the theme's text
    // appears beside the check box.
    auto* toggle = AddToggle(scene, row, "SelectToggle", "", {0, 0.5f}, {0, 0.5f}, {16, 0}, palette::DialogWidth - 2 * kGap - 120, caption);
    item->selectToggle = toggle;
    item->summaryText = caption;
    row->SetActive(false);
    picker->rowTemplate = item;

    AddButton(scene, panel, "ConfirmThemesButton", "确定", {0.5f, 0}, {0.5f, 0}, {0, kGap}, {palette::DialogWidth - 2 * kGap, kRow})
        ->onClick.AddListener(Call(picker, &Qrcode::MysteryBoxThemesSelectable::Confirm));
    return picker;
}

// ---- the manager options ----

Qrcode::ManagerQrcodeOption* BuildManagerOptions(host::Scene& scene, host::GameObject* canvas) {
    host::GameObject* window = nullptr;
    // Title area, three button rows of 128 each and a closing gap: 131.2 + 384 + 24 = 539.2. A
    // further button needs the 3 raised, or it runs over the panel's edge.
    const float height = kGap + kRow * 0.8f + kGap + 3 * (kRow + kGap) + kGap;
    auto* panel = AdminDialog(scene, canvas, "ManagerQrcodeOption", "设置设备模式", palette::DialogWidth, height, window);
    auto* options = window->AddComponent<Qrcode::ManagerQrcodeOption>();
    CloseButton(scene, panel, "ManagerQrcodeOptionClose")->onClick.AddListener(Call(options, &Qrcode::ManagerQrcodeOption::Hide));
    // Stacked from the top; a hidden button leaves its row empty.
    float y = -(kGap + kRow * 0.8f + kGap);
    // Each call places a button at the current y and then moves y down by 128, so the order of the
    // calls is the order on screen. The buttons start at -131.2, -259.2 and -387.2, and the last
    // ends at -491.2, leaving 48 beneath it.
    auto button = [&](const char* name, const char* label, void (Qrcode::ManagerQrcodeOption::*press)()) {
        auto* b = AddButton(scene, panel, name, label, {0.5f, 1}, {0.5f, 1}, {0, y}, {palette::DialogWidth - 2 * kGap, kRow});
        b->onClick.AddListener(Call(options, press));
        y -= kRow + kGap;
        return b;
    };
    options->onPavilionModeButton = button("OnPavilionModeButton", "开启展馆模式", &Qrcode::ManagerQrcodeOption::OnPavilionModeByManager);
    options->onBlessingModeButton = button("OnBlessingModeButton", "开启祈福模式", &Qrcode::ManagerQrcodeOption::OnBlessingModeByManager);
    options->onMysteryBoxModeButton =
        button("OnMysteryBoxModeButton", "开启盲盒模式", &Qrcode::ManagerQrcodeOption::OnMysteryBoxModeByManager);
    return options;
}

// ---- the exclusive-page form ----

// A column of the date picker: a pager of `count` items with a button either side.
ui::PageView* DateColumn(host::Scene& scene, host::GameObject* parent, const std::string& name, Common::DateType type,
                         int count, float x) {
    // A column is 120 + 2 * 96 = 312 wide. The form sets its three columns 320 apart, which leaves
    // 8 between them, so a wider item also needs new x positions.
    constexpr float kItem = 120;
    auto* column = Widget(scene, parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {kItem + 2 * 96, 96});
    auto* view = Widget(scene, column, "Pages", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kItem, 96});
    view->AddComponent<ui::RectMask2D>();
    AddImage(*view, palette::Background, true, 10);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->vertical = false;
    auto* content = Widget(scene, view, "Content", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {0, 0});
    scroll->content = RectOf(*content);
    // Made before the items because each of them keeps a pointer to it.
    auto* pager = view->AddComponent<ui::PageView>();
    for (int i = 0; i < count; ++i) {
        auto* item = Widget(scene, content, name + std::to_string(i), {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {kItem, 0});
        // Left empty: the item writes its own text through dateShowText, which is why that field
        // must be set before Awake is called below.
        auto* text = AddLabel(scene, *item, "", palette::FontMedium);
        auto* dateItem = item->AddComponent<Common::DateSelectorItem>();
        dateItem->dateType = type;
        dateItem->dateShowText = text;
        dateItem->parentScrollRect = pager;
        // In a live scene the item woke before its kind was set: it reads its number again.
        dateItem->Awake();
    }
    // Both buttons copy this handle, so they go quiet together if the pager is gone.
    host::Handle<ui::PageView> h(pager);
    AddButton(scene, column, name + "Previous", "<", {0, 0.5f}, {0, 0.5f}, {0, 0}, {96, 96})->onClick.AddListener([h] {
        if (h) h->PreviousScreen();
    });
    AddButton(scene, column, name + "Next", ">", {1, 0.5f}, {1, 0.5f}, {0, 0}, {96, 96})->onClick.AddListener([h] {
        if (h) h->NextScreen();
    });
    return pager;
}

Qrcode::ComponentQrcodeGenerator* BuildCodeForm(host::Scene& scene, host::GameObject* canvas) {
    constexpr float kWidth = 1000;
    host::GameObject* window = nullptr;
    // The 900 is provisional: the height is set again once the last control has been placed and y
    // is known.
    auto* panel = AdminDialog(scene, canvas, "ComponentQrcodeGenerator", "专属页面二维码", kWidth, 900, window);
    auto* form = window->AddComponent<Qrcode::ComponentQrcodeGenerator>();
    form->selectedTextColor = palette::store::Button;
    form->unselectedTextColor = palette::Text;
    CloseButton(scene, panel, "ComponentQrcodeGeneratorClose")->onClick.AddListener(Call(form, &Qrcode::ComponentQrcodeGenerator::Hide));
    host::Handle<Qrcode::ComponentQrcodeGenerator> h(form);
    // The next free position, counted down from the panel's top. It goes -131.2 for the kinds,
    // -251.2 for the picker or duration, -371.2 for the reset toggle, -491.2 for the button and
    // ends at -619.2.
    float y = -(kGap + kRow * 0.8f + kGap);

    // The two kinds of validity, one at a time.
    auto* kinds = panel->AddComponent<ui::ToggleGroup>();
    // Reused for every toggle in the form, so each label is copied into its field before the next
    // call overwrites it.
    ui::Text* caption = nullptr;
    auto* deadline = AddToggle(scene, panel, "DeadlineToggle", "截止日期", {0, 1}, {0, 1}, {kGap, y}, 380, caption);
    form->deadlineText = caption;
    auto* duration = AddToggle(scene, panel, "DurationToggle", "扫码后有效时长", {0.5f, 1}, {0, 1}, {0, y}, 460, caption);
    form->durationText = caption;
    deadline->SetGroup(kinds);
    duration->SetGroup(kinds);
    y -= 96 + kGap;

    // The deadline: a day picker.
    auto* pickerGo = Widget(scene, panel, "DeadlinePicker", {0, 1}, {1, 1}, {0.5f, 1}, {0, y}, {-2 * kGap, 96});
    auto* picker = pickerGo->AddComponent<Common::DateSelector>();
    // The columns fill the row exactly: the outer ones are centred 320 from the middle and reach
    // 156 further, 476 each way, and the row is 1000 - 48 = 952 wide.
    picker->yearScrollSnap = DateColumn(scene, pickerGo, "Year", Common::DateType::Year, 10, -320);
    picker->monthScrollSnap = DateColumn(scene, pickerGo, "Month", Common::DateType::Month, 12, 0);
    picker->dayScrollSnap = DateColumn(scene, pickerGo, "Day", Common::DateType::Day, 31, 320);
    form->deadlinePicker = picker;

    // The duration: hours or days, in the same place.
    auto* durationGo = Widget(scene, panel, "DurationPanel", {0, 1}, {1, 1}, {0.5f, 1}, {0, y}, {-2 * kGap, 96});
    form->durationPanel = RectOf(*durationGo);
    auto* units = durationGo->AddComponent<ui::ToggleGroup>();
    // Positions along the row are fixed: the hours toggle ends at 200 with its field from 210 to
    // 410, and the days toggle runs from 480 to 640 with its field from 650 to 850, inside the 952
    // available.
    auto* hours = AddToggle(scene, durationGo, "HoursToggle", "小时", {0, 1}, {0, 1}, {0, 0}, 200, caption);
    form->hoursText = caption;
    form->hoursInput = AddNumberInput(scene, durationGo, "HoursInput", {210, 0}, 200, "1-24");
    auto* days = AddToggle(scene, durationGo, "DaysToggle", "天", {0, 1}, {0, 1}, {480, 0}, 160, caption);
    form->daysText = caption;
    form->daysInput = AddNumberInput(scene, durationGo, "DaysInput", {650, 0}, 200, "1-365");
    hours->SetGroup(units);
    days->SetGroup(units);
    y -= 96 + kGap;

    // In neither toggle group, so it can be on or off with any kind of validity.
    auto* reset = AddToggle(scene, panel, "ResetToggle", "重新生成二维码（旧码失效）", {0, 1}, {0, 1}, {kGap, y}, kWidth - 2 * kGap, caption);
    y -= 96 + kGap;
    auto* submit = AddButton(scene, panel, "GenerateComponentQrcodeButton", "生成", {0.5f, 1}, {0.5f, 1}, {0, y},
                             {kWidth - 2 * kGap, kRow});
    y -= kRow + kGap;
    // Both values are needed. FitHeight rewrites the height from its own limit, so setting only
    // the size would bring the panel back to 900 where there is room.
    RectOf(*panel)->sizeDelta.y = -y;
    panel->GetComponent<FitHeight>()->maxHeight = -y;

    form->deadlineToggle = deadline;
    form->durationToggle = duration;
    form->hoursToggle = hours;
    form->daysToggle = days;
    form->resetToggle = reset;
    // The listeners are attached after the form's fields are filled, so a handler started by a
    // toggle finds its controls in place.
    deadline->onValueChanged.AddListener([h](bool on) {
        if (h) h->CheckDeadline(on);
    });
    duration->onValueChanged.AddListener([h](bool on) {
        if (h) h->CheckDuration(on);
    });
    hours->onValueChanged.AddListener([h](bool on) {
        if (h) h->CheckHours(on);
    });
    days->onValueChanged.AddListener([h](bool on) {
        if (h) h->CheckDays(on);
    });
    form->hoursInput->onEndEdit.AddListener([h](const std::string& text) {
        if (h) h->OnHoursEndEdit(text);
    });
    form->daysInput->onEndEdit.AddListener([h](const std::string& text) {
        if (h) h->OnDaysEndEdit(text);
    });
    submit->onClick.AddListener(Call(form, &Qrcode::ComponentQrcodeGenerator::GenerateComponentQrcode));

    // A deadline at first, counted in hours when the duration is chosen.
    deadline->SetIsOnWithoutNotify(true);
    hours->SetIsOnWithoutNotify(true);
    // The two toggles were switched on without raising events, so the form has not heard of them.
    // These calls tell it the state of all four, the two that are off included, so its texts and
    // panels can match before the form is first shown.
    form->CheckDeadline(true);
    form->CheckDuration(false);
    form->CheckHours(true);
    form->CheckDays(false);
    return form;
}

} // namespace

// Without a canvas nothing is built and the result is returned as it was created. Otherwise each
// window becomes a hidden child of the canvas.
QrcodeAdminPanels BuildQrcodeAdminPanels(host::Scene& scene, host::GameObject* canvas) {
    QrcodeAdminPanels panels;
    if (!canvas) return panels;
    // The list, page and item types must belong to the same mode: the page and item are created
    // from these arguments and then assigned to the list's fields.
    panels.pavilionModeDevices = BuildDeviceList<Qrcode::PavilionModeDevices, Qrcode::PavilionDevicePage, Qrcode::PavilionDeviceItem>(
        scene, canvas, "PavilionModeDevices", "展馆模式设备");
    panels.blessingModeDevices = BuildDeviceList<Qrcode::BlessingModeDevices, Qrcode::BlessingDevicePage, Qrcode::BlessingDeviceItem>(
        scene, canvas, "BlessingModeDevices", "祈福模式设备");
    panels.mysteryBoxModeDevices =
        BuildDeviceList<Qrcode::MysteryBoxModeDevices, Qrcode::MysteryBoxDevicePage, Qrcode::MysteryBoxDeviceItem>(
            scene, canvas, "MysteryBoxModeDevices", "盲盒模式设备");
    // The picker opens from the manager options, so it is built after them and draws over them.
    panels.managerQrcodeOption = BuildManagerOptions(scene, canvas);
    panels.mysteryBoxThemesSelectable = BuildThemePicker(scene, canvas);
    panels.componentQrcodeGenerator = BuildCodeForm(scene, canvas);
    return panels;
}

// Recovers the same set from a scene by component type, for code that did not keep the build
// result. Every dialog starts inactive, so each search passes true to include inactive objects; an
// active-only search would miss a closed dialog.
QrcodeAdminPanels FindQrcodeAdminPanels(host::Scene& scene) {
    QrcodeAdminPanels p;
    p.pavilionModeDevices = scene.FindObjectOfType<Qrcode::PavilionModeDevices>(true);
    p.blessingModeDevices = scene.FindObjectOfType<Qrcode::BlessingModeDevices>(true);
    p.mysteryBoxModeDevices = scene.FindObjectOfType<Qrcode::MysteryBoxModeDevices>(true);
    p.mysteryBoxThemesSelectable = scene.FindObjectOfType<Qrcode::MysteryBoxThemesSelectable>(true);
    p.managerQrcodeOption = scene.FindObjectOfType<Qrcode::ManagerQrcodeOption>(true);
    p.componentQrcodeGenerator = scene.FindObjectOfType<Qrcode::ComponentQrcodeGenerator>(true);
    return p;
}

} // namespace tuvo::app
