#pragma once

#include "kit/IwExtent.h"

#include <cstdint>
#include <memory>
#include <vector>

// Evaluation cache of the kit's drawing and box queries. It keeps, each up to its own number of entries and
// dropping the least recently used first: curve tessellations, surface tessellation grids, face trimming
// polygons and B-rep bounding boxes. Entries are keyed by the object's serial, which changes whenever the
// object's geometry does. The most recently made manager that is still alive is the one the kit uses.
class IwCacheMgrBrep {
public:
    IwCacheMgrBrep(unsigned long curveEntries, unsigned long surfaceEntries, unsigned long faceEntries,
                   unsigned long brepEntries);
    ~IwCacheMgrBrep();
    IwCacheMgrBrep(const IwCacheMgrBrep&) = delete;
    IwCacheMgrBrep& operator=(const IwCacheMgrBrep&) = delete;

    static IwCacheMgrBrep* GetCurrent();

    bool FindCurvePolyline(uint64_t serial, const IwExtent1d& interval, std::vector<IwVector3d>& points);
    void StoreCurvePolyline(uint64_t serial, const IwExtent1d& interval,
                            const std::vector<IwVector3d>& points);

    // Surface tessellation grid: sample parameters in u and v and the points (u index outer).
    struct Grid {
        std::vector<double> u;
        std::vector<double> v;
        std::vector<IwVector3d> points;
        std::vector<IwVector3d> normals;
    };
    bool FindSurfaceGrid(uint64_t serial, const IwExtent2d& domain, Grid& grid);
    void StoreSurfaceGrid(uint64_t serial, const IwExtent2d& domain, const Grid& grid);

    // Trimming polygons of one face of a brep, in the surface's parameter space.
    using TrimLoops = std::vector<std::vector<IwVector2d>>;
    bool FindFaceTrim(uint64_t brepSerial, int face, TrimLoops& loops);
    void StoreFaceTrim(uint64_t brepSerial, int face, const TrimLoops& loops);

    bool FindBrepBox(uint64_t brepSerial, IwExtent3d& box);
    void StoreBrepBox(uint64_t brepSerial, const IwExtent3d& box);

    unsigned long GetHitCount() const { return m_hits; }
    unsigned long GetMissCount() const { return m_misses; }

private:
    struct Caches;
    std::unique_ptr<Caches> m_caches;
    IwCacheMgrBrep* m_previous;
    unsigned long m_hits = 0;
    unsigned long m_misses = 0;
};
