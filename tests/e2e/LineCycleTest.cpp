// Whole scans through a certified document: qvt-sim and plc-sim on 127.0.0.1, the components made
// by class id, the vehicle database an SQLite file in the test's own folder. The test plays the
// main frame: every message the inspection-system client posts is handed to the document, also
// from inside the document's own message pumps.
#include "CertifiedLineTest.h"

#include "FiducialRegions.h"
#include "document/BitmapKeys.h"
#include "document/DocumentManager.h"
#include "document/LineConnection.h"
#include "document/VehiclesInFlight.h"
#include "kortabase/new_database.h"
#include "plc/data_address.h"
#include "plcsim/simulator.h"
#include "qvtlink/QvtLink.h"
#include "qvtsim/QvtSimulator.h"
#include "support/LoopbackPort.h"

#include "afx/NativePath.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <tuple>

namespace document_test {
namespace {

using namespace std::chrono_literals;

struct DefectRow {
    int vehicleId;
    double x, y, z, nx, ny, nz, mx, my, mz, area;
    int repairType, zone;
};

struct VehicleRow {
    int vehicleId, cid, color, repairable, nonRepairable, style, archivePosition;
};

class Database {
public:
    explicit Database(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
    }
    ~Database() { sqlite3_close(db_); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
            sqlite3_free(error);
        }
    }
    std::vector<VehicleRow> Vehicles() {
        std::vector<VehicleRow> rows;
        Query("SELECT VehicleID, CID, VehicleColor, NumRepairableDefects, NumNonRepairableDefects, "
              "VehicleStyle, "
              "FiducialsArchivePosition FROM Vehicles ORDER BY VehicleID",
              [&](sqlite3_stmt* s) {
                  rows.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                                  sqlite3_column_int(s, 2), sqlite3_column_int(s, 3),
                                  sqlite3_column_int(s, 4), sqlite3_column_int(s, 5),
                                  sqlite3_column_int(s, 6)});
              });
        return rows;
    }
    std::vector<DefectRow> Defects() {
        std::vector<DefectRow> rows;
        Query("SELECT VehicleID, DefectBCPositionX, DefectBCPositionY, DefectBCPositionZ, "
              "DefectBCNormalVectorX, "
              "DefectBCNormalVectorY, DefectBCNormalVectorZ, RepairMaskEdgeX, RepairMaskEdgeY, "
              "RepairMaskEdgeZ, "
              "repairArea, RepairType, MaskZoneIndex FROM Defects ORDER BY DefectID",
              [&](sqlite3_stmt* s) {
                  DefectRow r{};
                  r.vehicleId = sqlite3_column_int(s, 0);
                  double* d[] = {&r.x, &r.y, &r.z, &r.nx, &r.ny, &r.nz, &r.mx, &r.my, &r.mz, &r.area};
                  for (int i = 0; i < 10; ++i)
                      *d[i] = sqlite3_column_double(s, i + 1);
                  r.repairType = sqlite3_column_int(s, 11);
                  r.zone = sqlite3_column_int(s, 12);
                  rows.push_back(r);
              });
        return rows;
    }

private:
    void Query(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
    }
    sqlite3* db_ = nullptr;
};

// A raw defect at a sensor pixel (row counted from the top), 2 x 3 pixels large.
qvtsim::RawDefect At(int x, int y) {
    return {x, y, 2, 3, 6};
}

class LineCycleTest : public CertifiedLineTest {
protected:
    void SetUp() override {
        CertifiedLineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(RegisterComponents());
        databasePath = (home / "DefectiveVehicles.sqlite").string();
        kortabase::CreateDatabaseFile(databasePath);
        ASSERT_NO_FATAL_FAILURE(StartSimulatorsAndDocument());
    }

