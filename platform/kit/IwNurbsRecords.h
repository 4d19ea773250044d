#pragma once

// Curve and surface records: one NURBS curve (type 14033) or NURBS surface (type 15002) in text or binary
// form.

#include "kit/IwCurve.h"
#include "kit/IwStreamIO.h"
#include "kit/IwSurface.h"

bool iwrec_ReadCurve(IwStreamIn& in, IwCurve*& curve);
bool iwrec_WriteCurve(IwStreamOut& out, const IwCurve* curve);
bool iwrec_ReadSurface(IwStreamIn& in, IwSurface*& surface);
bool iwrec_WriteSurface(IwStreamOut& out, const IwSurface* surface);
