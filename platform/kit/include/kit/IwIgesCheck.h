#pragma once

// Structural check of an IGES file before it is handed to the translator, which does not survive some
// malformed entities: the sections, every directory entry's parameter lines, every count of a list against
// the parameters the entity actually holds, and the numbers of the entities the translator translates
// where it reads numbers. The file is taken as the translator reads it: records of 80 columns up to a Ctrl-Z
// (the DOS end-of-file mark), each parameter line belonging to the directory entry it names.
// Returns IW_SUCCESS, or IW_ERR_GENERAL with the reason in why. Two faults that leave no doubt about the
// file's content are tolerated and described in tolerated (when given), one line each: lines without line
// ends that hold several 80-column records, and a directory entry whose parameter-line count disagrees with
// the unbroken run of lines that belong to it from where it points.

#include "kit/IwStatus.h"

#include <string>
#include <vector>

IwStatus iwiges_CheckStructure(const std::string& bytes, std::string& why,
                               std::vector<std::string>* tolerated = nullptr);
