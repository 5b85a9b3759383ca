#pragma once
// Developer components for trying single techniques in a scene of their own:
// capturing a rectangle of the screen to a file, and a mesh's vertices in
// world space.
#include <string>
#include <vector>

#include "host/core/Task.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace Test {

// Writes the screen pixels under its rectangle to a PNG file.
class PrintRect final : public host::Cloneable<PrintRect> {
public:
    // The picture's file name, in the "devtests" folder of the data directory
    // (a safe file name; anything else is refused).
    std::string fileName = "print-rect.png";

    // Logs the rectangle and, once the frame has been drawn, writes the file.
    void Print();
    // Where Print writes; empty (logged) for a refused file name.
    std::string OutputPath() const;
    // Pictures written so far.
    int written() const { return written_; }

private:
    host::Routine PrintAfterDrawing();
    int written_ = 0;
};

// The object's mesh vertices in world space, ordered by z (equal z keeps the
// mesh's order), refreshed in the frame after refreshVertices is set.
class PrintVertex final : public host::Cloneable<PrintVertex> {
public:
    bool refreshVertices = false;
    std::vector<host::Vector3> worldVertices;
    void Update() override;
};

} // namespace Test
