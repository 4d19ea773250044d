// The scan-interruption table: operator actions on the demo line while a vehicle is in its scan.
#include "LineFaultsFixture.h"
#include "OperatorAtTheWindow.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace line_test;
using namespace std::chrono_literals;

// Every operator action that can interrupt or end a scan, each done while a vehicle is in its scan (the
// inspection system's long scan): every vehicle the PLC served is stored or named, each once, none named
// that was stored, and the program ends (by the action, or by SIGTERM after it) with status 1 exactly when
// it named a vehicle.
class ScanInterruptionTest;

struct ScanInterruption {
    const char* name;
    // The action; false when the program did not answer as an operator would see it.
    bool (*act)(OperatorAtTheWindow& at, ScanInterruptionTest& test);
    // What becomes of the vehicle in its scan.
    enum class InScan { Stored, Named, Either } inScan;
    int status; // -1: 1 exactly when a vehicle was named
};

void PrintTo(const ScanInterruption& row, std::ostream* out) {
    *out << row.name;
}

class ScanInterruptionTest : public LineFaultsTest, public ::testing::WithParamInterface<ScanInterruption> {
public:
    // The CID of the vehicle in its scan when the action came.
    int inScan = 0;
    // True while the program runs: not ended, nor ended and not yet waited for.
    bool ProgramRuns() const {
        const std::string stat = ReadFile("/proc/" + std::to_string(program) + "/stat");
        const size_t state = stat.rfind(')');
        return program > 0 && state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
    }
    std::string LogText() const { return Log(); }
    void KillQvt() { KillStarted(qvtSim); }
    // The inspection system stopped, and let go again for a moment, until the program is seen waiting;
    // false when it never was.
    bool StopQvtUntil(const std::function<bool()>& waits) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            kill(qvtSim, SIGSTOP);
            if (WaitUntil(waits, kWaitWindowAfter + 1500ms))
                return true;
            kill(qvtSim, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + attempt % 7 * 13));
        }
        return false;
    }
    void ContinueQvt() { kill(qvtSim, SIGCONT); }
    void Signal(int signal) { kill(program, signal); }
    void KillPlc() { KillStarted(plcSim); }
    bool StoredCid(int cid) const {
        const std::vector<StoredVehicle> stored = Stored();
        return std::any_of(stored.begin(), stored.end(),
                           [cid](const StoredVehicle& v) { return v.cid == cid; });
    }
    // The lines of the log and of standard error that name a vehicle as not stored, by CID.
    std::multiset<int> Named() const {
        const std::vector<int> lost = ReportedLost();
        std::multiset<int> named(lost.begin(), lost.end());
        const std::string log = Log();
        const std::regex atTheEnd("Vehicle CID (\\d+) is lost: the program ends");
        for (std::sregex_iterator m(log.begin(), log.end(), atTheEnd), end; m != end; ++m)
            named.insert(std::stoi((*m)[1].str()));
        return named;
    }
};

bool ReadDatInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    const Window dialog = at.ChooseReadDat();
    // Its OK; the boxes that say what of the file could not be read are answered as they come.
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

bool ReadPcInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    // The file dialog opens on the test's PC file (the settings name it): its OK reads it.
    const Window dialog = at.ChooseReadPc();
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

// While the line is connected the setup dialog is refused with a box: its PLC test read, which would take
// a vehicle of the simulated PLC that the line never scans, cannot come while a vehicle is in its scan.
bool SetupAndTestInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window box = at.ChooseSetupAndTest();
    if (box == 0 || !at.Answer(box, XK_Return))
        return false;
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

// Tools > Read BMP File in the bitmap view: the test's BMP replaces the image of sensor 0, which the masks
// were made from, so OK at the question whether to give up the certified calibration withdraws it.
bool ReadBmpInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    if (!at.ActivateWindow(XK_2))
        return false;
    const Window dialog = at.ChooseReadBmp();
    return dialog != 0 && at.Answer(dialog, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 1;
}

