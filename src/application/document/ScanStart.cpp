// The scan-start step: the vehicle's CID, body style and paint code from the line's PLC.
#include "document/VarnoluxDoc.h"

#include "document/ComponentObjects.h"
#include "document/LineConnection.h"
#include "document/PaintColors.h"
#include "document/ProgramSettings.h"

#include "afx/Exceptions.h"

void CVarnoluxDoc::OnScanStart() {
    RunScanStep(WM_QVT_SCAN_START, &CVarnoluxDoc::RunScanStart);
}

void CVarnoluxDoc::RunScanStart() {
    if (Certified == 0)
        return;
    AddToLog("Scan Start Has Been Detected", 1);
    // The PLC served a vehicle before, and its scan never completed; this read replaces it.
    servedVehicle_.NotStored();
    const document::AddressSetting::Octets octets = document::kPlcAddressSetting.Read();
    CString address;
    address.Format("%d.%d.%d.%d", octets[0] & 0xFF, octets[1] & 0xFF, octets[2] & 0xFF, octets[3] & 0xFF);
    AddToLog("Communicating with PLC", 1);

    // Held before the read: a vehicle the PLC serves is known to be lost with the program from the
    // moment it is served.
    servedVehicle_ = document::ServedVehicle::BeginRead(VehicleLog());
    CString errorText;
    CString line;
    if (ReadPlcVehicleData(address, errorText) != 0) {
        VehicleInfo& v = CurrentVehicle;
        v.valid = 1;
        const char* style = "UNKNOWN";
        if (v.bodyStyle == 1)
            style = "SEDAN";
        else if (v.bodyStyle == 2)
            style = "WAGON";
        else
            v.valid = 0;
        if (v.cid == 0)
            v.valid = 0;
        if (v.valid == 0) {
            AddToLog("*****  Error: PLC data validation failed ******", 1);
            servedVehicle_.NoneServed();
        } else {
            servedVehicle_.Served(v.cid);
        }
        line.Format("CID: %d    Style: %s    Color: %s    %s", v.cid, style, v.colorCode.GetString(),
                    v.colorName.GetString());
        AddToLog(line, 1);
    } else {
        line.Format("******  PLC Error:  %s  ******", errorText.GetString());
        AddToLog(line, 1);
        CurrentVehicle.valid = 0;
        servedVehicle_.NoneServed();
        ++PlcReadFailures;
        LastPlcError = errorText;
    }
}

int CVarnoluxDoc::ReadPlcVehicleData(const CString& address, CString& errorText) {
    try {
        if (!document::EnsureUseASABE())
            return 0;
        _bstr_t plcAddress(address.GetString());
        std::int32_t cid = CurrentVehicle.cid;
        std::int32_t bodyStyle = CurrentVehicle.bodyStyle;
        const int r = UseASABEObject->GetIdAndType(plcAddress.InOut(), &cid, &bodyStyle,
                                                   PlcModelColorText.InOut(), DatabaseErrorText.InOut());
        CurrentVehicle.cid = cid;
        CurrentVehicle.bodyStyle = bodyStyle;
        CurrentVehicle.colorCode = PlcModelColorText.str().c_str();
        CString name;
        if (r != 0) {
            ColorCodeToName(CurrentVehicle.colorCode, &CurrentVehicle.colorNumber, &name);
            InvalidateBitmapViews();
            InvalidateCadViews();
            InvalidateMaskViews();
        } else {
            errorText = DatabaseErrorText.str().c_str();
        }
        CurrentVehicle.colorName = name;
        return r;
    } catch (const _com_error&) {
    } catch (const CException&) {
    }
    errorText = "UNKNOWN.  Varnolux has recovered.";
    return 0;
}
