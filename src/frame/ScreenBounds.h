#pragma once
#include <charconv>
#include <string>

namespace Basic {

// The visible world area on the canvas plane.
struct ScreenBounds {
    float XMin = 0, XMax = 0, YMin = 0, YMax = 0;

    // "(xMin:-5.2, xMax:5.2, yMin:-1, yMax:8)", each value in its shortest exact form.
    std::string ToString() const {
        auto f = [](float v) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, r.ptr);
        };
        return "(xMin:" + f(XMin) + ", xMax:" + f(XMax) + ", yMin:" + f(YMin) + ", yMax:" + f(YMax) + ")";
    }
};

} // namespace Basic
