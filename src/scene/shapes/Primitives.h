#pragma once
// The few ways of making a solid that every shape template is built from:
// revolving a profile, rounding a convex polyhedron, extruding a plane outline
// with rounded rims, and sweeping a section along a path.
#include <vector>

#include "scene/shapes/MeshBuilder.h"

namespace Basic::Shapes {

using Loop2 = std::vector<Vector2>;

// ---- 2D helpers -------------------------------------------------------------

// Points of a circular arc around `centre` from angle a0 to a1 (radians), both ends included.
Loop2 Arc(Vector2 centre, float radius, float a0, float a1, int segments);
// A regular polygon with its first corner at `phase` radians, counter-clockwise.
Loop2 RegularPolygon(int sides, float radius, float phase = 0);
// Replaces each corner of a closed (or open) polyline by a tangent arc of the given radius.
// radius[i] <= 0 keeps corner i sharp; the radius shrinks where the neighbouring edges are short.
Loop2 RoundCorners(const Loop2& points, const std::vector<float>& radius, float stepRadians, bool closed);
// Segments for an arc through `angle` radians at most `step` apart (at least `minimum`).
int ArcSegments(float angle, float step, int minimum = 1);

// ---- Revolving ------------------------------------------------------------------

struct LatheOptions {
    int segments = 24;             // around the axis over the whole turn
    float sweepDegrees = 360;      // less than a turn closes the cut with flat faces
    float phaseDegrees = 0;
};
// Revolves a closed profile in the (radius, y) half plane about the Y axis. Profile
// points on the axis (radius 0) become poles.
Soup Lathe(const Loop2& profile, const LatheOptions& options);

// ---- Convex polyhedra -----------------------------------------------------------

struct Polyhedron {
    std::vector<Vector3> vertices;
    std::vector<std::vector<int>> faces;  // each wound so cross(v1 - v0, v2 - v0) points out
};
// Stacked regular polygons (radius, y) from bottom to top, with `sides` corners each;
// a radius of 0 is an apex. Faces between neighbouring rings, flat caps at both ends.
Polyhedron RingStack(const std::vector<Vector2>& rings, int sides, float phaseRadians);
// Faces of the convex hull of a small point set whose faces are exact planes.
Polyhedron ConvexHull(const std::vector<Vector3>& points);
// The distance from the centroid to the nearest face plane.
float InnerRadius(const Polyhedron& p);
// The polyhedron with every edge and corner rounded by `radius` (the faces move in by
// it first, so the outer size stays). `subdivisions` splits every edge and face.
Soup RoundedPolyhedron(const Polyhedron& p, float radius, float stepRadians, int subdivisions = 1);

// ---- Extrusion ------------------------------------------------------------------

// One filled region: an outer loop and the holes inside it (any orientation).
struct Region {
    std::vector<Loop2> loops;
};

struct ExtrudeOptions {
    float depth = 1;           // along Z, centred
    float bevel = 0;           // rounding radius of the rims; reduced until the outline allows it
    int bevelSegments = 4;     // per quarter turn of the rim
    int rows = 1;              // straight wall rows between the rims
    bool roundCorners = true;  // with a bevel, sharp convex corners of the outline get rounded too
    float cornerStep = 0.3927f;  // angle between points on a rounded corner (radians)
};
// Extrudes regions of the XY plane along Z.
Soup Extrude(const std::vector<Region>& regions, const ExtrudeOptions& options);

// ---- Sweeping -------------------------------------------------------------------

struct Frame {
    Vector3 origin;
    Vector3 normal;    // section x axis
    Vector3 binormal;  // section y axis
    float scaleNormal = 1;
    float scaleBinormal = 1;
};
// Sweeps a closed section (in the normal/binormal plane) along the frames. An open path
// gets flat caps at its ends.
Soup Sweep(const Loop2& section, const std::vector<Frame>& path, bool closed);
// Frames along a closed polygon in the XZ plane with mitred corners.
std::vector<Frame> PolygonPathXZ(const std::vector<Vector2>& corners);

// ---- Deformations -----------------------------------------------------------------

// Bends a solid lying along X (from -length/2 to length/2) through `degrees` so that
// both ends rise towards +Y; the middle stays where it is.
void BendAlongX(Soup& soup, float length, float degrees);

glm::mat4 RotationX(float degrees);
glm::mat4 RotationY(float degrees);
glm::mat4 RotationZ(float degrees);

} // namespace Basic::Shapes