    // The inspection system reports a line; the message it posts is handled as the main frame would.
    void Notify(bool starting) { ASSERT_TRUE(messages.Notify(qvt, *doc, starting)); }
    void Connect() {
        doc->OnConnectAutoProcess();
        ASSERT_TRUE(QVTIsConnected());
        ASSERT_TRUE(qvt.Armed());
    }
    // One vehicle through the line: the PLC holds it, the scan runs with these defects.
    void Scan(const plcsim::Vehicle& vehicle, std::vector<qvtsim::RawDefect> defects) {
        plc.LoadVehicle(vehicle);
        qvt.SetDefects(std::move(defects));
        Notify(true);
        qvt.Disarm();
        Notify(false);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out = LogLines(*doc);
        for (std::string& line : out)
            line = Unescape(line);
        return out;
    }
    // The log keeps its lines as HTML text.
    static std::string Unescape(std::string text) {
        for (auto [entity, plain] :
             {std::pair{"&#39;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::strlen(entity), plain);
        return text;
    }
    std::vector<std::string> LinesSince(size_t mark) const {
        const auto lines = Lines();
        return {lines.begin() + static_cast<long>(std::min(mark, lines.size())), lines.end()};
    }
    // Every stored point lies on the box's surface with the outward normal of its face.
    static void ExpectOnBody(const DefectRow& row) {
        const double p[3] = {row.x, row.y, row.z}, n[3] = {row.nx, row.ny, row.nz};
        int face = -1;
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(p[a], kBoxMin[a] - 1e-3);
            EXPECT_LE(p[a], kBoxMax[a] + 1e-3);
            if (std::abs(p[a] - kBoxMin[a]) < 1e-3 || std::abs(p[a] - kBoxMax[a]) < 1e-3)
                face = a;
        }
        ASSERT_NE(face, -1) << row.x << " " << row.y << " " << row.z;
        for (int a = 0; a < 3; ++a) {
            const double outward = a != face ? 0.0 : std::abs(p[a] - kBoxMax[a]) < 1e-3 ? 1.0 : -1.0;
            EXPECT_NEAR(n[a], outward, 1e-6);
        }
    }

    std::string databasePath;
};

const std::string kClosing(59, '-');

TEST_F(LineCycleTest, HappyPathStoresTheVehicleAndItsRepairableDefects) {
    Connect();
    const size_t mark = Lines().size();
    const std::vector<qvtsim::RawDefect> defects = {At(20, 30), At(60, 100), At(120, 150), At(250, 20),
                                                    At(99, 5)};
    Scan({4711, 1, "SM"}, defects);

    const auto lines = LinesSince(mark);
    const std::vector<std::string> expected = {"Scan Start Has Been Detected",
                                               "Communicating with PLC",
                                               "CID: 4711    Style: SEDAN    Color: SM    SILVER METALLIC",
                                               "Scanner processing complete.",
                                               "Getting defects from QVT",
                                               "Received 5 defects from QVT",
                                               "Processing defects through mask",
                                               "Calculating defect 3D point and normals.",
                                               "DATE AND TIME:  (date)",
                                               "ID: 1    CID: 4711",
                                               "4 defects were stored into the database.",
                                               "Arming QVT.",
                                               "QVT Is Now Armed",
                                               "Vehicles processed since startup: 1",
                                               kClosing};
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (expected[i] == "DATE AND TIME:  (date)")
            EXPECT_TRUE(
                std::regex_match(lines[i], std::regex(R"(DATE AND TIME:  \d\d/\d\d/\d\d \d\d:\d\d:\d\d)")))
                << lines[i];
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    // What the simulators received: one vehicle read from N103, one defect list, one arming.
    const auto transfers = plc.Log();
    ASSERT_FALSE(transfers.empty());
    EXPECT_FALSE(transfers[0].write);
    EXPECT_EQ(transfers[0].address.file, plcsim::kVehicleFile);
    const auto requests = qvt.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), qvtsim::Command::GetDefectList), 1);
    EXPECT_EQ(qvt.Arms(), 1);
    // The archive beside the database holds the vehicle's entry.
    EXPECT_TRUE(fs::exists(home / "DefectiveVehicles.bin"));

    Database db(databasePath);
    const auto vehicles = db.Vehicles();
    ASSERT_EQ(vehicles.size(), 1u);
    EXPECT_EQ(vehicles[0].cid, 4711);
    EXPECT_EQ(vehicles[0].style, 1);
    EXPECT_EQ(vehicles[0].color, 3);
    EXPECT_EQ(vehicles[0].repairable, 3);
    EXPECT_EQ(vehicles[0].nonRepairable, 1);
    EXPECT_EQ(vehicles[0].archivePosition, 0);
    const auto rows = db.Defects();
    ASSERT_EQ(rows.size(), 4u);
    size_t row = 0;
    for (const auto& d : defects) {
        const int cls = ExpectedClass(d.x);
        if (cls == 1)
            continue;
        SCOPED_TRACE(d.x);
        const DefectRow& r = rows.at(row++);
        EXPECT_EQ(r.vehicleId, vehicles[0].vehicleId);
        EXPECT_EQ(r.repairType, cls == 3 ? 4 : 3);
        EXPECT_EQ(r.zone, ExpectedZone(d.x));
        EXPECT_DOUBLE_EQ(r.area, 6.0);
        ExpectOnBody(r);
    }
    EXPECT_EQ(doc->VehiclesProcessed, 1);
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
    EXPECT_TRUE(qvt.Armed());
    EXPECT_EQ(lines.back(), kClosing);
}

const std::string kIgnoredDashes(62, '-');
const std::string kIgnored =
    "The scanner has new defects.  However, no vehicle information has been obtained, so "
    "the defects will be ignored.";

bool Requested(const qvtsim::Simulator& sim, qvtsim::Command command) {
    const auto r = sim.Requests();
    return std::find(r.begin(), r.end(), command) != r.end();
}

// Scans that are not processed: nothing fetched, nothing stored (a vehicle the PLC served is named), the
// inspection system re-armed.
TEST_F(LineCycleTest, ScansWithoutUsableVehicleDataAreIgnoredAndRearmed) {
    struct Case {
        const char* what;
        plcsim::Vehicle vehicle;
        std::vector<plcsim::Fault> faults;
        std::vector<std::string> startLines; // after "Communicating with PLC"
        std::vector<std::string> ignoredLines;
    };
    const std::vector<std::string> ignored = {kIgnoredDashes, kIgnored};
    const Case cases[] = {
        {"invalid vehicle",
         {0, 1, "SM"},
         {},
         {"*****  Error: PLC data validation failed ******",
          "CID: 0    Style: SEDAN    Color: SM    SILVER METALLIC"},
         ignored},
        {"PLC error",
         {4711, 1, "SM"},
         {{plcsim::FaultKind::CloseConnection}},
         {"******  PLC Error:  Could not communicate with PLC  ******"},
         ignored},
        // A body style the document does not have: no masks and no body to process against.
        {"style not in the document",
         {4712, 2, "WA"},
         {},
         {"CID: 4712    Style: WAGON    Color: WA    WHITE"},
         {"***** Error: Body style 2 from the PLC is not in this document.  The defects will be ignored. "
          "*****",
          "***** Error: Vehicle CID 4712 was served by the PLC but neither stored nor spooled. *****"}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plc.ScriptFaults(c.faults);
        qvt.ClearLog();
        const size_t mark = Lines().size();
        Scan(c.vehicle, {At(20, 30)});
        std::vector<std::string> expected = {"Scan Start Has Been Detected", "Communicating with PLC"};
        expected.insert(expected.end(), c.startLines.begin(), c.startLines.end());
        expected.push_back("Scanner processing complete.");
        expected.insert(expected.end(), c.ignoredLines.begin(), c.ignoredLines.end());
        expected.insert(expected.end(), {"Arming QVT.", "QVT Is Now Armed", kClosing});
        EXPECT_EQ(LinesSince(mark), expected);
        EXPECT_FALSE(Requested(qvt, qvtsim::Command::GetDefectList));
        EXPECT_TRUE(qvt.Armed());
        EXPECT_EQ(doc->CurrentVehicle.valid, 0);
        EXPECT_EQ(doc->CurrentStyle, 0);
    }
    EXPECT_EQ(doc->VehiclesProcessed, 0);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());

    // A second scan-complete without a scan start is ignored the same way.
    const size_t mark = Lines().size();
    qvt.Disarm();
    Notify(false);
    EXPECT_EQ(LinesSince(mark),
              (std::vector<std::string>{"Scanner processing complete.", kIgnoredDashes, kIgnored,
                                        "Arming QVT.", "QVT Is Now Armed", kClosing}));
}

