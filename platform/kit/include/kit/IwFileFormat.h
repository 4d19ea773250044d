#pragma once

// Forms and versions of the kit's files (B-rep data streams, curve and surface records, IW part files).

#include "kit/IwObject.h"
#include "kit/IwTA.h"

enum IwFileType : int {
    IwFileType_Text = 0,
    IwFileType_Binary = 1,
};

// The format version of a stream: 20 unless a part file says otherwise. Up to 30 a B-rep header carries a
// colour and nothing carries attribute-index lists; above 30 the header carries the brep's attribute-index
// list and every row, curve and surface carries its lists.
constexpr int IW_FILE_VERSION_INITIAL = 20;
constexpr int IW_FILE_VERSION_PART = 31;

// The attribute table that attribute-index lists refer to, by position.
using IwAttributeTable = IwTA<IwAttribute*>;

// What one read or write works with: the form, the version and (above version 30) the attribute table.
struct IwFileOptions {
    IwFileType type = IwFileType_Text;
    int version = IW_FILE_VERSION_INITIAL;
    IwAttributeTable* attributes = nullptr;
};
