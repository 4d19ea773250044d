#pragma once
// The program-wide component objects shared by every document: the vehicle database (WorkingDB)
// and the PLC bridge (UseASABE). Each is created by class id on first use; a failed creation is
// shown to the operator naming the component's library and tried again at the next use. The
// destruction of any document releases both (ReleaseComponentObjects).

#include "com/bstr.h"
#include "kortabase/working_db.h"
#include "tavril/UseASABE.h"

using _WorkingDBPtr = _com_ptr_t<_WorkingDB>;

inline constexpr const char* kWorkingDBLibrary = "libKortabase.so";
inline constexpr const char* kUseASABELibrary = "libTavril.so";

extern _WorkingDBPtr WorkingDBObject;
extern int WorkingDBCreated;
extern _UseASABEPtr UseASABEObject;
extern int UseASABECreated;
// Error texts of both components arrive here.
extern _bstr_t DatabaseErrorText;
// The paint code that the PLC bridge reads.
extern _bstr_t PlcModelColorText;

namespace document {

// Creates WorkingDBObject when WorkingDBCreated is 0. True when it exists afterwards.
bool EnsureWorkingDB();
// Creates UseASABEObject when UseASABECreated is 0 and calls its Test once. True when it exists.
bool EnsureUseASABE();
// Releases both objects and clears both flags.
void ReleaseComponentObjects();

} // namespace document
