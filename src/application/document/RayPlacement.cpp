// A sensor pixel's line of sight placed on the current style's body mesh, and what of the mesh the sensor
// sees.
#include "document/VarnoluxDoc.h"

#include "geometry/OctTree.h"

#include <cmath>

namespace {

// Depths in image space of the two points that fix a line of sight; the sensor is on the near one's side.
constexpr float kNearDepth = -1000.0f;
constexpr float kFarDepth = -1001.0f;

bool IsFinite(const IwVector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The line through p along d meets the body on either side of p; the surface the sensor sees is the hit
// nearest to p, which lies on the sensor's side of the body.
bool NearestHitOnLine(const OctTreeNode* root, const IwVector3d& p, const IwVector3d& d, IwVector3d& point,
                      IwVector3d& normal) {
    IwVector3d hit;
    IwVector3d hitNormal;
    bool found = OctTree::Intersect(root, p, d, hit, hitNormal) == 1;
    IwVector3d backHit;
    IwVector3d backNormal;
    if (OctTree::Intersect(root, p, d * -1.0, backHit, backNormal) == 1 &&
        (!found || backHit.DistanceBetween(p) < hit.DistanceBetween(p))) {
        hit = backHit;
        hitNormal = backNormal;
        found = true;
    }
    if (found) {
        point = hit;
        normal = hitNormal;
    }
    return found;
}

} // namespace

bool CVarnoluxDoc::LineOfSight(float column, float row, IwVector3d& start, IwVector3d& direction) {
    const float nearImage[3] = {column, row, kNearDepth};
    const float farImage[3] = {column, row, kFarDepth};
    float nearCad[3];
    float farCad[3];
    BitmapToCad(nearImage, nearCad);
    BitmapToCad(farImage, farCad);
    start = IwVector3d(nearCad[0], nearCad[1], nearCad[2]);
    direction = IwVector3d(farCad[0], farCad[1], farCad[2]) - start;
    // A calibration without scale gives no line of sight.
    return IsFinite(start) && IsFinite(direction) && direction.LengthSquared() != 0.0;
}

int CVarnoluxDoc::IntersectRayWithCad(IwVector3d P, IwVector3d D, IwVector3d& point, IwVector3d& normal) {
    const OctTreeNode* root = OctreeRoots[CurrentStyle];
    if (!root)
        return 0;
    IwVector3d hit;
    IwVector3d hitNormal;
    if (!NearestHitOnLine(root, P, D, hit, hitNormal))
        return 0;
    normal = hitNormal;
    point = hit;
    LastHitPoint = point;
    LastRayStart = P;
    LastHitNormal = normal * (BoundaryLinesSphereRadius() / 10.0);
    return 1;
}

bool CVarnoluxDoc::SensorSees(const float point[3], double tolerance) {
    const OctTreeNode* root = OctreeRoots[CurrentStyle];
    float image[3];
    CadToBitmap(point, image);
    IwVector3d start;
    IwVector3d direction;
    if (!root || !LineOfSight(image[0], image[1], start, direction))
        return true;
    IwVector3d hit;
    IwVector3d normal;
    // A line that just misses the mesh passes the point at one of its edges: nothing lies before it.
    if (!NearestHitOnLine(root, start, direction, hit, normal))
        return true;
    const IwVector3d at(point[0], point[1], point[2]);
    return hit.DistanceBetween(start) >= at.DistanceBetween(start) - tolerance;
}

double CVarnoluxDoc::BoundaryLinesSphereRadius() {
    const CArray<float, float>& points = BoundaryPoints[CurrentStyle];
    LinesSphere& kept = linesSphere_;
    if (kept.style != CurrentStyle || kept.points != points.GetData() || kept.size != points.GetSize() ||
        kept.revision != boundaryLinesRevision_) {
        IwExtent3d lines;
        GetBoundaryLinesExtent(lines);
        IwVector3d centre;
        lines.ComputeSphereBound(centre, kept.radius);
        kept.style = CurrentStyle;
        kept.points = points.GetData();
        kept.size = points.GetSize();
        kept.revision = boundaryLinesRevision_;
    }
    return kept.radius;
}
