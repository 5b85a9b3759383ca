#pragma once
// The meshes of the palette's shape templates, one per BasicShapeType.
//
// Every mesh is closed, wound clockwise seen from outside (so cross(b - a, c - a)
// points out and the signed volume is positive), centred on the origin with its
// largest side 1, with hard edges where faces meet at more than 40 degrees and
// smooth normals elsewhere, and UVs. Axes: Y up; round solids (cylinders, cones,
// tubes, rings, helices) stand on the Y axis; flat shapes read from the front
// (stars, hearts, gears, links, eyes, noses, letters, digits, signs and strokes)
// lie in the XY plane facing -Z, towards the camera.
//
// How the names are read (R = radius, f = bevel fraction):
//   Bevel codes      "BevelNN"/"Bevel_NN"/"BevelNNN" are a fraction with the "0." left off:
//                    01 = 0.1, 02 = 0.2, 06 = 0.6, 005 = 0.05, 070 = 0.7. The rounding radius is
//                    that fraction of the largest rounding the shape allows (half the smallest
//                    side of a box, the inner radius of a polyhedron, half a wall or depth), so
//                    1.0 would be fully round. A plain "Bevel" is 0.2; "New" shapes are the later
//                    models with softened edges, 0.1, and the finer segment counts.
//   CubeBevelFFSS    FF = bevel fraction (01..05 = 0.1..0.5), SS = segments per rounded edge (10).
//   Detail / More    more segments (about twice) for the same shape; a flat-faced Detail
//                    polyhedron has its faces split.
//   Cylinder_N, Cone_N, PrismN, PyramidN, Hexagonal
//                    N-sided prisms and pyramids (a flat side towards the camera).
//   Cylinder_Half / _Quarter
//                    the cylinder cut through its axis to a half or quarter disc section;
//                    Cylinder_A_B_Quarter has height : radius = A : B.
//   Cylinder_Lengthen_NN   height = diameter x (1 + NN/10).
//   CapsuleLengthen  height 3 x diameter (the plain capsule is 2); Capsule_Half is the capsule cut
//                    across its middle (one rounded end).
//   Sphere_Half / _Quarter / _1_8   hemisphere, its half, and one octant.
//   Sphere_6_K_Cut   a sphere cut by a horizontal plane keeping K sixths of its height,
//                    the cut rim rounded.
//   Tube / Tube_0N   outer diameter 1, height 1, wall N/10 of the outer radius (Tube = 0.3).
//   Ring / Ring_0N   a torus of outer diameter 1 whose section radius is 0.035 N of it (Ring = 3);
//                    Ring_0N_Half is the half of it on one side of a plane through the axis.
//   Ring_03_K_S      a Ring_03 whose path is a K-sided polygon and whose section has S sides;
//                    100 means round (smooth).
//   Helix0N          a coil of N turns, a round wire on a 1-wide coil.
//   Cube_[TT_]BendAA a bar of length 1 with square section TT/10 (default 0.3) and rounded
//                    edges, bent through AA degrees with both ends rising.
//   Cube_Eye_BendAA  an almond eye (a thin rounded lens) bent through AA degrees.
//   Cube_Pillow_BendAA   a cushion (a flat rounded slab with bulging faces) bent through AA.
//   Cube_Nose_10_K   a rounded block whose front section tapers from width 10 at the bottom to
//                    K (tenths) at the top; Cube_Nose is a wedge (a right-triangle side profile).
//   Star, Heart, Gear[16], Gem6, Link, Chain
//                    five-pointed star; heart of two lobes (Heart20200826 is the later, plumper
//                    heart); gear of 12 teeth (16) with a hub hole; six-sided cut gem; one chain
//                    link; a chain of three links.
//   Poly8, Poly12, Poly20, Poly_4   octahedron, dodecahedron, icosahedron, tetrahedron.
//   Letter_X, Number_N, Char_*       the character extruded from DejaVu Sans Bold: Plus "+",
//                    Minus "-", Times "x" (U+00D7), Divide U+00F7, Dot ".", Equal "=",
//                    Left/Right_Bracket "(" ")". Letter_None is the font's missing-character box.
//   Bihua_*          calligraphy strokes with a brush's pressure and tapered tails;
//   Stroke_32_*      the same strokes (and a few more) at one width with round ends.
//   Cube, None, Customize   a unit cube; Customize's real mesh comes with the shape a tool
//                    made, so its template only holds the cube as a placeholder.
#include <memory>

#include "host/mesh/Mesh.h"
#include "scene/BasicShapeType.h"

namespace Basic::Shapes {

// The mesh of one type, built on first use and shared afterwards (thread-safe).
// The mesh is shared by every caller: copy it before changing it.
// Throws std::invalid_argument for a value outside 1..342 and std::runtime_error when
// the shape font that the characters need is missing.
std::shared_ptr<host::Mesh> BuildShapeMesh(BasicShapeType type);

// A freshly built mesh of the type, bypassing the cache.
std::shared_ptr<host::Mesh> GenerateShapeMesh(BasicShapeType type);

// Builds every type's mesh into the cache (start-up warm-up).
void BuildAllShapeMeshes();

} // namespace Basic::Shapes