// An arrow key in the bitmap view moves the defects' offset: the calibration the scan's vehicle was to be
// placed with is withdrawn. Pressed again, after the window is made active again, until the log shows
// the move.
bool ArrowKeyInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!at.ActivateWindow(XK_2))
            return false;
        at.PressInTheView(XK_Left);
        if (WaitUntil([&] { return Contains(test.LogText(), "Defect offset: -"); }, 10s))
            return true;
    }
    return false;
}

// The bitmap view's CAD Alignment Tool (its menu's third item; the first, CAD View Properties, cannot be
// chosen there): OK at the question whether to give up the certified calibration; the tool stays up until
// the SIGTERM.
bool CadAlignmentToolInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    if (!at.ActivateWindow(XK_2))
        return false;
    const Window question = at.ChooseInTheViewMenu({XK_Tab, XK_Tab, XK_Return});
    return question != 0 && at.Answer(question, XK_Return) && test.ProgramRuns();
}

// The bitmap view's properties dialog (its menu's second item, the first that can be chosen) left up: the
// SIGTERM after it ends the program as the dialog's close would, and nothing is destroyed under the dialog.
bool BitmapViewPropertiesLeftUp(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    return at.ActivateWindow(XK_2) && at.ChooseInTheViewMenu({XK_Tab, XK_Return}) != 0 && test.ProgramRuns();
}

// Next Body Style from the CAD view's menu (its second item, after Spin): the demo's second style is shown,
// and the vehicle in its scan is stored all the same.
bool NextBodyStyleInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    if (!at.ActivateWindow(XK_1) || !at.PressInTheViewMenu({XK_Tab, XK_Tab, XK_Return}))
        return false;
    return WaitUntil([&] { return !at.MenuUp(); }, 10s) &&
           WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

// An item of the mask view's own menu (Mask Properties; Edge Properties, which cannot be chosen while no
// line is selected; New Mask; Regenerate): the box or dialog it brings up answered with Return (its OK or
// default button), and any box after it likewise.
bool MaskViewCommand(OperatorAtTheWindow& at, const std::vector<KeySym>& keys) {
    if (!at.ActivateWindow(XK_3))
        return false;
    const Window window = at.ChooseInTheViewMenu(keys);
    return window != 0 && at.Answer(window, XK_Return) && at.AnswerBoxesThatCome(XK_Return, 3s) >= 0;
}

bool MaskPropertiesInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Return});
}

bool NewMaskInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Tab, XK_Return});
}

bool RegenerateInTheScan(OperatorAtTheWindow& at, ScanInterruptionTest&) {
    return MaskViewCommand(at, {XK_Tab, XK_Tab, XK_Tab, XK_Return});
}

// The close of the document's child windows (Ctrl+W in the active one; the next one is active then) until
// the last one asks as File > Exit asks: Yes. The program runs on without a document; the SIGTERM after
// it ends it.
bool ChildWindowsClosedYes(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    Window question = 0;
    for (int round = 0; round < 2 && question == 0; ++round) {
        if (!at.ActivateWindow(XK_1))
            return false;
        for (int closed = 0; closed < 4 && question == 0; ++closed) {
            at.PressInTheView(XK_w, ControlMask);
            WaitUntil([&] { return (question = at.Question()) != 0; }, 3s);
        }
    }
    return question != 0 && at.Answer(question, XK_y) && at.AnswerBoxesThatCome(XK_n, 3s) >= 0 &&
           test.ProgramRuns();
}

// Disconnect in the window that shows the wait for the inspection system, stopped until the program waits
// for its answer (at the end of the scan, when the program fetches what was scanned). The vehicle is
// stored where what the program was waiting for could be fetched again on a connection of its own, and
// named where not.
bool DisconnectInAWait(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const auto pressed = [&] { return Contains(test.LogText(), "The operator pressed Disconnect"); };
    for (int attempt = 0; attempt < 3 && !pressed(); ++attempt) {
        Window wait = 0;
        const bool waits = test.StopQvtUntil([&] { return (wait = at.PeerWait()) != 0; });
        if (waits && !at.ClickUntilGone(wait))
            at.Miss("the wait window stayed up under the clicks");
        test.ContinueQvt();
        if (!waits)
            at.Miss("the program was not seen waiting for the inspection system");
        else
            WaitUntil(pressed, 10s);
    }
    return pressed();
}

