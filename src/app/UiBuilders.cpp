#include "app/UiBuilders.h"

#include "host/ui/Widgets.h"

namespace tuvo::app {

host::GameObject* Widget(host::Scene& scene, host::GameObject* parent, const std::string& name, host::Vector2 anchorMin,
                         host::Vector2 anchorMax, host::Vector2 pivot, host::Vector2 position, host::Vector2 size) {
    auto* go = host::ui::CreateWidget(scene, name, parent);
    auto* rt = host::ui::RectOf(*go);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return go;
}

host::GameObject* Stretched(host::Scene& scene, host::GameObject* parent, const std::string& name) {
    auto* go = host::ui::CreateWidget(scene, name, parent);
    host::ui::RectOf(*go)->Stretch();
    return go;
}

} // namespace tuvo::app
