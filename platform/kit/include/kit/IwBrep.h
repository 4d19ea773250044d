#pragma once

#include "kit/IwBrepTables.h"
#include "kit/IwCurve.h"
#include "kit/IwFileFormat.h"
#include "kit/IwObject.h"
#include "kit/IwSurface.h"
#include "kit/IwTessellate.h"

class IwBrepData;

// A boundary-representation body held in table form. The brep owns its curves and surfaces.
class IwBrep : public IwAObject {
public:
    // An empty brep (no regions) on the context.
    explicit IwBrep(IwContext& context);
    ~IwBrep() override;
    IwBrep(const IwBrep&) = delete;

    double GetTolerance() const { return m_tolerance; }
    // Sets the brep's tolerance (a finite number above 0).
    IwStatus SetTolerance(double tolerance);
    int32_t GetAllowComposites() const { return m_allowComposites; }
    void SetAllowComposites(int32_t allow) { m_allowComposites = allow; }

    // The box of the faces as trimmed, the edges and the vertices of the brep. An empty brep gives the empty
    // extent.
    IwStatus CalculateBoundingBox(IwExtent3d& box) const;

    // Replaces the topology and geometry by a copy of the table form after checking every reference.
    // The rows' attribute-index lists name entries of attributes, which must be given and hold an
    // attribute at each index named; the brep keeps those attributes (GetRowAttributes). On a failure the
    // brep is left as it was.
    IwStatus MakeTopologyFromData(const IwBrepData& data, const IwAttributeTable* attributes = nullptr);
    // Replaces the topology and takes ownership of the geometry after checking every reference (the rows'
    // attribute-index lists as for MakeTopologyFromData); on a failure the geometry is deleted and the brep
    // left as it was.
    IwStatus AdoptTopology(IwBrepTables tables, IwTA<IwCurve*> uvCurves, IwTA<IwCurve*> curves3d,
                           IwTA<IwSurface*> surfaces, const IwAttributeTable* attributes = nullptr);

    // The attributes that the rows carry: the rows' attribute-index lists (GetTables) refer to this table,
    // which holds each attribute once, in the order the rows first name them.
    const IwAttributeTable& GetRowAttributes() const { return m_rowAttributes; }
    // Puts replacement in the place of attribute on every row that carries it.
    void ReplaceRowAttribute(const IwAttribute* attribute, IwAttribute* replacement);

    // Draws the brep with the current drawing modes: every edge once as one polyline, and by the modes
    // interior iso-lines, normals and (OpenGL output on) shaded or outlined faces.
    IwStatus Draw() const;

    const IwBrepTables& GetTables() const { return m_tables; }
    const IwTA<IwCurve*>& GetUVCurves() const { return m_uvCurves; }
    const IwTA<IwCurve*>& Get3DCurves() const { return m_curves3d; }
    const IwTA<IwSurface*>& GetSurfaces() const { return m_surfaces; }
    int GetFaceCount() const { return m_tables.faces.GetSize(); }
    int GetEdgeCount() const { return m_tables.edges.GetSize(); }
    int GetVertexCount() const { return m_tables.vertices.GetSize(); }

    // Trimming polygons of a face in its surface's parameter space (one per loop, from the UV curves); empty
    // when a loop lacks UV curves, in which case the face is its whole UV domain.
    void GetFaceTrimLoops(int face, std::vector<std::vector<IwVector2d>>& loops) const;
    // The face's parameter region: its trim loops and the part of its surface's domain that it spans.
    IwExtent2d GetFaceRegion(int face, IwTrimLoops& loops) const;
    // Appends the triangles of the face as trimmed: those that the shaded drawing draws.
    void TessellateFace(int face, IwTriangles& triangles) const;

    int GetType() const override { return IwBrep_TYPE; }
    bool IsKindOf(int type) const override { return type == IwBrep_TYPE || IwAObject::IsKindOf(type); }

private:
    void DeleteGeometry();

    double m_tolerance = 1e-6;
    int32_t m_allowComposites = 0;
    IwBrepTables m_tables;
    IwTA<IwCurve*> m_uvCurves;
    IwTA<IwCurve*> m_curves3d;
    IwTA<IwSurface*> m_surfaces;
    IwAttributeTable m_rowAttributes; // one reference to each
};
