#include "kit/IwCacheMgrBrep.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <tuple>

namespace {

IwCacheMgrBrep* g_current = nullptr;

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using Key = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t, uint64_t>;

// Least-recently-used map of bounded size.
template <typename Value>
class Lru {
public:
    explicit Lru(unsigned long capacity) : m_capacity(capacity) {}

    bool Find(const Key& key, Value& value) {
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            return false;
        }
        m_order.splice(m_order.begin(), m_order, it->second);
        value = it->second->second;
        return true;
    }

    void Store(const Key& key, const Value& value) {
        if (m_capacity == 0) {
            return;
        }
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            it->second->second = value;
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        m_order.emplace_front(key, value);
        m_index[key] = m_order.begin();
        while (m_order.size() > m_capacity) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

private:
    unsigned long m_capacity;
    std::list<std::pair<Key, Value>> m_order;
    std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> m_index;
};

} // namespace

struct IwCacheMgrBrep::Caches {
    Lru<std::vector<IwVector3d>> curves;
    Lru<Grid> surfaces;
    Lru<TrimLoops> faces;
    Lru<IwExtent3d> breps;
};

IwCacheMgrBrep::IwCacheMgrBrep(unsigned long curveEntries, unsigned long surfaceEntries,
                               unsigned long faceEntries, unsigned long brepEntries)
    : m_caches(new Caches{Lru<std::vector<IwVector3d>>(curveEntries), Lru<Grid>(surfaceEntries),
                          Lru<TrimLoops>(faceEntries), Lru<IwExtent3d>(brepEntries)}),
      m_previous(g_current) {
    g_current = this;
}

IwCacheMgrBrep::~IwCacheMgrBrep() {
    if (g_current == this) {
        g_current = m_previous;
    }
}

IwCacheMgrBrep* IwCacheMgrBrep::GetCurrent() {
    return g_current;
}

bool IwCacheMgrBrep::FindCurvePolyline(uint64_t serial, const IwExtent1d& interval,
                                       std::vector<IwVector3d>& points) {
    bool found =
        m_caches->curves.Find({serial, Bits(interval.GetMin()), Bits(interval.GetMax()), 0, 0}, points);
    ++(found ? m_hits : m_misses);
    return found;
}

void IwCacheMgrBrep::StoreCurvePolyline(uint64_t serial, const IwExtent1d& interval,
                                        const std::vector<IwVector3d>& points) {
    m_caches->curves.Store({serial, Bits(interval.GetMin()), Bits(interval.GetMax()), 0, 0}, points);
}

bool IwCacheMgrBrep::FindSurfaceGrid(uint64_t serial, const IwExtent2d& d, Grid& grid) {
    bool found = m_caches->surfaces.Find(
        {serial, Bits(d.GetMin().x), Bits(d.GetMin().y), Bits(d.GetMax().x), Bits(d.GetMax().y)}, grid);
    ++(found ? m_hits : m_misses);
    return found;
}

void IwCacheMgrBrep::StoreSurfaceGrid(uint64_t serial, const IwExtent2d& d, const Grid& grid) {
    m_caches->surfaces.Store(
        {serial, Bits(d.GetMin().x), Bits(d.GetMin().y), Bits(d.GetMax().x), Bits(d.GetMax().y)}, grid);
}

bool IwCacheMgrBrep::FindFaceTrim(uint64_t brepSerial, int face, TrimLoops& loops) {
    bool found = m_caches->faces.Find({brepSerial, static_cast<uint64_t>(face), 0, 0, 0}, loops);
    ++(found ? m_hits : m_misses);
    return found;
}

void IwCacheMgrBrep::StoreFaceTrim(uint64_t brepSerial, int face, const TrimLoops& loops) {
    m_caches->faces.Store({brepSerial, static_cast<uint64_t>(face), 0, 0, 0}, loops);
}

bool IwCacheMgrBrep::FindBrepBox(uint64_t brepSerial, IwExtent3d& box) {
    bool found = m_caches->breps.Find({brepSerial, 0, 0, 0, 0}, box);
    ++(found ? m_hits : m_misses);
    return found;
}

void IwCacheMgrBrep::StoreBrepBox(uint64_t brepSerial, const IwExtent3d& box) {
    m_caches->breps.Store({brepSerial, 0, 0, 0, 0}, box);
}