TEST_F(LineCycleTest, NotCertifiedDoesNothing) {
    Connect();
    doc->Certified = 0;
    doc->CurrentVehicle.valid = 1;
    qvt.ClearLog();
    const size_t mark = Lines().size();
    Notify(false);
    EXPECT_TRUE(LinesSince(mark).empty());
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
    EXPECT_TRUE(qvt.Requests().empty());
}

// The operator looks at sensor 2, whose image has another size, between two scans: the certification
// and the connection stay, and the second vehicle's defects are classified and placed against the
// image the masks were made from, exactly as the first vehicle's.
TEST_F(LineCycleTest, ShowingAnotherSensorChangesNothingTheLineStores) {
    auto* other = new CDib(400, 100, 8);
    other->CreateSection();
    other->Fill(90);
    delete doc->SensorBitmaps[2];
    doc->SensorBitmaps[2] = other;
    Connect();
    const std::vector<qvtsim::RawDefect> defects = {At(20, 30), At(60, 150), At(120, 150), At(250, 20),
                                                    At(99, 190)};
    Scan({4711, 1, "SM"}, defects);

    document::AdjustmentSensitivity sensitivity;
    document::ApplyBitmapKey(*doc, sensitivity, document::kKey0 + 2, document::KeyModifier::None);
    ASSERT_EQ(doc->CurrentSensor, 2);
    EXPECT_EQ(doc->IsCertified(), 1);
    ASSERT_TRUE(QVTIsConnected());
    Scan({4712, 1, "SM"}, defects);

    Database db(databasePath);
    const auto vehicles = db.Vehicles();
    ASSERT_EQ(vehicles.size(), 2u);
    EXPECT_EQ(vehicles[1].cid, 4712);
    EXPECT_EQ(vehicles[1].repairable, 3);
    EXPECT_EQ(vehicles[1].nonRepairable, 1);
    const auto rows = db.Defects();
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DefectRow& first = rows[i];
        const DefectRow& second = rows[i + 4];
        EXPECT_EQ(first.vehicleId, vehicles[0].vehicleId);
        EXPECT_EQ(second.vehicleId, vehicles[1].vehicleId);
        auto stored = [](const DefectRow& r) {
            return std::tuple(r.x, r.y, r.z, r.nx, r.ny, r.nz, r.mx, r.my, r.mz, r.area, r.repairType,
                              r.zone);
        };
        EXPECT_EQ(stored(first), stored(second)) << first.x << " " << first.y << " " << first.z << " / "
                                                 << second.x << " " << second.y << " " << second.z;
        ExpectOnBody(second);
    }
}

TEST_F(LineCycleTest, FailedFiducialTestStopsBeforeTheDefects) {
    Connect();
    auto* fiducial = new CFeducialInfo(kSide, kSide, 130, 100, 130 + kSide + 1, 100 + kSide + 1);
    fiducial->sensor = 0;
    fiducial->activeValidation = 1;
    doc->FiducialLists[0].Add(fiducial);
    qvt.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(Flat())); // no edge in the region
    qvt.ClearLog();
    const size_t mark = Lines().size();
    const int revision = doc->CadRevision;
    Scan({4711, 1, "SM"}, {At(20, 30)});
    const auto lines = LinesSince(mark);
    const auto failed = std::find(lines.begin(), lines.end(), "********* Fiducial tests FAILED");
    ASSERT_NE(failed, lines.end());
    EXPECT_NE(std::find(lines.begin(), failed, "Sensor 0 Fiducial 0 Result 0.00"), failed);
    EXPECT_EQ(std::vector<std::string>(failed + 1, lines.end()),
              (std::vector<std::string>{
                  "***** Error: Vehicle CID 4711 was served by the PLC but neither stored nor spooled. *****",
                  "Arming QVT.", "QVT Is Now Armed", kClosing}));
    EXPECT_FALSE(Requested(qvt, qvtsim::Command::GetDefectList));
    EXPECT_EQ(doc->CadRevision, revision + 1);
    EXPECT_EQ(doc->CadOverlayStale, 1);
    EXPECT_EQ(doc->VehiclesProcessed, 0);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());
}

