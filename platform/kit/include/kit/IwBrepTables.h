#pragma once

// The table form of a B-rep: topology rows that refer to one another by 0-based row index, and to the
// geometry lists (UV curves, 3-D curves, surfaces) by list index.

#include "kit/IwExtent.h"
#include "kit/IwStatus.h"
#include "kit/IwTA.h"

#include <cstdint>
#include <optional>
#include <string>

// An object's attribute indices into the attribute table in force; absent when it carries none.
using IwAttributeIndexList = std::optional<IwTA<uint32_t>>;

// UV Curve value of an edgeuse without a UV curve.
constexpr uint32_t IW_NO_UV_CURVE = 9999999;
// Value of a reference that could not be resolved.
constexpr uint32_t IW_UNRESOLVED_INDEX = 99999999;

struct IwRegionData {
    IwAttributeIndexList attributes;
    uint32_t firstShell = 0;
    uint32_t numberOfShells = 0;
    int32_t isVoidRegion = 0;
    bool operator==(const IwRegionData&) const = default;
};

enum : uint32_t { IW_SHELL_FACEUSE = 0, IW_SHELL_WIRE_EDGE = 1, IW_SHELL_VERTEX = 2 };

struct IwShellData {
    IwAttributeIndexList attributes;
    uint32_t kind = IW_SHELL_FACEUSE;
    int32_t orientation = 1;
    uint32_t vertex = 0;
    uint32_t edge = 0;
    uint32_t startFaceuse = 0;
    uint32_t numberOfFaceuses = 0;
    bool operator==(const IwShellData&) const = default;
};

struct IwFaceuseData {
    IwAttributeIndexList attributes;
    uint32_t face = 0;
    int32_t orientation = 1;
    bool operator==(const IwFaceuseData&) const = default;
};

struct IwFaceData {
    IwAttributeIndexList attributes;
    double tolerance = 0.0;
    uint32_t surface = 0;
    uint32_t outerLoop = 0;
    uint32_t numberOfLoops = 0; // the outer loop included
    IwExtent2d uvDomain;
    int32_t naturallyTrimmed = 0;
    bool operator==(const IwFaceData&) const = default;
};

enum : uint32_t { IW_LOOP_EDGEUSE = 0, IW_LOOP_VERTEX = 1 };

struct IwLoopData {
    IwAttributeIndexList attributes;
    uint32_t kind = IW_LOOP_EDGEUSE;
    uint32_t vertex = 0;
    uint32_t startEdgeuse = 0;
    uint32_t numberOfEdgeuses = 0;
    IwAttributeIndexList loopuseAttributes;
    IwAttributeIndexList otherLoopuseAttributes;
    bool operator==(const IwLoopData&) const = default;
};

enum : uint32_t { IW_EU_EDGE = 0, IW_EU_VERTEX = 1, IW_EU_WIRE_EDGE = 2, IW_EU_VERTEX_AT_POLE = 3 };

struct IwEUData {
    IwAttributeIndexList attributes;
    uint32_t kind = IW_EU_EDGE;
    uint32_t edge = 0;
    uint32_t vertex = 0;
    uint32_t shell = 0;
    uint32_t loop = 0;
    int32_t orientation = 1;
    uint32_t uvCurve = IW_NO_UV_CURVE;
    // Edgeuse references: v >= 0 is edgeuse row v, v < 0 the mate of edgeuse row -v - 1.
    int32_t nextEU = 0;
    int32_t mateNextEU = 0;
    IwAttributeIndexList mateAttributes;
    bool operator==(const IwEUData&) const = default;
};

struct IwEdgeData {
    IwAttributeIndexList attributes;
    double tolerance = 0.0;
    IwExtent1d interval;
    uint32_t curve = 0;
    uint32_t startVertex = 0;
    uint32_t endVertex = 0;
    int32_t primaryEdgeuse = 0;
    bool operator==(const IwEdgeData&) const = default;
};

struct IwVertexData {
    IwAttributeIndexList attributes;
    double tolerance = 0.0;
    IwVector3d point;
    bool operator==(const IwVertexData&) const = default;
};

// The ten topology tables. Row 0 of the region table is the infinite (outside) region.
struct IwBrepTables {
    IwSArray<IwRegionData> regions;
    IwSArray<IwShellData> shells;
    IwTA<uint32_t> compositeFaces; // flat: n, then per composite its count c and c face indices
    IwSArray<IwFaceuseData> faceuses;
    IwSArray<IwFaceData> faces;
    IwSArray<IwLoopData> loops;
    IwTA<uint32_t> compositeEdges; // flat, like compositeFaces
    IwSArray<IwEUData> edgeuses;
    IwSArray<IwEdgeData> edges;
    IwSArray<IwVertexData> vertices;
    bool operator==(const IwBrepTables&) const = default;
};

// Calls visit on every row's attribute-index list, in the order a B-rep data stream holds them (Tables is
// IwBrepTables, const or not).
template <typename Tables, typename Visit>
void iwbrep_ForEachAttributeList(Tables& tables, Visit visit) {
    for (auto& row : tables.regions) {
        visit(row.attributes);
    }
    for (auto& row : tables.shells) {
        visit(row.attributes);
    }
    for (auto& row : tables.faceuses) {
        visit(row.attributes);
    }
    for (auto& row : tables.faces) {
        visit(row.attributes);
    }
    for (auto& row : tables.loops) {
        visit(row.attributes);
        visit(row.loopuseAttributes);
        visit(row.otherLoopuseAttributes);
    }
    for (auto& row : tables.edgeuses) {
        visit(row.attributes);
        visit(row.mateAttributes);
    }
    for (auto& row : tables.edges) {
        visit(row.attributes);
    }
    for (auto& row : tables.vertices) {
        visit(row.attributes);
    }
}

// Checks that every reference of the tables lies inside the table or geometry list it names and that every
// range of consecutive rows fits; why receives the first fault. Unresolved references are refused.
IwStatus iwbrep_ValidateTables(const IwBrepTables& tables, int uvCurveCount, int curveCount, int surfaceCount,
                               std::string& why);
