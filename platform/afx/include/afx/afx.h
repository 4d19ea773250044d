#pragma once
// The framework layer in one include.
#include "afx/CArchive.h"
#include "afx/CArray.h"
#include "afx/CFile.h"
#include "afx/CMemFile.h"
#include "afx/CObject.h"
#include "afx/CString.h"
#include "afx/Exceptions.h"
#include "afx/NativePath.h"
#include "afx/Types.h"
