// An octree that the test owns: deleted with OctTree::Delete when it goes.
#pragma once

#include "geometry/OctTree.h"

#include <memory>

namespace geometry_test {

struct TreeDeleter {
    void operator()(OctTreeNode* root) const { OctTree::Delete(root); }
};
using Tree = std::unique_ptr<OctTreeNode, TreeDeleter>;

} // namespace geometry_test
