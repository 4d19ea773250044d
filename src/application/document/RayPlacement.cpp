// A sensor pixel's line of sight placed on the current style's body mesh.
#include "document/VarnoluxDoc.h"

#include "geometry/OctTree.h"

int CVarnoluxDoc::IntersectRayWithCad(IwVector3d P, IwVector3d D, IwVector3d& point, IwVector3d& normal) {
    const OctTreeNode* root = OctreeRoots[CurrentStyle];
    if (!root)
        return 0;
    // The line through P meets the body on either side of P; the surface the sensor sees is the
    // hit nearest to P, which lies on the sensor's side of the body.
    IwVector3d hit;
    IwVector3d hitNormal;
    bool found = OctTree::Intersect(root, P, D, hit, hitNormal) == 1;
    IwVector3d backHit;
    IwVector3d backNormal;
    if (OctTree::Intersect(root, P, D * -1.0, backHit, backNormal) == 1 &&
        (!found || backHit.DistanceBetween(P) < hit.DistanceBetween(P))) {
        hit = backHit;
        hitNormal = backNormal;
        found = true;
    }
    if (!found)
        return 0;
    normal = hitNormal;
    point = hit;
    LastHitPoint = point;
    LastRayStart = P;
    LastHitNormal = normal * (BoundaryLinesSphereRadius() / 10.0);
    return 1;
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
