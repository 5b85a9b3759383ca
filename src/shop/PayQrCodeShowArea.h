#pragma once
// The pay code of one creation, in the display modes' panel pattern: a tap on
// the code saves it under the creation's id.
#include <cstdint>
#include <memory>
#include <string>

#include "qrcode/TapSaveQrcodePanel.h"

namespace Shop {

class PayQrCodeShowArea final : public Qrcode::TapSaveQrcodePanel {
public:
    void Encode(std::shared_ptr<host::Image> texture, std::int64_t creationId) {
        _creationId = creationId;
        TapSaveQrcodePanel::Encode(std::move(texture));
    }
    std::int64_t CreationId() const { return _creationId; }
    std::string SaveName() const override { return "3D打印作品" + std::to_string(_creationId) + ".png"; }

private:
    std::int64_t _creationId = 0;
};

} // namespace Shop
