#pragma once

#include "kit/IwVector3d.h"

// A right-handed placement: an origin and three orthonormal axes, used as a rigid transform
// p' = R p + origin, where the columns of R are the x, y and z axes.
class IwAxis2Placement {
public:
    // The identity placement.
    IwAxis2Placement() = default;
    // Origin, x axis and y axis (unitized; the y axis is made perpendicular to x; z = x cross y).
    IwAxis2Placement(const IwVector3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis);

    const IwVector3d& GetOrigin() const { return m_origin; }
    const IwVector3d& GetXAxis() const { return m_axes[0]; }
    const IwVector3d& GetYAxis() const { return m_axes[1]; }
    const IwVector3d& GetZAxis() const { return m_axes[2]; }

    // Moves the placement by the vector.
    void Translate(const IwVector3d& offset);
    // Rotates origin and axes counter-clockwise (right-hand rule) by angle radians about the world axis
    // through the world origin with the given direction.
    IwStatus RotateAboutAxis(double angle, const IwVector3d& axisDirection);

    IwVector3d TransformPoint(const IwVector3d& p) const;
    IwVector3d TransformVector(const IwVector3d& v) const;
    // The transform as a 4x4 matrix in column-major order (the layout glMultMatrixd takes).
    void GetMatrix4x4(double matrix[16]) const;

private:
    IwVector3d m_origin;
    IwVector3d m_axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};