// The inspection system does not deliver a fiducial's region on the second of three scans: that
// scan's fiducial test runs on the region of the first, and every vehicle the PLC served is stored.
TEST_F(LineCycleTest, AFiducialRegionThatCannotBeFetchedStillStoresTheVehicle) {
    Connect();
    auto* fiducial = new CFeducialInfo(kSide, kSide, 10, 20, 10 + kSide + 1, 20 + kSide + 1);
    fiducial->sensor = 0;
    fiducial->activeValidation = 1;
    doc->FiducialLists[0].Add(fiducial);
    const plcsim::Vehicle served[] = {{4711, 1, "SM"}, {4712, 1, "BK"}, {4713, 1, "WA"}};
    std::vector<std::string> lines;
    for (const plcsim::Vehicle& vehicle : served) {
        if (vehicle.cid == 4712)
            qvt.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Error({"no region"}));
        else
            qvt.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(15)));
        const size_t mark = Lines().size();
        Scan(vehicle, {At(20, 30), At(150, 40)});
        if (vehicle.cid == 4712)
            lines = LinesSince(mark);
    }
    const std::vector<std::string> fiducialLines = {
        "Scanner processing complete.",
        "***** Error: The region of sensor 0 fiducial 0 could not be fetched from QVT.  Its previous image "
        "is "
        "processed again. *****",
        "Sensor 0 Fiducial 0 Result 14.00", "********* Fiducial tests Succeded", "Getting defects from QVT"};
    const auto first = std::find(lines.begin(), lines.end(), fiducialLines[0]);
    ASSERT_NE(first, lines.end());
    ASSERT_GE(std::distance(first, lines.end()), static_cast<long>(fiducialLines.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(fiducialLines.size())),
              fiducialLines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ID: 2    CID: 4712"), lines.end());

    const auto requests = qvt.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), qvtsim::Command::GetImageROI), 3);
    EXPECT_EQ(doc->VehiclesProcessed, 3);
    Database db(databasePath);
    const auto vehicles = db.Vehicles();
    ASSERT_EQ(vehicles.size(), std::size(served));
    for (size_t i = 0; i < vehicles.size(); ++i) {
        EXPECT_EQ(vehicles[i].cid, served[i].cid);
        EXPECT_EQ(vehicles[i].repairable, 1);
        EXPECT_EQ(vehicles[i].nonRepairable, 1);
    }
    EXPECT_EQ(db.Defects().size(), 2 * std::size(served));
    EXPECT_TRUE(qvt.Armed());
}

// A passing fiducial that offsets defects: its adjustment moves every fetched defect, here one
// from the tool area (column 98) into the scanner band (column 100).
TEST_F(LineCycleTest, PassingFiducialAdjustsTheDefects) {
    Connect();
    auto* fiducial = new CFeducialInfo(kSide, kSide, 10, 20, 10 + kSide + 1, 20 + kSide + 1);
    fiducial->sensor = 4;
    fiducial->activeValidation = 1;
    fiducial->offsetTriggerError = 1;
    fiducial->referenceResult = 16.0; // the edge is found at 14: SetPoint - Result = 2
    doc->FiducialLists[0].Add(fiducial);
    qvt.Script(qvtsim::Command::GetImageROI, qvtsim::Reply::Raw(ColumnEdge(15)));
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(98, 30)});
    const auto lines = LinesSince(mark);
    const std::vector<std::string> fiducialLines = {
        "Scanner processing complete.", "Sensor 0 Fiducial 0 Result 14.00", "Defect X offset adjustment = -2",
        "********* Fiducial tests Succeded", "Getting defects from QVT"};
    const auto first = std::find(lines.begin(), lines.end(), fiducialLines[0]);
    ASSERT_NE(first, lines.end());
    ASSERT_GE(std::distance(first, lines.end()), static_cast<long>(fiducialLines.size()));
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(fiducialLines.size())),
              fiducialLines);
    EXPECT_EQ(doc->FiducialAdjustX, 2);
    const auto* defect = static_cast<const QvtDefectRecord*>(doc->CurrentDefects.defects[0]);
    EXPECT_FLOAT_EQ(defect->X, 100.0f);
    const auto rows = Database(databasePath).Defects();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].repairType, 3);
}

TEST_F(LineCycleTest, ArmingThatFailsTwiceIsRetriedUntilArmed) {
    Connect();
    plc.LoadVehicle({4711, 1, "SM"});
    qvt.SetDefects({At(20, 30)});
    Notify(true);
    qvt.Disarm();
    qvt.SetArmsToArm(3);
    // The scan step holds its lines back from the log page, but not while the arming is retried.
    const std::filesystem::path page(afx::NativePath(doc->LogPagePath).str());
    bool retryOnThePageDuringTheStep = false;
    ui->OnSleep([&](unsigned) {
        retryOnThePageDuringTheStep = retryOnThePageDuringTheStep ||
                                      ReadText(page).find("Trying to arm QVT again") != std::string::npos;
        Deliver();
    });
    const size_t mark = Lines().size();
    Notify(false);
    EXPECT_TRUE(retryOnThePageDuringTheStep);
    const auto lines = LinesSince(mark);
    const auto arming = std::find(lines.begin(), lines.end(), "Arming QVT.");
    ASSERT_NE(arming, lines.end());
    const std::string failed = "***** Error: QVT failed to arm *****";
    EXPECT_EQ(std::vector<std::string>(arming, lines.end()),
              (std::vector<std::string>{"Arming QVT.", failed, "Trying to arm QVT again", failed,
                                        "Trying to arm QVT again", "QVT Is Now Armed",
                                        "Vehicles processed since startup: 1", kClosing}));
    EXPECT_EQ(qvt.Arms(), 3);
    EXPECT_EQ(Database(databasePath).Vehicles().size(), 1u);
}

