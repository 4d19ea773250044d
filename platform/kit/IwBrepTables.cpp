#include "kit/IwBrepTables.h"

#include <cmath>

namespace {

struct Checker {
    std::string& why;
    bool ok = true;

    bool Fail(const std::string& text) {
        if (ok) {
            why = text;
            ok = false;
        }
        return false;
    }
    // index must name one of count rows.
    bool Index(uint32_t index, int count, const char* what, int row) {
        if (index == IW_UNRESOLVED_INDEX) {
            return Fail(std::string("unresolved reference in ") + what + " row " + std::to_string(row));
        }
        if (static_cast<int64_t>(index) >= count) {
            return Fail(std::string("reference out of range in ") + what + " row " + std::to_string(row));
        }
        return true;
    }
    // Rows first .. first + number - 1 must exist.
    bool Range(uint32_t first, uint32_t number, int count, const char* what, int row) {
        if (static_cast<int64_t>(first) + number > count) {
            return Fail(std::string("row range out of bounds in ") + what + " row " + std::to_string(row));
        }
        return true;
    }
    bool EdgeuseRef(int32_t ref, int count, const char* what, int row) {
        int64_t target = ref >= 0 ? int64_t(ref) : -int64_t(ref) - 1;
        if (target >= count) {
            return Fail(std::string("edgeuse reference out of range in ") + what + " row " +
                        std::to_string(row));
        }
        return true;
    }
    bool Composite(const IwTA<uint32_t>& list, int count, const char* what) {
        if (list.IsEmpty()) {
            return true;
        }
        int64_t size = list.GetSize();
        int64_t pos = 1;
        for (uint32_t i = 0; i < list[0]; ++i) {
            if (pos >= size) {
                return Fail(std::string(what) + " list is shorter than its counts");
            }
            int64_t c = list[static_cast<int>(pos)];
            if (pos + 1 + c > size) {
                return Fail(std::string(what) + " list is shorter than its counts");
            }
            for (int64_t k = 0; k < c; ++k) {
                if (!Index(list[static_cast<int>(pos + 1 + k)], count, what, static_cast<int>(i))) {
                    return false;
                }
            }
            pos += 1 + c;
        }
        if (pos != size) {
            return Fail(std::string(what) + " list is longer than its counts");
        }
        return true;
    }
};

bool Finite(const IwVector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

IwStatus iwbrep_ValidateTables(const IwBrepTables& t, int uvCurveCount, int curveCount, int surfaceCount,
                               std::string& why) {
    Checker c{why};
    const int nShells = t.shells.GetSize(), nFaceuses = t.faceuses.GetSize(), nFaces = t.faces.GetSize();
    const int nLoops = t.loops.GetSize(), nEdgeuses = t.edgeuses.GetSize(), nEdges = t.edges.GetSize();
    const int nVertices = t.vertices.GetSize();
    for (int i = 0; c.ok && i < t.regions.GetSize(); ++i) {
        c.Range(t.regions[i].firstShell, t.regions[i].numberOfShells, nShells, "region", i);
    }
    for (int i = 0; c.ok && i < nShells; ++i) {
        const IwShellData& s = t.shells[i];
        if (s.kind == IW_SHELL_FACEUSE) {
            c.Range(s.startFaceuse, s.numberOfFaceuses, nFaceuses, "shell", i);
        } else if (s.kind == IW_SHELL_WIRE_EDGE) {
            c.Index(s.edge, nEdges, "shell", i);
        } else if (s.kind == IW_SHELL_VERTEX) {
            c.Index(s.vertex, nVertices, "shell", i);
        } else {
            c.Fail("unknown shell kind in row " + std::to_string(i));
        }
    }
    for (int i = 0; c.ok && i < nFaceuses; ++i) {
        c.Index(t.faceuses[i].face, nFaces, "faceuse", i);
    }
    for (int i = 0; c.ok && i < nFaces; ++i) {
        const IwFaceData& f = t.faces[i];
        if (c.Index(f.surface, surfaceCount, "face", i) &&
            c.Range(f.outerLoop, f.numberOfLoops, nLoops, "face", i)) {
            const IwExtent2d& d = f.uvDomain;
            if (!std::isfinite(d.GetMin().x) || !std::isfinite(d.GetMin().y) ||
                !std::isfinite(d.GetMax().x) || !std::isfinite(d.GetMax().y) || !std::isfinite(f.tolerance)) {
                c.Fail("face row " + std::to_string(i) + " holds a value that is not a number");
            }
        }
    }
    for (int i = 0; c.ok && i < nLoops; ++i) {
        const IwLoopData& l = t.loops[i];
        if (l.kind == IW_LOOP_EDGEUSE) {
            c.Range(l.startEdgeuse, l.numberOfEdgeuses, nEdgeuses, "loop", i);
        } else if (l.kind == IW_LOOP_VERTEX) {
            c.Index(l.vertex, nVertices, "loop", i);
        } else {
            c.Fail("unknown loop kind in row " + std::to_string(i));
        }
    }
    for (int i = 0; c.ok && i < nEdgeuses; ++i) {
        const IwEUData& e = t.edgeuses[i];
        switch (e.kind) {
        case IW_EU_EDGE:
            c.Index(e.edge, nEdges, "edgeuse", i) && c.Index(e.loop, nLoops, "edgeuse", i) &&
                c.EdgeuseRef(e.nextEU, nEdgeuses, "edgeuse", i) &&
                c.EdgeuseRef(e.mateNextEU, nEdgeuses, "edgeuse", i);
            break;
        case IW_EU_VERTEX:
        case IW_EU_VERTEX_AT_POLE:
            c.Index(e.vertex, nVertices, "edgeuse", i) && c.Index(e.loop, nLoops, "edgeuse", i);
            break;
        case IW_EU_WIRE_EDGE:
            c.Index(e.edge, nEdges, "edgeuse", i) && c.Index(e.shell, nShells, "edgeuse", i);
            break;
        default:
            c.Fail("unknown edgeuse kind in row " + std::to_string(i));
        }
        if (c.ok && e.uvCurve != IW_NO_UV_CURVE) {
            c.Index(e.uvCurve, uvCurveCount, "edgeuse", i);
        }
    }
    for (int i = 0; c.ok && i < nEdges; ++i) {
        const IwEdgeData& e = t.edges[i];
        if (c.Index(e.curve, curveCount, "edge", i) && c.Index(e.startVertex, nVertices, "edge", i) &&
            c.Index(e.endVertex, nVertices, "edge", i) &&
            c.EdgeuseRef(e.primaryEdgeuse, nEdgeuses, "edge", i)) {
            if (!std::isfinite(e.interval.GetMin()) || !std::isfinite(e.interval.GetMax()) ||
                e.interval.GetMin() > e.interval.GetMax() || !std::isfinite(e.tolerance)) {
                c.Fail("edge row " + std::to_string(i) + " has an invalid parameter interval");
            }
        }
    }
    for (int i = 0; c.ok && i < nVertices; ++i) {
        if (!Finite(t.vertices[i].point) || !std::isfinite(t.vertices[i].tolerance)) {
            c.Fail("vertex row " + std::to_string(i) + " holds a value that is not a number");
        }
    }
    if (c.ok) {
        c.Composite(t.compositeFaces, nFaces, "composite face");
    }
    if (c.ok) {
        c.Composite(t.compositeEdges, nEdges, "composite edge");
    }
    return c.ok ? IW_SUCCESS : IW_ERR_GENERAL;
}
