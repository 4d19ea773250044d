// The archive form of an octree node: a check word, level and leaf flag, the triangle list (a count,
// then nine doubles per triangle), the box (ten doubles), then for each octant a check word, a
// presence flag and, when present, the child in the same form.

#include "geometry/OctTree.h"

#include "afx/CArchive.h"
#include "afx/Exceptions.h"

#include <cstdint>

namespace {

constexpr std::uint32_t kNodeCheck = 0x4F43544E;  // "OCTN"
constexpr std::uint32_t kChildCheck = 0x4F435443; // "OCTC"
constexpr std::uint64_t kTriangleBytes = 9 * sizeof(double);

[[noreturn]] void Damaged() {
    throw CArchiveException(CArchiveException::badIndex);
}

void StoreVector(CArchive& archive, const IwVector3d& v) {
    archive << v.x << v.y << v.z;
}

void LoadVector(CArchive& archive, IwVector3d& v) {
    archive >> v.x >> v.y >> v.z;
}

} // namespace

void OctTreeNode::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<DWORD>(kNodeCheck) << static_cast<std::int32_t>(m_level)
                << static_cast<std::int32_t>(m_leaf ? 1 : 0);
        archive << static_cast<std::int32_t>(TriangleCount());
        for (int i = 0; i < TriangleCount(); ++i) {
            OctTriangle triangle;
            TriangleAt(i, triangle);
            StoreVector(archive, triangle.v0);
            StoreVector(archive, triangle.v1);
            StoreVector(archive, triangle.v2);
        }
        archive << m_box.xMin << m_box.xMax << m_box.yMin << m_box.yMax << m_box.zMin << m_box.zMax
                << m_box.xCentre << m_box.yCentre << m_box.zCentre << m_box.radiusSquared;
        for (OctTreeNode* child : m_children) {
            archive << static_cast<DWORD>(kChildCheck) << static_cast<std::int32_t>(child != nullptr ? 1 : 0);
            if (child != nullptr) {
                child->Serialize(archive);
            }
        }
        return;
    }

    for (const OctTreeNode* child : m_children) {
        if (child != nullptr) {
            throw CArchiveException(CArchiveException::generic);
        }
    }
    if (TriangleCount() != 0) {
        throw CArchiveException(CArchiveException::generic);
    }
    DWORD check = 0;
    std::int32_t level = 0, leaf = 0, count = 0;
    archive >> check >> level >> leaf >> count;
    if (check != kNodeCheck || level < 0 || level > 9 || (leaf != 0 && leaf != 1) || count < 0 ||
        (count > 0 && level != 1) ||
        static_cast<std::uint64_t>(count) > archive.BytesRemaining() / kTriangleBytes) {
        Damaged();
    }
    m_level = level;
    m_leaf = leaf == 1;
    for (std::int32_t i = 0; i < count; ++i) {
        OctTriangle triangle;
        LoadVector(archive, triangle.v0);
        LoadVector(archive, triangle.v1);
        LoadVector(archive, triangle.v2);
        Store(triangle);
    }
    archive >> m_box.xMin >> m_box.xMax >> m_box.yMin >> m_box.yMax >> m_box.zMin >> m_box.zMax >>
        m_box.xCentre >> m_box.yCentre >> m_box.zCentre >> m_box.radiusSquared;
    NoteFlatAxes();
    for (OctTreeNode*& child : m_children) {
        std::int32_t present = 0;
        archive >> check >> present;
        if (check != kChildCheck || (present != 0 && present != 1) ||
            (present == 1 && (level < 2 || m_leaf))) {
            Damaged();
        }
        if (present == 1) {
            child = NewChild(OctTreeBox());
            child->Serialize(archive);
            if (child->m_level != level - 1) {
                Damaged();
            }
        }
    }
    if (m_leaf) {
        m_hittable.Group(m_box);
    }
}
