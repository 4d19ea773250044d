#pragma once
// A body-like triangle mesh for the benchmarks that need one: a closed, rounded box of car size in
// millimetres, nine floats per triangle (x, y, z of each vertex).

#include <vector>

namespace bench_support {

// The six faces of a cube gridded along the three axes, pushed out onto a rounded box (4-norm) with
// slight waviness. At 200,000 triangles the grids are 258 x 104 (top, bottom), 258 x 64 (sides) and
// 104 x 64 (front, back); other sizes scale each count by the square root of the size's ratio (within
// 0.1 % of the size). Zero gives an empty mesh.
std::vector<float> BodyMesh(int triangles);

} // namespace bench_support
