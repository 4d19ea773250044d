#pragma once
// A vehicle the PLC serves, from the moment its read starts to its end. One owner holds it at a time,
// and its end is exactly one of: stored, spooled, or named with the reason in the log. While it is held,
// its mark in this program's marks file names it after a restart should the program die (see
// VehiclesInFlight). Every naming goes through NameVehicleNotStored, which counts it.
//
// Who ends it, and how:
// - The scan-start step (ScanStart.cpp) begins it before the PLC read; the read gives it its CID
//   (Served) or gives none (NoneServed: the read failed or its data were refused). A vehicle still held
//   from the scan start before, whose scan never completed, is named not stored first.
// - The scan-complete sequence (ScanComplete.cpp) takes it from the document. It names it not stored
//   when the calibration is not certified, the scan start gave no vehicle data, the body style is not in
//   the document, the fiducial test failed, or a test command replaced the vehicle data; it names it
//   with the reason when the defect list cannot be read; otherwise the store takes it.
// - The store (StoreInLineOrder, WaitingVehicles.cpp) ends it as spooled once its file is written;
//   while no spool takes it the waiting vehicles hold it in memory until a file is written (spooled) or
//   the database takes it (stored).
// - The document outside a scan step (LineStop.cpp) names it with the reason when the connection to
//   the inspection system is lost in its scan, and not stored when the operator closes that connection
//   or the certification is withdrawn in its scan, when its document closes as the operator agreed, or
//   when a test command puts another vehicle in its place.
// - The program's end (NameVehiclesLostAtTheEnd, from the main frame's close and from
//   Application::NameVehiclesStillHeld after the event loop) names the vehicle in its scan and those
//   waiting only in memory as lost at the end, on standard error and in the log.
// - Destroyed or overwritten while held, it names itself not stored, in the log and on standard error,
//   so that no path drops one in silence. Abandon ends it without a word, as a kill would: tests only.

#include "document/VehiclesNotStored.h"

#include "afx/CString.h"

#include <cstdint>

namespace document {

class ServedVehicle {
public:
    ServedVehicle() = default;
    ServedVehicle(ServedVehicle&& other) noexcept;
    ServedVehicle& operator=(ServedVehicle&& other) noexcept;
    ServedVehicle(const ServedVehicle&) = delete;
    ServedVehicle& operator=(const ServedVehicle&) = delete;
    ~ServedVehicle();

    // A PLC read about to start, marked on disk first; log names the vehicle wherever it ends.
    static ServedVehicle BeginRead(LogLine log);

    // A vehicle to store that the operator made, not read from the PLC: no mark names it.
    static ServedVehicle Held(int32_t cid, LogLine log);

    // True while it is held: its read has started and it has no end yet.
    explicit operator bool() const { return held_; }
    // Its CID; 0 while its read has not given one.
    int32_t Cid() const { return cid_; }

    // The read gave the vehicle.
    void Served(int32_t cid);
    // The read gave no vehicle (it failed, or its data were refused, said in the log): nothing to end.
    void NoneServed();
    // Its file in a spool is written, or its row and defects are in the database.
    void Spooled();
    void Stored();
    // Named with the reason, a log line that names it.
    void Named(const CString& reason);
    // Named as served by the PLC but neither stored nor spooled.
    void NotStored();
    // The program ends while it is kept neither in the database nor on disk: named on standard error
    // and in the log.
    void LostAtTheEnd();
    // The program is taken as ended without a word, as a kill would end it (a new start in tests): the
    // mark stays for the next start to name.
    void Abandon();

private:
    void End();
    void Name(const CString& line, bool toStandardError);

    LogLine log_;
    uint64_t mark_ = 0;
    int32_t cid_ = 0;
    bool held_ = false;
};

} // namespace document