bool FileCloseYes(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseClose();
    // Yes; then No at "Save changes to …?" where it is asked. The program runs on without a document,
    // and the SIGTERM after the close ends it.
    return question != 0 && at.Answer(question, XK_y) && at.AnswerBoxesThatCome(XK_n, 3s) >= 0 &&
           test.ProgramRuns();
}

bool FileCloseNo(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseClose();
    if (question == 0 || !at.Answer(question, XK_n))
        return false;
    // The document stays open and its line runs: the vehicle's scan completes and it is stored.
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

bool ExitThenASecondClose(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    const Window question = at.ChooseExit();
    if (question == 0)
        return false;
    // The window manager's close while the question is up changes nothing: the question stays.
    at.CloseMainWindow();
    std::this_thread::sleep_for(2s);
    if (!test.ProgramRuns() || at.Question() != question)
        return false;
    return at.Answer(question, XK_y);
}

bool Sigterm(OperatorAtTheWindow&, ScanInterruptionTest&) {
    return true; // the SIGTERM that ends every row
}

// SIGHUP, as when the terminal that started the program closes: the program ends as at SIGTERM (the
// table's SIGTERM after it is one more signal for the end under way).
bool Sighup(OperatorAtTheWindow&, ScanInterruptionTest& test) {
    test.Signal(SIGHUP);
    return true;
}

// File > Exit's question left up: the SIGTERM answers it as the program's end answers it.
bool SigtermAtTheExitQuestion(OperatorAtTheWindow& at, ScanInterruptionTest& test) {
    return at.ChooseExit() != 0 && test.ProgramRuns();
}

bool QvtKilled(OperatorAtTheWindow&, ScanInterruptionTest& test) {
    test.KillQvt();
    return true;
}

bool PlcKilled(OperatorAtTheWindow&, ScanInterruptionTest& test) {
    test.KillPlc();
    // The vehicle in its scan is still stored.
    return WaitUntil([&] { return test.StoredCid(test.inScan); }, 120s);
}

TEST_P(ScanInterruptionTest, EveryServedVehicleIsStoredOrNamedOnce) {
    const ScanInterruption& row = GetParam();
    // Read DAT reads sensor 0 of a file too short to hold it: the file is refused, and the certification
    // is withdrawn all the same.
    const fs::path dat = work / "line.dat";
    std::ofstream(dat) << "not a DAT file\n";
    std::string settings = ReadFile(layout.SettingsFile());
    const std::string section = "[Version%202.2]\n";
    ASSERT_NE(settings.find(section), std::string::npos);
    // Read PC reads a small mesh of the test's own: every 101st record of 303 triangles.
    const fs::path pc = work / "line.pc";
    {
        std::ofstream mesh(pc);
        for (int record = 0; record < 303; ++record)
            mesh << "0 0 0 100 0 0 0 100 " << record << "\n";
    }
    // Read BMP reads a small grey picture of the test's own: 4 by 2 pixels of 24 bits.
    {
        std::ofstream bmp(work / "line.bmp", std::ios::binary);
        const auto le = [&bmp](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bmp.put(static_cast<char>(value >> (8 * i) & 0xff));
        };
        bmp << "BM";
        le(54 + 24, 4), le(0, 4), le(54, 4);
        le(40, 4), le(4, 4), le(2, 4), le(1, 2), le(24, 2), le(0, 4), le(24, 4), le(2835, 4), le(2835, 4);
        le(0, 4), le(0, 4);
        for (int i = 0; i < 24; ++i)
            bmp.put(static_cast<char>(0x80));
    }
    settings.insert(settings.find(section) + section.size(),
                    "DATFileName=" + dat.string() + "\nSensorSelect0=1\nRAWPathName=" + work.string() +
                        "\nRAWFileName=line.pc\nBMPPathName=" + work.string() + "\nBMPFileName=line.bmp\n");
    std::ofstream(layout.SettingsFile()) << settings;
    StartPlc();
    // A scan long enough for the slowest action to come well inside it on a loaded machine.
    StartQvt(100, 45000);
    StartProgram({});
    // The first vehicle is served: half a second on, it is in its scan.
    ASSERT_TRUE(WaitUntil([&] { return !Served().empty(); }, 240s)) << ReadFile(work / "varnolux.txt");
    std::this_thread::sleep_for(500ms);
    inScan = Served().front();
    OperatorAtTheWindow at(program);
    ASSERT_TRUE(at.Ready());
    EXPECT_TRUE(row.act(at, *this)) << at.Missed() << ReadFile(work / "varnolux.txt");
    // SIGTERM ends what the action left running, whatever it left.
    if (ProgramRuns()) {
        std::this_thread::sleep_for(500ms);
        kill(program, SIGTERM);
    }
    const Finished run = WaitForExit(program, work / "varnolux.txt", 120s);
    outputs += run.output;
    const std::string log = Log();
    if (row.status >= 0) {
        EXPECT_EQ(run.status, row.status) << at.Missed() << run.output << log;
    }
    const bool stored = StoredCid(inScan);
    if (row.inScan != ScanInterruption::InScan::Either) {
        EXPECT_EQ(stored, row.inScan == ScanInterruption::InScan::Stored) << at.Missed() << log;
    }
    const std::multiset<int> named = Named();
    // Whatever named a vehicle, and whenever: the program fails.
    EXPECT_EQ(run.status, named.empty() ? 0 : 1) << run.output << log;
    EXPECT_EQ(named.count(inScan), stored ? 0u : 1u) << log;
    for (const int cid : std::set<int>(named.begin(), named.end())) {
        EXPECT_EQ(named.count(cid), 1u) << "CID " << cid << " named more than once\n" << log;
        EXPECT_FALSE(StoredCid(cid)) << "CID " << cid << " named and stored\n" << log;
    }
    ExpectEveryServedVehicleAccountedFor();
}

using enum ScanInterruption::InScan;

INSTANTIATE_TEST_SUITE_P(
    Actions, ScanInterruptionTest,
    ::testing::Values(ScanInterruption{"ReadDat", ReadDatInTheScan, Named, 1},
                      ScanInterruption{"ReadPc", ReadPcInTheScan, Stored, 0},
                      ScanInterruption{"SetupAndTest", SetupAndTestInTheScan, Stored, 0},
                      ScanInterruption{"ReadBmp", ReadBmpInTheScan, Named, 1},
                      ScanInterruption{"ArrowKey", ArrowKeyInTheScan, Named, 1},
                      ScanInterruption{"CadAlignmentTool", CadAlignmentToolInTheScan, Named, 1},
                      ScanInterruption{"BitmapViewPropertiesLeftUp", BitmapViewPropertiesLeftUp, Stored, 0},
                      ScanInterruption{"NextBodyStyle", NextBodyStyleInTheScan, Stored, 0},
                      ScanInterruption{"MaskProperties", MaskPropertiesInTheScan, Stored, 0},
                      ScanInterruption{"NewMask", NewMaskInTheScan, Named, 1},
                      ScanInterruption{"Regenerate", RegenerateInTheScan, Named, 1},
                      ScanInterruption{"ChildWindowsClosedYes", ChildWindowsClosedYes, Named, 1},
                      ScanInterruption{"DisconnectInAWait", DisconnectInAWait, Either, -1},
                      ScanInterruption{"FileCloseYes", FileCloseYes, Named, 1},
                      ScanInterruption{"FileCloseNo", FileCloseNo, Stored, 0},
                      ScanInterruption{"ExitThenASecondClose", ExitThenASecondClose, Named, 1},
                      ScanInterruption{"Sigterm", Sigterm, Stored, 0},
                      ScanInterruption{"Sighup", Sighup, Either, -1},
                      ScanInterruption{"SigtermAtTheExitQuestion", SigtermAtTheExitQuestion, Named, 1},
                      ScanInterruption{"QvtKilled", QvtKilled, Named, 1},
                      ScanInterruption{"PlcKilled", PlcKilled, Stored, 0}),
    [](const ::testing::TestParamInfo<ScanInterruption>& row) { return std::string(row.param.name); });

} // namespace
