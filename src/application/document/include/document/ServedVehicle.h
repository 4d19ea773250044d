#pragma once
// A vehicle the PLC serves, from the moment its read starts to its end. One owner holds it at a time
// (the document while its scan runs, the waiting vehicles while the database has not taken it), and its
// end is exactly one of: stored, spooled, or named with the reason in the log. A vehicle destroyed
// without an end is named as served but neither stored nor spooled, in the log and on standard error,
// so that no path drops one in silence. While it is held, its mark in this program's marks file names
// it after a restart should the program die (see VehiclesInFlight).

#include "afx/CString.h"

#include <cstdint>
#include <functional>

namespace document {

using LogLine = std::function<void(const CString&)>;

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

    // Vehicles named as not stored, for whatever reason and at whatever moment of the run, or dropped
    // without an end: the program's exit status says so.
    static int NamedLost();

private:
    void End();
    void Name(const CString& line, bool toStandardError);

    LogLine log_;
    uint64_t mark_ = 0;
    int32_t cid_ = 0;
    bool held_ = false;
};

} // namespace document
