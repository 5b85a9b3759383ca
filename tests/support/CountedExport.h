#pragma once
// The menu's STL export goes through the shop's counted checks and the
// printable-creation upload. For tests of what the export writes and shares,
// this stands in for the server's side: the device has a nickname, is online,
// holds one free export, the question is answered yes and the upload succeeds.
#include <functional>
#include <string>

#include "shop/PrintOrderForm.h"

namespace tuvo::test {

inline void AllowCountedStlExport() {
    auto* s = Shop::PrintOrderService::Instance;
    if (!s) return;
    s->FreeTimesOfExportStl = 1;
    s->hooks.isValid = [] { return true; };
    s->hooks.networkAvailable = [] { return true; };
    s->hooks.confirm = [](const std::string&, std::function<void()> yes, std::function<void()>) { yes(); };
    s->hooks.generateTempCreationZip = []() -> host::Task<Gallery::TempCreationZip> {
        co_return Gallery::TempCreationZip{"package.es.zip", "package.png", {}};
    };
    s->hooks.multipleFilesUpload = [](Shop::PrintableUpload u) {
        if (u.callback) u.callback();
        if (u.completable) u.completable("{}");
    };
}

} // namespace tuvo::test
