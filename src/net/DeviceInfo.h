#pragma once
// The registration record of this device, sent with "device_add".
#include <optional>
#include <string>

#include "net/JsonMessage.h"

namespace Network {

class DeviceInfo {
public:
    // Each may be null; a null member goes out as JSON null.
    std::optional<std::string> id, username, device_model, device_name, area_code, os;

    DeviceInfo& Id(std::string v) { id = std::move(v); return *this; }
    DeviceInfo& DeviceModel(std::string v) { device_model = std::move(v); return *this; }
    DeviceInfo& DeviceName(std::string v) { device_name = std::move(v); return *this; }
    DeviceInfo& AreaCode(std::string v) { area_code = std::move(v); return *this; }
    DeviceInfo& Os(std::string v) { os = std::move(v); return *this; }

    // {"id", "device_model", "device_name", "area_code", "os"} in this order,
    // then "username" only when it is set and not empty.
    Json ToJObject() const;
};

} // namespace Network
