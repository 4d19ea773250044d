#include "document/ProgramSettings.h"

#include "afx/StartupFolder.h"

CString VehicleDatabasePath() {
    return document::kVehicleDatabaseSetting.Text();
}

CString DefaultVehicleDatabasePath() {
    CString path;
    path.Format("%s/DefectiveVehicles.sqlite", afx::StartupFolder().GetString());
    return path;
}
