#pragma once
// Where a creation comes from; records and tiles carry it in memory only.

namespace Gallery {

enum class GalleryType : int {
    Local = 1,
    Recommended = 2,
    ConstructionVehicle = 3,
    Fruit = 4,
    Animation = 5,
    Humanoid = 6,
    Animal = 7,
    Building = 8,
    Competition = 9,
    Library = 10,
    None = 11,
    Component = 12,
    Basic = 13,
    Order = 14,
    Share = 15,
    Mine = 16,
    Purchase = 17,
};

} // namespace Gallery
