#pragma once

// Attribute-index lists of the kit's streams (present above version 30).

#include "kit/IwBrepTables.h"
#include "kit/IwStreamIO.h"

// Reads a list; every index names an entry of the attribute table in force, which is grown to hold it and
// given a placeholder attribute (ID 104, behaviour 1) where the entry is still empty.
bool iwattr_ReadIndexList(IwStreamIn& in, IwAttributeIndexList& list);
void iwattr_WriteIndexList(IwStreamOut& out, const IwAttributeIndexList& list);
// The index list of an object's attributes against the table, appending attributes not in it yet (found by
// identity); none for an object without attributes.
IwAttributeIndexList iwattr_CollectIndices(const IwAObject& object, IwAttributeTable& table);
// Reads an object's list and attaches the table's attributes to it.
bool iwattr_ReadAndAttach(IwStreamIn& in, IwAObject& object);
// Releases every attribute the table holds and empties it.
void iwattr_ReleaseTable(IwAttributeTable& table);

constexpr uint32_t IW_ATTRIBUTE_PLACEHOLDER_ID = 104;
constexpr uint32_t IW_MAX_ATTRIBUTE_INDEX = 1u << 20;
