// The demo line as a new user runs it: the demo installation made in a fresh folder, then the
// simulators and the operator program on a virtual display for a few scans. Checks what the user
// gets: stored vehicles and defects on the bodies, the log, the shift report and pictures of the views.
#include "DemoLineEnvironment.h"
#include "LineProcesses.h"

#include "demo/BodyShape.h"
#include "demo/DemoInstallation.h"

#include <QImage>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/BuildPaths.h"
#include <cmath>
#include <map>
#include <sstream>

namespace {

using namespace line_test;

constexpr bool kCadViewBuilt = DEMO_CAD_VIEW_BUILT != 0;

struct StoredDefect {
    int vehicleId;
    double point[3];
    double normal[3];
};

struct StoredVehicle {
    int vehicleId, cid, style, color, repairable, nonRepairable;
};

class Database {
public:
    explicit Database(const fs::path& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << path;
        // The program's commit locks the file for a moment; the reader waits for it.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Database() { sqlite3_close(db_); }
    template <class Row>
    void Query(const char* sql, Row row) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        while (sqlite3_step(s) == SQLITE_ROW)
            row(s);
        sqlite3_finalize(s);
    }

private:
    sqlite3* db_ = nullptr;
};

// Share of the picture's pixels that have its most common colour.
double CommonestColourShare(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    int most = 0;
    for (const auto& [colour, n] : counts)
        most = std::max(most, n);
    return double(most) / (double(image.width()) * image.height());
}

// Rows of the picture holding dark pixels (text on the light log page).
int RowsWithDarkPixels(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 80) {
                ++rows;
                break;
            }
    return rows;
}