// The connection goes while the defect list is asked for: the vehicle is not stored as defect-free.
TEST_F(LineCycleTest, ConnectionLossStoresNoDefectFreeVehicle) {
    Connect();
    qvt.Script(qvtsim::Command::GetDefectList, qvtsim::Reply::Drop());
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(20, 30)});
    const auto lines = LinesSince(mark);
    EXPECT_NE(
        std::find(
            lines.begin(), lines.end(),
            "***** Error: The defects of vehicle CID 4711 could not be read from QVT.  The vehicle is not "
            "stored. *****"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "***** Error: Can't arm QVT. No connection. *****"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Processing defects through mask"), lines.end());
    EXPECT_EQ(lines.back(), kClosing);
    EXPECT_EQ(doc->VehiclesProcessed, 0);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());
}

TEST_F(LineCycleTest, DatabaseFailureLeavesNoRows) {
    Database(databasePath)
        .Exec("CREATE TRIGGER refuse BEFORE INSERT ON Vehicles BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    Connect();
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(20, 30), At(150, 40)});
    const auto lines = LinesSince(mark);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("disk full") != std::string::npos; }),
              lines.end());
    Database db(databasePath);
    EXPECT_TRUE(db.Vehicles().empty());
    EXPECT_TRUE(db.Defects().empty());
    EXPECT_TRUE(qvt.Armed());
    EXPECT_EQ(lines.back(), kClosing);
}

// The next vehicle's scan start comes while the previous vehicle is being stored: the stored
// vehicle keeps its own data, and the new one is read once the store is done and stays valid.
TEST_F(LineCycleTest, ScanStartDuringTheStoreIsHandledAfterIt) {
    Connect();
    int pumpsAfterStep2 = -1;
    bool injected = false;
    ui->OnPump([&] {
        const auto lines = Lines();
        if (pumpsAfterStep2 < 0 && !lines.empty() &&
            lines.back() == "Calculating defect 3D point and normals.")
            pumpsAfterStep2 = 0;
        if (pumpsAfterStep2 >= 0 && ++pumpsAfterStep2 == 2 && !injected) {
            injected = true;
            plc.LoadVehicle({4800, 1, "BK"});
            const size_t before = ui->PostedMessages().size();
            ASSERT_TRUE(qvt.SendStarting());
            ASSERT_TRUE(ui->WaitForPosted(before + 1, 5000));
        }
        Deliver();
    });
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(20, 30), At(40, 60), At(150, 40)});
    ASSERT_TRUE(injected);
    const auto lines = LinesSince(mark);
    const auto closing = std::find(lines.begin(), lines.end(), kClosing);
    ASSERT_NE(closing, lines.end());
    EXPECT_EQ(std::count(lines.begin(), closing, "Scan Start Has Been Detected"), 1);
    EXPECT_EQ(std::vector<std::string>(closing + 1, lines.end()),
              (std::vector<std::string>{"Scan Start Has Been Detected", "Communicating with PLC",
                                        "CID: 4800    Style: SEDAN    Color: BK    BLACK"}));
    EXPECT_EQ(doc->CurrentVehicle.valid, 1);
    EXPECT_EQ(doc->CurrentVehicle.cid, 4800);
    {
        Database db(databasePath);
        const auto vehicles = db.Vehicles();
        ASSERT_EQ(vehicles.size(), 1u);
        EXPECT_EQ(vehicles[0].cid, 4711);
        EXPECT_EQ(db.Defects().size(), 3u);
    }

    // The second vehicle's own scan-complete stores it.
    qvt.SetDefects({At(10, 10)});
    qvt.Disarm();
    Notify(false);
    Database db(databasePath);
    const auto vehicles = db.Vehicles();
    ASSERT_EQ(vehicles.size(), 2u);
    EXPECT_EQ(vehicles[1].cid, 4800);
    EXPECT_EQ(db.Defects().size(), 4u);
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
}

TEST_F(LineCycleTest, OneImageAfterTheNextScanDeletesThatVehicleAgain) {
    Connect();
    qvt.SetImage(qvtsim::PatternImage(kWidth, kHeight, 1));
    doc->OnGetImageAfterNextScan();
    EXPECT_TRUE(doc->OnUpdateGetImageAfterNextScan().checked);
    EXPECT_TRUE(doc->OnUpdateGetImageAfterNextScan().enabled);
    doc->CurrentSensor = 2;
    doc->SensorImageLive[0] = 1;
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(20, 30)});
    const auto lines = LinesSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Getting image from QVT - Sensor 2"), lines.end());
    EXPECT_EQ(doc->GetImageAfterNextScan, 0);
    EXPECT_FALSE(doc->OnUpdateGetImageAfterNextScan().checked);
    EXPECT_EQ(doc->SensorImageLive[2], 1);
    EXPECT_EQ(doc->SensorImageLive[0], 0);
    ASSERT_TRUE(qvt.LastImageParams().has_value());
    EXPECT_EQ(qvt.LastImageParams()->sensor, 2);
    Database db(databasePath);
    EXPECT_TRUE(db.Vehicles().empty());
    EXPECT_TRUE(db.Defects().empty());
    EXPECT_EQ(doc->VehiclesProcessed, 1);

    // Not delivered: the vehicle stays and the request is still cleared.
    doc->GetImageAfterNextScan = 1;
    qvt.Script(qvtsim::Command::GetImage, qvtsim::Reply::Error({"busy"}));
    Scan({4712, 1, "SM"}, {At(20, 30)});
    EXPECT_EQ(doc->GetImageAfterNextScan, 0);
    EXPECT_EQ(Database(databasePath).Vehicles().size(), 1u);
}

