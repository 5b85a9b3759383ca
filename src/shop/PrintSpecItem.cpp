/*
 * Links an option's toggle to its form: switching on stores the choice, then updates the price;
 * switching off changes nothing.
 */
#include "shop/PrintSpecItem.h"

#include "shop/PrintOrderForm.h"

namespace Shop {

void PrintSpecItem::Name(const std::string& name) {
    name_ = name;
    if (auto* t = specNameShowText.Get()) t->text = name;
}

void PrintSpecItem::SwitchToggle(bool on) {
    if (!on) return;
    auto* f = form.Get();
    if (!f) return;
    f->SelectedSpecItem = this;
    f->UpdateOrderPrice();
}

} // namespace Shop
