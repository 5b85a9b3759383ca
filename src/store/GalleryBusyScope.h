#pragma once
// For the gallery's own source files: one store operation at a time.
#include "store/GalleryController.h"

namespace Gallery {

// Marks the store busy for as long as one operation runs.
class GalleryController::BusyScope {
public:
    explicit BusyScope(GalleryController& g) : g_(&g) { g._busy = true; }
    ~BusyScope() {
        if (auto* g = g_.Get()) g->_busy = false;
    }

private:
    host::Handle<GalleryController> g_;
};

} // namespace Gallery