// The PLC's answered reads of the vehicle's words: one per vehicle served.
size_t VehicleReads(const plcsim::Simulator& plc) {
    const auto log = plc.Log();
    return size_t(std::count_if(log.begin(), log.end(), [](const plcsim::Transfer& t) {
        return !t.write && t.outcome == "ok" && plc::FormatDataAddress(t.address) == "N103:00";
    }));
}

// The line stops after the scan in which its last vehicle is processed: a scan start that came meanwhile
// reads no vehicle from the PLC, and the connection is closed.
TEST_F(LineCycleTest, TheLineStopsAfterTheScanThatProcessesItsLastVehicle) {
    doc->StopLineAfterVehicles(1);
    Connect();
    bool injected = false;
    ui->OnPump([&] {
        if (!injected && !Lines().empty() && Lines().back() == "Calculating defect 3D point and normals.") {
            injected = true;
            plc.LoadVehicle({4800, 1, "BK"});
            const size_t before = ui->PostedMessages().size();
            ASSERT_TRUE(qvt.SendStarting());
            ASSERT_TRUE(ui->WaitForPosted(before + 1, 5000));
        }
        Deliver();
    });
    const size_t mark = Lines().size();
    Scan({4711, 1, "SM"}, {At(20, 30)});
    ASSERT_TRUE(injected);
    const auto lines = LinesSince(mark);
    const auto closing = std::find(lines.begin(), lines.end(), kClosing);
    ASSERT_NE(closing, lines.end());
    EXPECT_EQ(std::vector<std::string>(closing + 1, lines.end()),
              (std::vector<std::string>{"QVT connection is now closed",
                                        "The line is stopped: the scan start is not processed."}));
    EXPECT_TRUE(doc->LineStopped());
    EXPECT_FALSE(QVTIsConnected());
    EXPECT_EQ(VehicleReads(plc), 1u);
    EXPECT_EQ(Database(databasePath).Vehicles().size(), 1u);
}

// A stop asked for between a vehicle's scan start and its scan complete waits for that vehicle.
TEST_F(LineCycleTest, AStopWaitsForTheVehicleWhoseScanStarted) {
    Connect();
    plc.LoadVehicle({4711, 1, "SM"});
    qvt.SetDefects({At(20, 30)});
    Notify(true);
    doc->RequestLineStop();
    EXPECT_FALSE(doc->LineStopped());
    EXPECT_TRUE(QVTIsConnected());
    qvt.Disarm();
    Notify(false);
    EXPECT_TRUE(doc->LineStopped());
    EXPECT_FALSE(QVTIsConnected());
    ASSERT_EQ(Database(databasePath).Vehicles().size(), 1u);
    EXPECT_EQ(Database(databasePath).Vehicles()[0].cid, 4711);
    // Connecting again lets the line run.
    Connect();
    EXPECT_FALSE(doc->LineStopped());
}

// The connection goes while a body is scanned: the loss and the vehicle it cost are logged, and the
// document reconnects after a pause that grows while the inspection system is away.
TEST_F(LineCycleTest, ALostConnectionNamesTheVehicleItCostAndIsMadeAgain) {
    Connect();
    plc.LoadVehicle({4711, 1, "SM"});
    Notify(true);
    const size_t mark = Lines().size();
    const size_t posted = ui->PostedMessages().size();
    qvt.DropConnection();
    ASSERT_TRUE(ui->WaitForPosted(posted + 1, 5000));
    Deliver();
    EXPECT_EQ(LinesSince(mark),
              (std::vector<std::string>{
                  "***** Error: The connection to QVT was lost *****",
                  "***** Error: Vehicle CID 4711 was being scanned when the connection to QVT "
                  "was lost.  The vehicle is not stored. *****"}));
    EXPECT_EQ(doc->CurrentVehicle.valid, 0);
    EXPECT_EQ(ui->PaneText(0), "The connection to QVT was lost.  Reconnecting...");
    const auto reconnect = ui->PostedMessages().back();
    EXPECT_EQ(reconnect.message, WM_QVT_RECONNECT);
    EXPECT_EQ(reconnect.delayMilliseconds, 1000u);

    // Away: the next attempt comes later.
    const uint16_t port = qvt.Port();
    QvtLinkConfig config;
    QvtLinkGetConfig(&config);
    config.port = test_support::UnusedLoopbackPort();
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    doc->OnQvtReconnect();
    EXPECT_FALSE(QVTIsConnected());
    EXPECT_EQ(ui->PostedMessages().back().delayMilliseconds, 2000u);

    // Back: connected and armed again, with no message box on the way.
    config.port = port;
    ASSERT_EQ(QvtLinkSetConfig(&config), 0);
    qvt.Disarm();
    doc->OnQvtReconnect();
    EXPECT_TRUE(QVTIsConnected());
    EXPECT_TRUE(qvt.Armed());
    EXPECT_FALSE(doc->Reconnecting());
    EXPECT_EQ(ui->PaneText(0), "");
    EXPECT_TRUE(ui->Messages().empty());
    const auto lines = LinesSince(mark);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "QVT connection is now active"), lines.end());
}

