#pragma once
// What the sensor bitmap view's less used commands change in the document: the display mode kept for
// the views, and the reference point that picked positions are reported from.

#include "document/DocumentTypes.h"

class CVarnoluxDoc;

namespace document {

// Kept for the next bitmap view and stored with the document.
void SaveBitmapDisplayMode(CVarnoluxDoc& doc, BitmapDisplayMode mode);

// "Set Reference Point": after the operator agrees, the picked point becomes the reference point; the
// overlay and the CAD views redraw. Says so when no point is picked. True when set.
bool SetReferenceToPickedPoint(CVarnoluxDoc& doc);

} // namespace document