TEST(DemoLineTest, ThreeScansAreStoredOnTheBodiesAndShownInTheLogReportAndViews) {
    const fs::path work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "demo-line";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path folder = work / "demo";
    const std::string demoTool = test_support::BuildPath("tools/demo/varnolux-demo");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    // A new demo prints its password once; a second run keeps the demo as it is.
    const Finished made = RunCaptured({demoTool, "--folder", folder.string()}, work / "demo-1.txt");
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(
        std::regex_search(made.output, std::regex("password \\(shown only this once\\): [a-z2-9-]{14}")))
        << made.output;
    const demo::DemoLayout layout{folder};
    // Each body style has its own image for the inspection simulator; the document's shows both bodies.
    EXPECT_NE(ReadFile(layout.StyleSensorImage(1)), ReadFile(layout.StyleSensorImage(2)));
    EXPECT_NE(ReadFile(layout.SensorImage()), ReadFile(layout.StyleSensorImage(1)));
    EXPECT_NE(ReadFile(layout.SensorImage()), ReadFile(layout.StyleSensorImage(2)));
    EXPECT_GT(ReadFile(layout.StyleSensorImage(2)).size(), 400000u);
    const auto written = fs::last_write_time(layout.Document());
    const Finished again = RunCaptured({demoTool, "--folder", folder.string()}, work / "demo-2.txt");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output.find("password"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(layout.Document()), written);

    const fs::path out = work / "run";
    const Finished line =
        RunCaptured({"/bin/bash", test_support::SourcePath("scripts/demo-line.sh"), test_support::BuildPath(),
                     "--scans", "3", "--demo", folder.string(), "--out", out.string()},
                    work / "line.txt");
    ASSERT_EQ(line.status, 0) << line.output;
    EXPECT_NE(line.output.find("Vehicles processed: 3"), std::string::npos) << line.output;

    // The vehicles as the PLC simulator served them, each with its stored defects on its own body.
    std::vector<StoredVehicle> vehicles;
    std::vector<StoredDefect> defects;
    {
        Database db(layout.Database());
        db.Query("SELECT VehicleID, CID, VehicleStyle, VehicleColor, NumRepairableDefects, "
                 "NumNonRepairableDefects FROM Vehicles ORDER BY VehicleID",
                 [&](sqlite3_stmt* s) {
                     vehicles.push_back({sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                                         sqlite3_column_int(s, 2), sqlite3_column_int(s, 3),
                                         sqlite3_column_int(s, 4), sqlite3_column_int(s, 5)});
                 });
        db.Query("SELECT VehicleID, DefectBCPositionX, DefectBCPositionY, DefectBCPositionZ, "
                 "DefectBCNormalVectorX, "
                 "DefectBCNormalVectorY, DefectBCNormalVectorZ FROM Defects ORDER BY DefectID",
                 [&](sqlite3_stmt* s) {
                     StoredDefect d{sqlite3_column_int(s, 0), {}, {}};
                     for (int a = 0; a < 3; ++a) {
                         d.point[a] = sqlite3_column_double(s, 1 + a);
                         d.normal[a] = sqlite3_column_double(s, 4 + a);
                     }
                     defects.push_back(d);
                 });
    }
    ASSERT_EQ(vehicles.size(), 3u);
    const int styles[] = {1, 2, 1};
    std::map<int, int> vehicleStyle;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        EXPECT_EQ(vehicles[i].cid, 20260001 + int(i));
        EXPECT_EQ(vehicles[i].style, styles[i]);
        vehicleStyle[vehicles[i].vehicleId] = vehicles[i].style;
    }
    EXPECT_NE(vehicles[0].color, vehicles[1].color);
    std::map<int, TopoDS_Shape> bodies;
    for (const auto& style : demo::DemoBodyStyles())
        bodies[style.number] =
            demo::ReadIges((layout.CadFolder() / (std::string(style.name) + ".igs")).string());
    std::map<int, int> rowsOf;
    for (const StoredDefect& d : defects) {
        ++rowsOf[d.vehicleId];
        const double distance = demo::DistanceToSurface(bodies.at(vehicleStyle.at(d.vehicleId)), d.point[0],
                                                        d.point[1], d.point[2]);
        EXPECT_LE(distance, 1.0) << "vehicle " << d.vehicleId << " at " << d.point[0] << ", " << d.point[1]
                                 << ", " << d.point[2];
        EXPECT_NEAR(std::hypot(d.normal[0], d.normal[1], d.normal[2]), 1.0, 1e-3);
    }
    for (const StoredVehicle& v : vehicles) {
        EXPECT_GT(rowsOf[v.vehicleId], 0) << v.cid;
        EXPECT_EQ(rowsOf[v.vehicleId], v.repairable + v.nonRepairable) << v.cid;
    }

    // The log: three processed scans, each with a passing fiducial test and its stored defects.
    std::string log;
    for (const auto& entry : fs::directory_iterator(layout.StartupFolder() / "VarnoluxLogs"))
        if (entry.path().filename().string().rfind("VarnoluxLog", 0) == 0)
            log += ReadFile(entry.path());
    EXPECT_EQ(Count(log, "Fiducial tests Succeded"), 3u);
    EXPECT_NE(log.find("Vehicles processed since startup: 3"), std::string::npos);
    for (const StoredVehicle& v : vehicles)
        EXPECT_NE(log.find(std::to_string(rowsOf[v.vehicleId]) + " defects were stored into the database."),
                  std::string::npos);
    EXPECT_EQ(log.find("Error"), std::string::npos);

    // The shift report of the day the run ended counts, for each shift, the vehicles of each style
    // stored on that day in that shift (a run that crosses midnight or a change of shift splits them).
    const std::string shiftPages[] = {ReadFile(layout.StartupFolder() / "report2.htm"),
                                      ReadFile(layout.StartupFolder() / "report3.htm")};
    std::smatch date;
    ASSERT_TRUE(std::regex_search(shiftPages[0], date,
                                  std::regex("<h3 ALIGN=RIGHT> *([0-9]+)/ *([0-9]+)/([0-9]{4})</h3>")))
        << shiftPages[0];
    std::map<std::pair<int, int>, int> onReportDay; // (shift, style) -> vehicles
    {
        Database db(layout.Database());
        const std::string sql =
            "SELECT Shift, VehicleStyle, count(*) FROM Vehicles WHERE Month = " + date[1].str() +
            " AND Day = " + date[2].str() + " AND Year = " + date[3].str() + " GROUP BY Shift, VehicleStyle";
        db.Query(sql.c_str(), [&](sqlite3_stmt* st) {
            onReportDay[{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)}] = sqlite3_column_int(st, 2);
        });
    }
    for (int shift = 1; shift <= 2; ++shift)
        for (const auto& [style, name] : {std::pair{1, "SEDAN"}, std::pair{2, "WAGON"}}) {
            const int n = onReportDay[{shift, style}];
            EXPECT_NE(
                shiftPages[shift - 1].find("<B>" + std::to_string(n) + " " + name + "s were scanned</B>"),
                std::string::npos)
                << shiftPages[shift - 1];
        }

    // A picture of every view, each showing more than one colour; the log's shows its lines.
    std::vector<fs::path> pictures;
    const std::regex screenshot("Screenshot: (.*)");
    for (std::sregex_iterator m(line.output.begin(), line.output.end(), screenshot), end; m != end; ++m)
        pictures.emplace_back((*m)[1].str());
    for (const char* view : {"cad.png", "log.png"})
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), out / view), pictures.end()) << view;
    for (const fs::path& picture : pictures) {
        const QImage image(QString::fromStdString(picture.string()));
        ASSERT_FALSE(image.isNull()) << picture;
        EXPECT_GT(image.width(), 200) << picture;
        // Until the CAD view is built the CAD window holds the bare OpenGL surface, which draws nothing.
        if (picture.filename() != "cad.png" || kCadViewBuilt) {
            EXPECT_LT(CommonestColourShare(image), 0.97) << picture;
        }
        if (picture.filename() == "log.png") {
            EXPECT_GT(RowsWithDarkPixels(image), image.height() / 4);
        }
        // The CAD window opens on the whole body: the background all round it, the body a good part of
        // the picture.
        if (picture.filename() == "cad.png" && kCadViewBuilt) {
            const QRgb background = image.pixel(0, 0);
            int border = 0;
            int body = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
                    if (image.pixel(x, y) != background)
                        edge ? ++border : ++body;
                }
            EXPECT_EQ(border, 0) << "the body reaches the edge of the CAD window";
            EXPECT_GT(body, image.width() * image.height() / 5);
        }
    }
}

