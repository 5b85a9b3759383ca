/*
 * Turns the command line into an Options value and holds the help text. ParseOptions goes through
 * the arguments once from left to right; the first bad one stops it with a message in error, and
 * what was read before it stays in out. Options not given keep the caller's values, and a repeated
 * option keeps its last value.
 */
#include "app/Options.h"

#include <charconv>
#include <string_view>

namespace tuvo::app {

std::string UsageText() {
    return "usage: tuvo [--headless] [--frames N] [--screenshot FILE.png] [--size WxH] [--data-dir DIR] [--settings FILE] [--dev-scene NAME]\n"
           "  --headless        run without a window, drawing offscreen\n"
           "  --frames N        stop after N frames\n"
           "  --screenshot F    write the last frame to F (PNG)\n"
           "  --size WxH        window or offscreen size in pixels (default 540x960, headless 1080x1920)\n"
           "  --data-dir DIR    keep creations and preferences in DIR\n"
           "  --settings FILE   JSON object of scene values by \"Controller.field\"\n"
           "  --dev-scene NAME  open a developer test scene (widgets, rename, print-rect)\n";
}

bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Takes the next argument as it stands and moves the loop's own index past it. It doesn't
        // look for dashes: "--data-dir --headless" makes "--headless" the directory.
        auto value = [&](std::string& dst) {
            if (i + 1 >= argc) {
                error = std::string(a) + " needs a value";
                return false;
            }
            dst = argv[++i];
            return true;
        };
        if (a == "--headless") {
            out.headless = true;
        } else if (a == "--help" || a == "-h") {
            // Parsing goes on after this, so a bad option later in the line still fails.
            out.help = true;
        } else if (a == "--frames") {
            std::string v;
            if (!value(v)) return false;
            long n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The number must use up the whole text: "12x" stops at the x and is refused, as are
            // an empty text and "-5". 0 is accepted.
            if (ec != std::errc() || p != v.data() + v.size() || n < 0) {
                error = "--frames needs a whole number of frames";
                return false;
            }
            out.frames = n;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) return false;
        } else if (a == "--settings") {
            if (!value(out.settingsFile)) return false;
        } else if (a == "--dev-scene") {
            if (!value(out.devScene)) return false;
        } else if (a == "--size") {
            std::string v;
            if (!value(v)) return false;
            const auto x = v.find('x');
            int w = 0, h = 0;
            bool ok = x != std::string::npos;
            if (ok) {
                auto [p1, e1] = std::from_chars(v.data(), v.data() + x, w);
                auto [p2, e2] = std::from_chars(v.data() + x + 1, v.data() + v.size(), h);
                // For "640x480" the x is at 3, so the width is read from 0 to 3 and the height
                // from 4 to 7. "640x480x2" fails because the height stops before the end.
                ok = e1 == std::errc() && p1 == v.data() + x && e2 == std::errc() && p2 == v.data() + v.size();
            }
            if (!ok || w < 16 || h < 16 || w > 8192 || h > 8192) {
                error = "--size needs WIDTHxHEIGHT in pixels, each 16 to 8192";
                return false;
            }
            out.width = w;
            out.height = h;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else {
            error = "unknown option " + std::string(a);
            return false;
        }
    }
    return true;
}

} // namespace tuvo::app
