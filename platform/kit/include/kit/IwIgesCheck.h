#pragma once

// Structural check of an IGES file before it is handed to the translator, which does not survive some
// malformed entities: the sections, every directory entry's parameter lines, and the counts of the B-spline
// entities against the parameters they actually hold.

#include "kit/IwStatus.h"

#include <string>

IwStatus iwiges_CheckStructure(const std::string& bytes, std::string& why);