// Closed by the operator, the connection is not made again; nor after the operator abandons a wait.
TEST_F(LineCycleTest, AConnectionClosedOnPurposeIsNotMadeAgain) {
    Connect();
    const size_t posted = ui->PostedMessages().size();
    doc->OnConnectAutoProcess(); // closes
    ASSERT_TRUE(ui->WaitForPosted(posted + 1, 5000));
    Deliver();
    EXPECT_EQ(doc->QvtConnectionsLost, 0);
    EXPECT_FALSE(doc->Reconnecting());

    // The inspection system does not answer; the operator gives up waiting after a moment.
    Connect();
    qvt.Disarm();
    qvtsim::Faults slow;
    slow.replyDelay = std::chrono::milliseconds(3000);
    qvt.SetFaults(slow);
    ui->OnPeerWait([](const CString&, int waited) { return waited >= 200; });
    const size_t beforeWait = ui->PostedMessages().size();
    const auto started = std::chrono::steady_clock::now();
    doc->ArmQvt();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    ui->OnPeerWait({});
    EXPECT_FALSE(QVTIsConnected());
    const auto waits = ui->PeerWaits();
    EXPECT_NE(std::find(waits.begin(), waits.end(), "Waiting for QVT to answer: its status"), waits.end());
    EXPECT_EQ(ui->PeerWaitsEnded(), int(ui->PeerWaits().size()));
    ASSERT_TRUE(ui->WaitForPosted(beforeWait + 1, 5000));
    Deliver();
    EXPECT_EQ(doc->QvtConnectionsLost, 0);
    EXPECT_FALSE(doc->Reconnecting());
    qvt.SetFaults({});
}

// The operator ends the line while a body is scanned, with the toolbar's toggle or with Disconnect in a
// wait: the vehicle whose scan started cannot be stored and is named once. A stored one is not.
TEST_F(LineCycleTest, ADisconnectDuringAScanNamesTheVehicleWhoseScanStarted) {
    const std::string named =
        "***** Error: Vehicle CID 4711 was served by the PLC but neither stored nor spooled. *****";
    Connect();
    Scan({4700, 1, "SM"}, {At(20, 30)});
    const std::filesystem::path markFile = document::ServedMarkFile();
    EXPECT_FALSE(std::filesystem::exists(markFile));
    for (const bool inAWait : {false, true}) {
        SCOPED_TRACE(inAWait ? "Disconnect in a wait" : "the toolbar's toggle");
        if (!QVTIsConnected())
            Connect();
        plc.LoadVehicle({4711, 1, "SM"});
        Notify(true);
        EXPECT_TRUE(std::filesystem::exists(markFile));
        const size_t mark = Lines().size();
        const size_t posted = ui->PostedMessages().size();
        if (inAWait) {
            qvtsim::Faults slow;
            slow.replyDelay = std::chrono::milliseconds(3000);
            qvt.SetFaults(slow);
            ui->OnPeerWait([](const CString&, int waited) { return waited >= 200; });
            doc->ArmQvt();
            ui->OnPeerWait({});
            qvt.SetFaults({});
        } else {
            doc->OnConnectAutoProcess();
        }
        EXPECT_FALSE(QVTIsConnected());
        ASSERT_TRUE(ui->WaitForPosted(posted + 1, 5000));
        Deliver();
        const auto lines = LinesSince(mark);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 1);
        EXPECT_EQ(doc->CurrentVehicle.valid, 0);
        EXPECT_FALSE(std::filesystem::exists(markFile));
    }
    ASSERT_EQ(Database(databasePath).Vehicles().size(), 1u);
    const auto all = Lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), named), 2);
}

// Read DAT, Regenerate, a new mask and every other change that withdraws the certification end the line
// while a body is scanned: the vehicle whose scan started is named at once, and the scan's completion
// that was already on its way (handled after the withdrawal) neither stores it nor names it again.
TEST_F(LineCycleTest, AWithdrawnCertificationNamesTheVehicleInItsScanOnce) {
    const std::string named =
        "***** Error: Vehicle CID 4711 was served by the PLC but neither stored nor spooled. *****";
    Connect();
    plc.LoadVehicle({4711, 1, "SM"});
    Notify(true);
    const size_t mark = Lines().size();
    doc->Uncertify();
    EXPECT_FALSE(QVTIsConnected());
    auto lines = LinesSince(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 1);
    doc->OnScanComplete();
    Deliver();
    lines = LinesSince(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 1);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());
    EXPECT_EQ(doc->VehicleInScan(), 0);
}

// The boxes a scan step raised, as the operator services took them: "Notice ..." for a box that held
// nothing, "MessageBox ... -> answer" for one that waited.
std::vector<std::string> BoxesRaised(const afx::RecordingUiServices& ui) {
    std::vector<std::string> boxes;
    for (const CString& line : ui.Log())
        if (line.Find("Notice ") == 0 || line.Find("MessageBox ") == 0)
            boxes.emplace_back(line.GetString());
    return boxes;
}

// A box of a scan step holds nothing: the status request fails, "Error getting status!" is shown and the
// vehicle is stored all the same, and each scan's failure shows its box.
TEST_F(LineCycleTest, ABoxOfTheScanStepIsShownAndTheVehicleStored) {
    Connect();
    for (int cid : {4711, 4712}) {
        qvt.Script(qvtsim::Command::Status, qvtsim::Reply::Error({"Busy"}));
        Scan({cid, 1, "SM"}, {At(20, 30), At(120, 150)});
    }
    EXPECT_EQ(BoxesRaised(*ui), std::vector<std::string>(2, "Notice 0x30 Error getting status!"));
    const auto vehicles = Database(databasePath).Vehicles();
    ASSERT_EQ(vehicles.size(), 2u);
    EXPECT_EQ(vehicles[0].cid, 4711);
    EXPECT_EQ(vehicles[1].cid, 4712);
    EXPECT_EQ(doc->VehiclesProcessed, 2);
}

