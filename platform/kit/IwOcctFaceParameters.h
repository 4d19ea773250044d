#pragma once

// The maps that carry a face's curves on its surface onto the B-spline surface converted from it.

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <gp_Vec2d.hxx>

#include <vector>

// How a face's curves on its surface become curves on the converted surface. A periodic surface may come out
// whole periods away from them (shift). The exact conversion of circles and other conics runs the B-spline's
// parameter through tan(angle / 2), so that it meets the face's parameter only at the knots: in such a
// direction each curve goes through the map from the face's parameter to the B-spline's.
class IwOcctFaceParameters {
public:
    gp_Vec2d shift{0.0, 0.0};

    // Sets the maps of the directions in which the surface converted from the original does not keep the
    // original's parameters (shift already set).
    void FindMaps(const Handle(Geom_Surface) & original, const Handle(Geom_BSplineSurface) & converted);
    bool Keeps(int direction) const { return m_maps[direction].keeps; }
    // The B-spline parameter of the face's parameter x in the direction (0 u, 1 v), with its derivative.
    double Map(int direction, double x, double* derivative = nullptr) const;
    // The face's curve over [first, last] as a B-spline on the converted surface; null where that fails.
    Handle(Geom2d_BSplineCurve)
        CurveOnSurface(const Handle(Geom2d_Curve) & curve, double first, double last) const;

private:
    // Where every knot span is a circle's (or an ellipse's) exact arc, the map has a closed form; otherwise
    // it is found on an iso-curve of both surfaces.
    struct DirectionMap {
        bool keeps = true;
        bool arcs = false;
        double other = 0.0; // the other direction's parameter of the iso-curve searched (at a knot)
        std::vector<double> knots;
    };
    double Search(int direction, double x, double* derivative) const;
    double Arcs(int direction, double x, double* derivative) const;

    DirectionMap m_maps[2];
    double m_tolerance2d = 1e-9;
    Handle(Geom_Surface) m_original;
    Handle(Geom_BSplineSurface) m_converted;
};
