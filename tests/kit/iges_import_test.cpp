#include "kit_test_support.h"

#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwIges.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace kittest;

TEST(KitIges, Explore) {
    for (const char* name : {"curve126.igs", "surface128.igs", "trimmed144.igs"}) {
        IwContext context;
        KitLists lists;
        DebugCapture debug;
        IwStatus status = iwiges_ReadIges(context, DataFile(name).c_str(), &lists.curves, 1, &lists.surfaces, 1,
                                          &lists.breps, 1, 1);
        std::printf("%s: status %ld curves %d surfaces %d breps %d texts %zu\n", name, status,
                    lists.curves.GetSize(), lists.surfaces.GetSize(), lists.breps.GetSize(), debug.texts().size());
        for (auto& t : debug.texts()) {
            if (t.find('%') == std::string::npos) std::printf("   %s", t.c_str());
        }
        for (IwCurve* c : lists.curves) {
            auto* b = static_cast<IwBSplineCurve*>(c);
            for (auto& p : b->GetStore().controlPoints) std::printf("  cp %g %g %g\n", p.x, p.y, p.z);
        }
        for (IwBrep* b : lists.breps) {
            std::printf("  brep faces %d edges %d vertices %d\n", b->GetFaceCount(), b->GetEdgeCount(),
                        b->GetVertexCount());
            IwExtent3d box;
            b->CalculateBoundingBox(box);
            std::printf("  box %g %g %g - %g %g %g\n", box.GetMin().x, box.GetMin().y, box.GetMin().z,
                        box.GetMax().x, box.GetMax().y, box.GetMax().z);
            PolylineCapture cap;
            b->Draw();
            for (auto& l : cap.lines()) std::printf("   line %zu pts (%g %g %g)-(%g %g %g)\n", l.size(), l.front().x, l.front().y, l.front().z, l.back().x, l.back().y, l.back().z);
        }
    }
}
