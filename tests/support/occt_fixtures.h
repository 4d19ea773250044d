#pragma once

// IGES files that the tests write with OpenCASCADE, and the exact geometry they hold.

#include <string>
#include <utility>
#include <vector>

namespace kittest {

// A box from the origin to (dx, dy, dz) as one solid (manifold solid B-rep object).
bool WriteBoxIges(const std::string& path, double dx, double dy, double dz);
// A cylinder of the radius and height on the z axis as independent trimmed surfaces.
bool WriteCylinderIges(const std::string& path, double radius, double height);
// The part of a cylinder on the z axis between the angles u1 and u2 (radians) and heights 0 and height, as
// one trimmed surface.
bool WriteCylinderPatchIges(const std::string& path, double radius, double height, double u1, double u2);
// The part of a cylinder on the z axis between the angles 0 and pi and heights 0 and height, with a hole
// whose corners are the (angle, height) pairs given, its sides straight in angle and height, as one trimmed
// surface.
bool WriteCylinderWithHoleIges(const std::string& path, double radius, double height,
                               const std::vector<std::pair<double, double>>& hole);
// The patch of PatchDistance as an independent B-spline surface.
bool WritePatchIges(const std::string& path);
// Distance from the point to the patch written by WritePatchIges.
double PatchDistance(double x, double y, double z);

// Surfaces whose offset WriteOffsetIges writes: the revolution of a line through the axis's plane (a cone),
// of a line skew to the axis (a hyperboloid), and the patch of WritePatchIges.
enum class OffsetBasis { Cone, Hyperboloid, Patch };
// One face on the surface offset by the distance, over part of the surface's parameters, as a trimmed
// surface.
bool WriteOffsetIges(const std::string& path, OffsetBasis basis, double distance);
// Distance from the point to the offset surface of WriteOffsetIges.
double OffsetDistance(OffsetBasis basis, double distance, double x, double y, double z);

} // namespace kittest
