#pragma once
// One print shop of the shop list: the order goes to its device.
#include <cstdint>
#include <string>

namespace Shop {

struct ShopModel {
    std::int64_t ShopId = 0;
    std::string ShopName;
    std::string ShopAddress;
    std::string ShopDeviceId;
};

} // namespace Shop
