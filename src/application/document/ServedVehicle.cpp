#include "document/ServedVehicle.h"

#include "document/VehiclesInFlight.h"

#include <utility>

namespace document {

namespace {

CString NotStoredLine(int32_t cid) {
    if (cid != 0)
        return VehicleNotStoredLine(cid);
    return "***** Error: A PLC read was cut short; that vehicle is unknown to the database. *****";
}

} // namespace

ServedVehicle::ServedVehicle(ServedVehicle&& other) noexcept
    : log_(std::move(other.log_)), mark_(std::exchange(other.mark_, 0)), cid_(std::exchange(other.cid_, 0)),
      held_(std::exchange(other.held_, false)) {}

ServedVehicle& ServedVehicle::operator=(ServedVehicle&& other) noexcept {
    if (this != &other) {
        if (held_)
            Name(NotStoredLine(cid_), true);
        log_ = std::move(other.log_);
        mark_ = std::exchange(other.mark_, 0);
        cid_ = std::exchange(other.cid_, 0);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

ServedVehicle::~ServedVehicle() {
    if (held_)
        Name(NotStoredLine(cid_), true);
}

ServedVehicle ServedVehicle::BeginRead(LogLine log) {
    ServedVehicle v;
    v.log_ = std::move(log);
    v.held_ = true;
    v.mark_ = MarkPlcRead(v.log_);
    return v;
}

ServedVehicle ServedVehicle::Held(int32_t cid, LogLine log) {
    ServedVehicle v;
    v.log_ = std::move(log);
    v.held_ = true;
    v.cid_ = cid;
    return v;
}

void ServedVehicle::Served(int32_t cid) {
    cid_ = cid;
    MarkServedVehicle(mark_, cid, log_);
}

void ServedVehicle::NoneServed() {
    End();
}

void ServedVehicle::Spooled() {
    End();
}

void ServedVehicle::Stored() {
    End();
}

void ServedVehicle::Named(const CString& reason) {
    if (held_)
        Name(reason, false);
}

void ServedVehicle::NotStored() {
    if (held_)
        Name(NotStoredLine(cid_), false);
}

void ServedVehicle::LostAtTheEnd() {
    if (!held_)
        return;
    CString line;
    line.Format("***** Error: Vehicle CID %d is lost: the program ends while it is kept neither in the "
                "database nor on disk. *****",
                cid_);
    Name(line, true);
}

void ServedVehicle::Abandon() {
    held_ = false;
    mark_ = 0;
    cid_ = 0;
}

void ServedVehicle::End() {
    ClearServedMark(mark_);
    held_ = false;
    mark_ = 0;
    cid_ = 0;
}

void ServedVehicle::Name(const CString& line, bool toStandardError) {
    // Ended first: a log that runs nested work cannot name it twice.
    const LogLine log = log_;
    End();
    NameVehicleNotStored(line, log, toStandardError ? AlsoSaid::OnStandardError : AlsoSaid::Nowhere);
}

} // namespace document