// A run that nobody watches must not wait for an answer to a message box: where the line cannot go on,
// the program ends with the reason on its output and a failing status.
TEST(DemoLineTest, AnUnattendedRunThatCannotGoOnEndsWithItsReason) {
    const fs::path work = fs::path(test_support::BuildPath()) / "tests" / "e2e" / "demo-line-stops";
    fs::remove_all(work);
    fs::create_directories(work);
    const demo::DemoLayout layout{work / "demo"};
    const Finished made =
        RunCaptured({test_support::BuildPath("tools/demo/varnolux-demo"), "--folder", layout.folder.string()},
                    work / "demo.txt");
    ASSERT_EQ(made.status, 0) << made.output;
    DemoLineEnvironment line;
    ASSERT_NO_FATAL_FAILURE(line.Set(layout, work));
    // A time limit well beyond a few scans: a run that waits for a box hits it (status 124).
    const auto runProgram = [&](const char* name) {
        return RunCaptured({"/usr/bin/timeout", "--kill-after=10", "180",
                            test_support::BuildPath("src/application/ui/varnolux"),
                            "--process=" + layout.Document().string(), "--scans=3"},
                           work / name);
    };

    // No inspection system on its port: the connection fails at the start.
    const Finished refused = runProgram("refused.txt");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("Connection to QVT failed"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("the line cannot run"), std::string::npos) << refused.output;

    // The inspection system drops the connection during the first vehicles.
    std::vector<std::string> plc = {test_support::BuildPath("tools/plc-sim/plc-sim"), "--port", line.plcPort};
    for (size_t i = 0; plc.size() < 9 && i < line.vehicles.size(); ++i)
        plc.insert(plc.end(), {"--vehicle", line.vehicles[i]});
    const pid_t plcSim = Spawn(plc, work / "plc-sim.txt");
    const pid_t qvtSim =
        Spawn({test_support::BuildPath("tools/qvt-sim/qvt-sim"), "--port", line.qvtPort, "--demo",
               "--image-file", layout.SensorImage().string(), "--defect-area", layout.DefectArea().string(),
               "--defects", "4,16", "--start-ms", "1500", "--scan-ms", "700", "--drop-after", "20"},
              work / "qvt-sim.txt");
    ASSERT_GT(plcSim, 0);
    ASSERT_GT(qvtSim, 0);
    for (int i = 0; i < 50 && (ReadFile(work / "qvt-sim.txt").find("listening") == std::string::npos ||
                               ReadFile(work / "plc-sim.txt").find("listening") == std::string::npos);
         ++i)
        usleep(100000);
    const Finished dropped = runProgram("dropped.txt");
    for (const pid_t started : {qvtSim, plcSim}) {
        kill(started, SIGTERM);
        waitpid(started, nullptr, 0);
    }
    EXPECT_EQ(dropped.status, 1) << dropped.output;
    EXPECT_TRUE(std::regex_search(dropped.output,
                                  std::regex("the line stopped after [0-2] of 3 vehicles: the connection to "
                                             "the inspection system is closed")))
        << dropped.output;
}

} // namespace
