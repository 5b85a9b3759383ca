#pragma once
// One post-processing option of the print order form: a toggle in the
// form's option group with the option's name; its price is the option's
// term of the estimate.
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Shop {

class PrintOrderForm;

class PrintSpecItem final : public host::Cloneable<PrintSpecItem> {
public:
    PrintSpecItem() = default;
    PrintSpecItem(const PrintSpecItem& o)
        : Cloneable(o), selectToggle(o.selectToggle), specNameShowText(o.specNameShowText), form(o.form), Index(o.Index),
          Price(o.Price), name_(o.name_) {}

    host::Handle<host::ui::Toggle> selectToggle;
    host::Handle<host::ui::Text> specNameShowText;
    // The form this option belongs to (ShopController's print order form).
    host::Handle<PrintOrderForm> form;

    int Index = 0;
    int Price = 0;
    const std::string& Name() const { return name_; }
    // Also shows the name.
    void Name(const std::string& name);

    // On: this option becomes the form's choice and the estimate follows it.
    void SwitchToggle(bool on);

    void OnCloned(const host::CloneMap& map) override {
        selectToggle = map.Remap(selectToggle);
        specNameShowText = map.Remap(specNameShowText);
    }

private:
    std::string name_;
};

} // namespace Shop
