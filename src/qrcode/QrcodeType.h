#pragma once
// The kinds of QR code the device shows, and of the QR panel's tabs.
namespace Qrcode {

enum class QrcodeType : int {
    PavilionMode = 0,
    ExclusiveComponent = 1,
    ExclusiveLink = 2,
    // Only a kind passed to QrcodeManager::GenerateQrcode; no tab.
    Print3D = 4,
    BlessingMode = 5,
    MirrorCreation = 6,
    PrintAgent = 7,
    MysteryBoxMode = 8,
    DeviceIdentity = 9,
};

} // namespace Qrcode
