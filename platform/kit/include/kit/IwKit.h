#pragma once

// The geometry kit's public interface in one include.

#include "kit/IwAxis2Placement.h"
#include "kit/IwBSplineCurve.h"
#include "kit/IwBSplineSurface.h"
#include "kit/IwBrep.h"
#include "kit/IwBrepData.h"
#include "kit/IwCacheMgrBrep.h"
#include "kit/IwContext.h"
#include "kit/IwCurve.h"
#include "kit/IwExtent.h"
#include "kit/IwFileFormat.h"
#include "kit/IwGfx.h"
#include "kit/IwIges.h"
#include "kit/IwObject.h"
#include "kit/IwStatus.h"
#include "kit/IwSurface.h"
#include "kit/IwTA.h"
#include "kit/IwVector2d.h"
#include "kit/IwVector3d.h"