// The certification withdrawn while the scan-complete step waits for its defect list: the refusals of the
// two processing steps and of the store are shown one after the other without waiting, and the step ends
// with the vehicle named once.
TEST_F(LineCycleTest, RefusalsAfterAWithdrawnCertificationHoldNothing) {
    const std::string named =
        "***** Error: Vehicle CID 4711 was served by the PLC but neither stored nor spooled. *****";
    Connect();
    const size_t mark = Lines().size();
    bool withdrawn = false;
    ui->OnPump([&] {
        Deliver();
        const auto lines = LinesSince(mark);
        if (!withdrawn &&
            std::find(lines.begin(), lines.end(), "Received 1 defects from QVT") != lines.end()) {
            withdrawn = true;
            doc->Uncertify();
        }
    });
    Scan({4711, 1, "SM"}, {At(20, 30)});
    ASSERT_TRUE(withdrawn);
    EXPECT_EQ(
        BoxesRaised(*ui),
        (std::vector<std::string>{
            "Notice 0x80 Can not process.  The calibration is not certified.",
            "Notice 0x20 Defect process step 1 has not been completed.",
            "Notice 0x20 You can not store defects until they have been processed.\nWhenever you get, make, "
            "or modify defects, you must process them.  \nSee Mask window and BMP window \nfor process "
            "buttons (steps one and two)."}));
    const auto lines = LinesSince(mark);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 1);
    EXPECT_EQ(lines.back(), kClosing);
    EXPECT_EQ(doc->VehicleInScan(), 0);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());
}

// A document is not closed while a scan step waits in a message pump; afterwards it is.
TEST_F(LineCycleTest, DocumentIsNotClosedDuringAScan) {
    document::DocumentManager manager;
    CVarnoluxDoc* managed = manager.FileNew();
    ASSERT_NE(managed, nullptr);
    managed->Certified = 1;
    int attempted = 0;
    ASSERT_EQ(ConnectQvt(&attempted), 0);
    qvt.SetArmsToArm(2); // the first arming fails, and the retry pumps
    int closeResult = -1;
    ui->OnPump([&] {
        if (closeResult < 0)
            closeResult = manager.CloseDocument(*managed) ? 1 : 0;
    });
    managed->OnScanComplete();
    EXPECT_EQ(closeResult, 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "The document is processing a scan.  Close it when the scan is done."});
    EXPECT_EQ(manager.Documents().size(), 1u);
    EXPECT_TRUE(qvt.Armed());
    EXPECT_TRUE(manager.CloseDocument(*managed));
}

// The random defect test loop works on the same document without the line.
TEST_F(LineCycleTest, RandomLoopOnePassProcessesDefectsOnTheImage) {
    doc->RandomTestDefectCount = 200;
    doc->RandomLoopRun = 1;
    EXPECT_EQ(doc->RunRandomDefectLoop(TRUE), 0);
    EXPECT_EQ(doc->RandomLoopRun, 0);
    EXPECT_EQ(doc->RandomLoopBusy, 0);
    EXPECT_EQ(TestLoopRunning, 0);
    ASSERT_EQ(doc->CurrentDefects.defects.GetSize(), 200);
    EXPECT_EQ(doc->CurrentDefects.step1Done, 1);
    EXPECT_EQ(doc->CurrentDefects.step2Done, 1);
    for (int i = 0; i < 200; ++i) {
        const auto* d = static_cast<const QvtDefectRecord*>(doc->CurrentDefects.defects[i]);
        EXPECT_TRUE(d->X >= 0 && d->X <= kWidth && d->Y >= 0 && d->Y <= kHeight) << d->X << "," << d->Y;
        EXPECT_TRUE(d->XExtent >= 0 && d->XExtent <= 5 && d->YExtent >= 0 && d->YExtent <= 5);
        EXPECT_FLOAT_EQ(d->Area, d->XExtent * d->YExtent);
        const DefectProcessRecord& r = doc->CurrentDefects.records[i];
        EXPECT_EQ(r.defectClass, ExpectedClass(r.pixelX)) << r.pixelX;
    }
    EXPECT_EQ(doc->CurrentVehicle.cid, 1);
    EXPECT_EQ(doc->CurrentVehicle.colorNumber, -1);
    EXPECT_TRUE(doc->CurrentVehicle.bodyStyle == 1 || doc->CurrentVehicle.bodyStyle == 2);
    EXPECT_EQ(doc->CurrentStyle, 0);
    EXPECT_TRUE(Database(databasePath).Vehicles().empty());
}

TEST_F(LineCycleTest, RandomLoopRunsUntilStoppedAndRefusesASecondStart) {
    doc->RandomTestDefectCount = 5;
    doc->RandomLoopDelay = 0.05; // one 100 ms wait a pass
    doc->RandomLoopRun = 1;
    int pumps = 0;
    int nested = -1;
    ui->OnPump([&] {
        ++pumps;
        EXPECT_EQ(TestLoopRunning, 1);
        if (pumps == 1)
            nested = doc->RunRandomDefectLoop(FALSE);
        if (pumps == 6)
            doc->RandomLoopRun = 0; // Stop
    });
    const unsigned long long slept = ui->SleptMilliseconds();
    EXPECT_EQ(doc->RunRandomDefectLoop(FALSE), 0);
    EXPECT_EQ(nested, 1);
    // Two pumps a pass (after processing and in the wait): Stop in the third pass's wait ends it.
    EXPECT_EQ(pumps, 6);
    EXPECT_EQ(ui->SleptMilliseconds() - slept, 300u);
    EXPECT_EQ(doc->RandomLoopBusy, 0);
    EXPECT_EQ(TestLoopRunning, 0);

    // Not certified: refused with a message.
    ui->OnPump({});
    doc->Certified = 0;
    doc->RandomLoopRun = 1;
    EXPECT_EQ(doc->RunRandomDefectLoop(FALSE), 0);
    EXPECT_EQ(doc->RandomLoopRun, 0);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"The calibration is not certified.  Use the red \"CC\" button."});
}

} // namespace
} // namespace document_test
