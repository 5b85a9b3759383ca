/*
 * Builds the JSON form of a device record, passing five of its fields through one helper that
 * keeps unset values as null.
 */
#include "net/DeviceInfo.h"

namespace Network {
namespace {

Json Value(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

} // namespace

Json DeviceInfo::ToJObject() const {
    Json j = Json::object();
    j["id"] = Value(id);
    j["device_model"] = Value(device_model);
    j["device_name"] = Value(device_name);
    j["area_code"] = Value(area_code);
    j["os"] = Value(os);
    // The presence test comes first because dereferencing an empty optional is undefined.
    if (username && !username->empty()) j["username"] = *username;
    return j;
}

} // namespace Network
