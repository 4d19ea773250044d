#pragma once
// CVarnoluxDoc: one repair document. It holds the body styles with their meshes, boundary lines,
// zones and repair masks; the four sensor images; the calibration between CAD and image; the
// current vehicle and its defects; copies of settings; the view state kept in the file; and the
// operation log. Views and dialogs work on its members directly, on the user-interface thread.
//
// Per-style members are tables of kMaxBodyStyles entries (StyleCount in use, CurrentStyle current);
// per-sensor members tables of kSensorCount entries. Bitmaps are owned by the document.

#include "BitmapViewTools.h"
#include "CalibrationChange.h"
#include "DocumentDialogs.h"
#include "DocumentTypes.h"
#include "DocumentView.h"
#include "LogFileWriter.h"
#include "OperationLog.h"
#include "ProgramSettings.h"
#include "ServedVehicle.h"
#include "ShiftReportPages.h"

#include "afx/CArray.h"
#include "afx/CObject.h"
#include "afx/CString.h"
#include "afx/Types.h"
#include "imaging/Dib.h"
#include "imaging/FeducialInfo.h"
#include "kit/IwExtent.h"
#include "kit/IwTA.h"
#include "kit/IwVector3d.h"

#include "sml/SMLTransform.h"
#include "sml/SMLVector3.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CException;
class IwBrep;
class IwCacheMgrBrep;
class IwContext;
class IwCurve;
class IwSurface;
class OctTreeNode;
struct surffaceCache;

using imaging::CDib;
using imaging::CFeducialInfo;

// What defect processing found for one defect: step 1 fills the class, pixels, edge pixels and
// zone; step 2 the edge's point and normal on the body.
struct DefectProcessRecord {
    int defectClass = 1; // 1 outside both masks, 2 scanner band, 3 tool area
    int pixelX = 0;
    int pixelY = 0; // counted from the bottom row
    int edgeFound = 0;
    int edgePixelX = 0;
    int edgePixelY = 0;
    IwVector3d edgePoint;
    IwVector3d edgeNormal;
    int zone = 0;
};

// The document's current defects: C-heap copies of the inspection system's records, the two
// processing step flags, and per defect its point and normal on the body and its processing
// record (C-heap arrays, one element per defect while step1Done is 1).
struct DefectBlock {
    CPtrArray defects; // QvtDefectRecord*, malloc'd
    int step1Done = 0;
    int step2Done = 0;
    IwVector3d* points = nullptr;
    IwVector3d* normals = nullptr;
    DefectProcessRecord* records = nullptr;

    // Frees the points, normals and processing records and leaves them null.
    void FreeProcessingArrays() {
        std::free(points);
        std::free(normals);
        std::free(records);
        points = normals = nullptr;
        records = nullptr;
    }
};

// What a stored vehicle shown by the database tools has replaced: the document's own current body
// style, defects and fiducial records, each kept from the first time it was replaced. Frees what it
// holds.
struct OwnVehicleData {
    OwnVehicleData() = default;
    ~OwnVehicleData();
    OwnVehicleData(const OwnVehicleData&) = delete;
    OwnVehicleData& operator=(const OwnVehicleData&) = delete;

    bool styleKept = false;
    int style = 0;
    bool defectsKept = false;
    DefectBlock defects;
    bool fiducialsKept = false;
    std::array<CArray<CFeducialInfo*, CFeducialInfo*>, document::kSensorCount> fiducials;
};

// A current defect as the mask view marks it: its mask pixel (x, row from the bottom), half sizes in
// client pixels, the class step 1 gave it (1 before step 1) and its value in ToolMask OR ScannerMask.
struct MaskDefectMark {
    imaging::DibPoint mask;
    int halfWidth = 3;
    int halfHeight = 3;
    int defectClass = 1;
    int maskValue = 0;
};

class CVarnoluxDoc : public CObject {
    DECLARE_SERIAL(CVarnoluxDoc)

public:
    template <class T>
    using PerStyle = std::array<T, document::kMaxBodyStyles>;
    template <class T>
    using PerSensor = std::array<T, document::kSensorCount>;

    CVarnoluxDoc();
    ~CVarnoluxDoc() override;
    CVarnoluxDoc(const CVarnoluxDoc&) = delete;
    CVarnoluxDoc& operator=(const CVarnoluxDoc&) = delete;

    // Reads or writes the document file's content (DocumentSerialize.cpp).
    void Serialize(CArchive& ar) override;

    // This document's number in the running program, never given to another document: the scan
    // messages carry it, so that a late message for a closed document never reaches a later one,
    // wherever that one is made.
    std::uint64_t Serial() const { return serial_; }
    // The document with that number while it lives; null otherwise (user-interface thread).
    static CVarnoluxDoc* WithSerial(std::uint64_t serial);

    // --- modified flag ---
    virtual void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != 0; }
    BOOL IsModified() const { return modified_ ? TRUE : FALSE; }

    // --- views ---
    // A view registers while it shows this document and must unregister before it goes.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    bool HasView(DocumentViewKind kind) const;
    void InvalidateBitmapViews() { InvalidateViews(DocumentViewKind::Bitmap); }
    void InvalidateMaskViews() { InvalidateViews(DocumentViewKind::Mask); }
    void InvalidateCadViews() { InvalidateViews(DocumentViewKind::Cad); }
    void ZoomCadViewsToFit();
    // Flips SpinActive and tells the CAD views, which then call SpinPass on their timer.
    void ToggleSpin();
    // One spin step: every CAD view is invalidated and turned by 3 degrees while SpinActive is 1.
    void SpinPass();

    // --- view-opening commands and their update state (enabled when no view of the kind exists) ---
    void OnOpenCadWindow();
    void OnOpenBitmapWindow();
    void OnOpenMaskView();
    void OnOpenLogView();
    void OnNewBitmapWindow();
    void OnNewVrmlView();
    void OnOpenDatabaseView();
    bool OnUpdateOpenCadWindow() const { return !HasView(DocumentViewKind::Cad); }
    bool OnUpdateOpenBitmapWindow() const { return !HasView(DocumentViewKind::Bitmap); }
    bool OnUpdateOpenMaskView() const { return !HasView(DocumentViewKind::Mask); }
    bool OnUpdateOpenLogView() const { return !HasView(DocumentViewKind::Log); }
    void OnSetupAndTest();
    // Command 32895 "&Database Tools": the database tools dialog, refused while the inspection
    // system is connected or the dialog is already up.
    void OnDatabaseTools();
    // Command 32891 "R&eport Tool": the report dialog.
    void OnReportTool();

    // --- body styles ---
    void OnNewEmptyBodyStyle();
    void OnNextBodyStyle();
    void NextBodyStyle() { OnNextBodyStyle(); }
    void OnDeleteCurrentStyle();
    // Releases the CAD data and boundary lines of every style in use, or of CurrentStyle only.
    void DeleteBodyStyleData(BOOL currentOnly);
    // Sets extent to the box of the current style's boundary-line points (untouched when it has
    // none); true when a line has two or more points.
    bool GetBoundaryLinesExtent(IwExtent3d& extent) const;
    // Gives the geometry kit the document's progress callback.
    void HookKitDebugPrint();

    // --- calibration ---
    // Image coordinates: column, row counted from the top, depth. The int argument is not used.
    void CadToBitmap(const float cad[3], float image[3], int unused = 0);
    void BitmapToCad(const float image[3], float cad[3], int unused = 0);
    void RotateCalibration(float angle, const float axis[3]);
    void ResetCalibration();
    // The operator's adjustment of the calibration; every interactive change goes through here.
    // Refused (false, nothing changed) while the calibration is locked, and for a scale that is not
    // a positive finite number. Otherwise it raises CadRevision, marks every style's mask old,
    // withdraws a certification, marks the document modified and has the image views redraw.
    bool ChangeCalibration(const document::CalibrationChange& change);
    int IsCertified() const { return Certified; }
    void SetCertified();
    // Withdraws the certification; closes an open inspection-system connection of a certified document.
    // Every call counts as a change against a CertificationMark, also on a document not certified.
    void Uncertify();
    document::CertificationMark MarkCertification() const { return {Certified, certificationWithdrawals_}; }
    // Uncertify for a change made in the fiducial tool, from its controls or by dragging its region in the
    // view; it does not count against a mark. A certification so withdrawn is logged.
    void UncertifyForFiducialTool();
    // True when the calibration was certified at the mark and no withdrawal but the fiducial tool's own
    // came since: undoing the tool's changes restores what was certified.
    bool CanGiveBackCertification(const document::CertificationMark& mark) const;
    // The fiducial tool's CANCEL and UNDO: certifies again, logged, when CanGiveBackCertification.
    void GiveBackCertification(const document::CertificationMark& mark);
    // Called after every change of the certification (certified, withdrawn, given back); the
    // document manager installs it so that the operator program can show the change.
    void SetCertificationObserver(std::function<void()> observer) {
        certificationObserver_ = std::move(observer);
    }
    // Command "Calibration Certification Tool" and its update state (enabled while not certified).
    void OnCalibrationCertification();
    bool OnUpdateCalibrationCertification() const { return Certified == 0; }
    // 1 when every fiducial flagged to offset defects has a current set point, else 0.
    int OffsetSetPointsCurrent() const;

    // --- inspection-system connection ---
    // Command "Connect and auto process": closes a standing connection, else connects, registers
    // the scan messages and arms. Its check mark shows while connected.
    void OnConnectAutoProcess();
    bool OnUpdateConnectAutoProcess() const;
    // Arms the inspection system, retrying while connected; 1 when armed at the first attempt. A line
    // ended on purpose meanwhile (the operator's Disconnect, a stop) ends it without an arming error.
    int ArmQvt();
    // Ends the line after the scan under way (or at once when none is): the connection this document
    // made is closed, and scans that come later are not processed. A vehicle whose scan started is
    // still processed first.
    void RequestLineStop();
    // The line stops by itself once this many vehicles are processed (0: no limit).
    void StopLineAfterVehicles(int vehicles) { lineStopAfter_ = vehicles; }
    // True once the line has stopped; connecting again lets it run.
    bool LineStopped() const { return lineStopped_; }
    // While the program decides whether it closes, the line takes no new vehicle: the scan messages
    // wait, and run in order once the hold ends (the close was refused).
    void HoldLine(bool held);
    // The CID of the vehicle whose scan started and whose scan-complete step has not run; 0 when none.
    int32_t VehicleInScan() const;
    // The vehicle whose scan started, held by this document until its scan-complete step or its end (the
    // scan-start step holds the PLC's own); a vehicle held before is named as not stored.
    void HoldVehicleInScan(document::ServedVehicle vehicle);
    // The program ends before that step: the vehicle is handed to the caller, who names it.
    document::ServedVehicle GiveUpVehicleInScan();
    // The operator agreed to close the document before that step: the vehicle is named as not stored.
    void NameVehicleInScanAtClose();
    // The document closes: the line it runs ends with it (the connection to the inspection system is
    // closed, so that nothing arms it or scans for it any more). True when it ran the line.
    bool EndLineAtClose();
    // The connection this document made was lost: logs it and the vehicle it cost, and reconnects
    // with growing pauses until connected, closed by the operator, or the line is stopped.
    void OnQvtConnectionLost();
    // One attempt of that reconnection.
    void OnQvtReconnect();
    // The line's connection ended on purpose, or its certification was withdrawn: a vehicle whose scan
    // started and whose scan-complete step can no longer process it is named in the log (once the scan
    // step under way has ended).
    void NameVehicleNoLongerProcessed();
    // True while the document waits to reconnect to the inspection system.
    bool Reconnecting() const { return reconnectDelayMs_ != 0; }
    // Connections of this document's line lost so far; scan starts whose PLC read failed, and its text.
    int QvtConnectionsLost = 0;
    int PlcReadFailures = 0;
    CString LastPlcError;

    // --- scan start ---
    // Reads the vehicle from the PLC (settings PLC_IP_1..4) into CurrentVehicle and decides valid.
    void OnScanStart();
    // 1 when the PLC bridge read the vehicle, else 0 with errorText set.
    int ReadPlcVehicleData(const CString& address, CString& errorText);

    // --- scan complete: fiducials, defects, storing ---
    // The whole scan-complete sequence for the vehicle of the last scan start. Scan messages that
    // arrive while a scan step of this document runs (inside its message pumps) wait and run
    // in order when it has ended.
    void OnScanComplete();
    // True while a scan-start or scan-complete step of this document runs.
    bool ScanStepRunning() const { return scanBusy_ != 0; }
    // Command 32890: one sensor image after the next processed scan.
    void OnGetImageAfterNextScan();
    document::CommandState OnUpdateGetImageAfterNextScan() const;
    // -1 no fiducial to validate, 0 a validated fiducial failed, 1 all passed; sets FiducialAdjustX/Y.
    int TestFiducials(BOOL setReference);
    // Takes the painted fiducial and defect images off the sensor bitmaps, and paints them back.
    // A record given as except keeps its pixels where they are (it is being moved).
    void RestoreFiducialBackgrounds(const CFeducialInfo* except = nullptr);
    void PaintFiducialImages();
    // 1 when the scan's defect list was fetched and appended.
    int GetQvtDefects();
    // 1 when at least one defect image was added. A fetch cut off midway adds none: the images are
    // left as they were before it.
    int GetDefectImages();
    // Takes these defect-image records (sensor, record) off the images and out of the lists.
    void RemoveDefectImages(const std::vector<std::pair<int, const CFeducialInfo*>>& records);
    // 1 when a new image replaced the current sensor's bitmap.
    int GetQvtSensorImage();
    // Empties the defect list and removes the defect images; the step flags and the processing
    // arrays stay.
    void ClearDefects();
    // Frees the defect copies and the processing arrays and clears both step flags.
    void FreeDefects();
    // MaskScale for the current sensor's image, the one mask builds use.
    void ComputeMaskScale();
    // The sensor whose image the style's masks were made from: the one recorded when they were made
    // while its image still gives the masks' size; else (masks read from a file that does not say) the
    // first whose image gives that size; -1 when none does.
    int MaskSensor(int style) const;
    // 1 when the defects were processed, 0 when the step refused.
    int ProcessDefectsStep1();
    int ProcessDefectsStep2();
    // A sensor pixel (row from the bottom; a view's client point when isBitmapPixel is FALSE)
    // placed on the body: 1 with point and normal, 0 and nothing written when the ray misses.
    int PixelToSurfacePoint(int x, int y, IwVector3d& point, IwVector3d& normal, BOOL isBitmapPixel);
    int BitmapPixelToSurfacePoint(int x, int y, IwVector3d& point, IwVector3d& normal) {
        return PixelToSurfacePoint(x, y, point, normal, TRUE);
    }
    void ViewToBitmapPixel(const int viewPoint[2], int pixel[2]) const;
    // A pixel (row from the bottom) of an image imageHeight rows high placed on the body, as above.
    int ImagePixelToSurfacePoint(int x, int y, int imageHeight, IwVector3d& point, IwVector3d& normal);
    // The vehicle and its class-2 and class-3 defects into the vehicle database: 1 when stored and
    // the database closed without error. Pumps events after every defect.
    int StoreDefectsInDatabase();
    // True while a store of this document runs: the document must not be destroyed then.
    bool StoringDefects() const { return storingDefects_; }
    // Deletes a stored vehicle with its defects from the database that the store opened; always 0.
    int DeleteVehicleFromDatabase(int vehicleId);
    // Appends an entry with the four fiducial lists to the archive at path; its position, or -1
    // when none was written.
    std::int32_t AppendFiducialArchiveEntry(int cid, const CString& path);
    // Replaces the four fiducial lists by the entry at position: 1 when replaced or nothing to
    // read (position -1), 0 when the entry failed a check.
    int LoadFiducialArchiveEntry(int cid, int position, const CString& path);
    // Replaces the defects by ones read back from the vehicle database, counted as processed: each
    // with its point, normal and mask-edge point; repair type 3 (not repairable) loads as the scanner
    // band, any other as the tool area.
    void ShowStoredDefects(const std::vector<document::StoredVehicleDefect>& defects);
    // Makes a stored vehicle's body style (1 .. StyleCount) the current one; false, nothing
    // changed, for any other value.
    bool SelectStoredBodyStyle(int bodyStyle);
    // Empties the defects for a stored vehicle that has none to show.
    void ClearStoredDefects();
    // Replaces the fiducial records by a stored vehicle's, as LoadFiducialArchiveEntry does.
    int ShowStoredFiducials(int cid, int position, const CString& path);
    // From BeginStoredVehicleView to EndStoredVehicleView the four operations above show stored
    // vehicles in the document's place: what they replace of the document's own data is set aside
    // the first time, a save writes the document's own data, and the end gives it back.
    void BeginStoredVehicleView();
    void EndStoredVehicleView();
    bool ShowsStoredVehicle() const { return ownData_ != nullptr; }
    // --- random defect test loop ---
    // 1 when a loop of this document already runs, else 0 after the loop ended.
    int RunRandomDefectLoop(BOOL oneTime);
    // The test vehicle (CID 1, no colour, a random body style) and a random current style.
    void UseRandomTestVehicle();

    // --- log ---
    void AddToLog(const char* text, int breakBefore);
    void AddToLog(const CString& text, int breakBefore) { AddToLog(text.GetString(), breakBefore); }
    void RefreshLogViews();
    void OnUserActivity();
    // The log file as written: lines that wait in memory, why, and whether the page was written.
    const document::LogFileWriter& LogWriter() const { return logFile_; }
    // While a batch of a document is open, its lines still reach the ring and the log file at once,
    // but the page and the log views are brought up to date only when the last open batch closes:
    // a scan step writes the page once, however many lines it logs.
    class LogBatch {
    public:
        explicit LogBatch(CVarnoluxDoc& doc) : doc_(doc) { ++doc_.logBatches_; }
        ~LogBatch();
        LogBatch(const LogBatch&) = delete;
        LogBatch& operator=(const LogBatch&) = delete;

    private:
        CVarnoluxDoc& doc_;
    };

    // --- shift report (pages in ShiftReport.h) ---
    // Nonzero: only the page linking back to the log view; zero: the full report for ReportDay,
    // ReportMonth and ReportYear. Tells which pages were written in full.
    document::ShiftReportPages WriteShiftReport(int linkOnly);
    // 1 when the vehicle database (setting VEHICLE_DATABASE) is open through the shared component.
    int OpenReportDatabase();
    void CloseReportDatabase();

    // --- sensors ---
    void OnReadDatFile();
    void ReadDatFile();

    // Adds dx, dy to every current defect and clears both step flags.
    void OffsetDefects(int dx, int dy);

    // --- sensor bitmap view operations ---
    // Pan and zoom kept for the next bitmap view that opens, and stored with the document.
    void SaveBitmapViewState(int panX, int panY, double zoom) {
        BitmapPanX = panX;
        BitmapPanY = panY;
        BitmapZoom = zoom;
    }
    // Shows sensor (0..3) in the bitmap views; the CAD view's texture follows. The view only: the
    // defects are classified against the image the masks were made from, whichever sensor is shown.
    void ShowSensor(int sensor);
    // Moves the defect offsets by (dx, dy) pixels, logs them and withdraws the certification.
    void MoveDefectOffsets(int dx, int dy);
    // Test of a sensor image moved by one pixel along x (direction 0) or y (direction 1): the
    // current sensor's fiducials of that direction find their edge one pixel further, the defects
    // follow and the fiducial adjustment grows by one.
    void SimulateSensorShift(int direction);
    // Test scan: a made-up vehicle with CID 1 and a random body style, then the whole scan-complete
    // sequence (which stores the vehicle when the document is certified).
    void SimulateScan();
    // A sensor pixel of the current sensor (row from the bottom) placed on the body, as a bitmap view
    // picks it: 1 on a hit, kept as the picked point with its normal and pixel; 0 on a miss, which
    // clears a picked point. The point's place and angles are logged; a miss while the inspection
    // system is not connected is also shown.
    int PickPixel(int x, int y);
    // Distance on the body between the ends of a measured line (sensor pixels): 1 with the measure
    // points kept and both distances logged; 0, shown and logged, when an end misses the body.
    int MeasureOnBody(const document::MeasuredLine& line);
    // Command "Add Selected Point To Defect List": the picked pixel as a defect, processed.
    void AddPickedPointToDefects();
    // A new fiducial on the current sensor for a region drawn in a bitmap view: the CAD overlay goes
    // off, the pixels under it are kept, its image is fetched from the inspection system and
    // processed. The record (owned by the document, last in the sensor's list), or null when the
    // fetch failed (shown and logged; nothing is kept).
    CFeducialInfo* AddFiducialRegion(const document::DrawnRegion& region);
    // Position of record in sensor's fiducial list; -1 when it is not there.
    int FiducialIndex(int sensor, const CFeducialInfo* record) const;
    // A fiducial drag of the current sensor: lifting puts the pixels under the record back on the
    // image, moving sets its rectangle, placing keeps the pixels under its new place, fetches and
    // processes its image again, paints it, and marks its set point out of date (a fiducial that
    // offsets the defects withdraws the certification). Each does nothing for a record that is not
    // in the current sensor's list.
    void LiftFiducial(const CFeducialInfo* record);
    void MoveFiducial(CFeducialInfo* record, const document::RoiRect& rect);
    void PlaceFiducial(CFeducialInfo* record);

    // --- sensor bitmap view commands (SensorImageCommands.cpp) ---
    // Read BMP File and Delete Current Sensor Image on the image certified masks were made from ask
    // first and withdraw the certification (ConfirmMaskImageChange); other sensors' images are free.
    // "Read BMP File": asks for a BMP file and makes it the current sensor's image, received; the
    // textures of every body style follow. A file that cannot be opened or read leaves the image as
    // it was. True when read.
    bool ReadSensorBmp();
    // "Write BMP File": asks for a file name and writes the current sensor's image there as BMP
    // through a temporary file renamed over the target, so a failed write keeps an earlier file.
    // scannedImage gives the dialog the scanned image's title. True when written.
    bool WriteSensorBmp(bool scannedImage);
    // "Toggle CAD data": the CAD overlay of the image views on or off.
    void ToggleCadOverlay();
    // "Show Next Sensor": sensor 0 after sensor 3.
    void ShowNextSensor();
    // "Delete Current Sensor Image": a blank 300 x 200 image in its place; its received flag stays.
    void DeleteCurrentSensorImage();
    // "Clear Out the Defect List": every record goes; the step flags and processed results stay.
    void ClearDefectList();
    // "Store the Defect List to the Database": the defects as the test vehicle CID 1 of the current
    // body style, where the installation enables test keys (otherwise says so). 1 when stored.
    int StoreDefectListAsTestVehicle();
    // "List Existing Fiducials": logs each fiducial (not defect region) of every sensor, or that
    // there are none.
    void ListFiducials();

    // --- body mesh of the current style ---
    // Replace the mesh: a RAW file with its octree, or every 101st record of a PC file without one.
    // A path ending in ".igs" names the RAW file beside it; a missing one is then not reported.
    void ReadRawFile(const CString& path);
    void ReadPcFile(const CString& path);
    void OnReadPcDataFile();
    void OnAddRawCadData();
    // u, v of every mesh vertex on the current sensor image through the calibration.
    void BuildTextureCoords();
    // While the current style's texture is out of date: the texture bitmap made anew as a
    // 1024 x 1024 copy of the current sensor image (without the fiducial pictures), the flag
    // cleared and the texture coordinates rebuilt. True when that happened: the style's OpenGL
    // texture and display list no longer match.
    bool RefreshTextureBitmap();

    // --- CAD data of the current style ---
    // Read IGS: the chosen IGES file and the RAW mesh beside it into the current style.
    void OnReadIgsDataFile();
    void ReadIgsDataFile();
    // Appends the file's surfaces and breps to the current style, sets the breps' tolerance and
    // rebuilds the surface caches and CadExtent. False, the style's lists unchanged and CadExtent
    // empty, when the kit cannot read the file.
    bool ReadIgesFile(const CString& path);
    void FreeSurfaceCaches(int style);
    void OnAddIwFile();
    // Every style's CAD data read again from the IGES file images kept with the document.
    void LoadCadData();
    // Command 32829: the current style's CAD data as a binary IW part file.
    void OnWriteIwFile();
    void OnScanSimulationSetup();
    // The line through P along D placed on the current style's mesh: 1 with the hit nearest to P on
    // either side and the unit normal of the triangle hit (by its vertex order), also kept as the
    // last hit; 0, nothing written, when the line misses or the style has no octree.
    int IntersectRayWithCad(IwVector3d P, IwVector3d D, IwVector3d& point, IwVector3d& normal);
    // Whether the sensor sees point, a point on the current style's mesh: no part of the mesh lies
    // before it on its line of sight by more than tolerance (the body's far side is hidden by its near
    // side). Nothing is kept as the last hit. True when the style has no octree or the calibration gives
    // no line of sight.
    bool SensorSees(const float point[3], double tolerance);
    // Every operation of the document that replaces or clears boundary points calls this, and so must
    // code that rewrites BoundaryPoints in place without changing their number: the ray placement keeps
    // the lines' extent until then.
    void BoundaryLinesChanged() { ++boundaryLinesRevision_; }
    // Every polyline the kit draws for the current style's CAD data becomes one boundary line.
    void CaptureBoundaryLines();
    void AddBoundaryPolyline(double* points, int count);

    // --- boundary lines of the current style (BoundaryLines.cpp) ---
    // Line `line` of the style on the mask bitmap at zoom, in drawing coordinates (y from the top):
    // each point is trunc(CadToBitmap(p) x zoom x MaskScale). Every point of the line.
    std::vector<imaging::DibPoint> ProjectBoundaryLine(int style, int line, double zoom);
    // Draws every line of the current style that is not deleted into target at zoom, with pen unless
    // rule chooses another for the line.
    void DrawBoundaryLines(CDib& target, document::LinePenRule rule, document::LinePen pen, double zoom);
    // The pick at a mask pixel (x, row counted from the bottom of ToolMask): every selected line
    // returns to normal, then every normal line with a segment closer than kLinePickDistance is
    // selected. When any segment came that close, MaskViewDirty is set and the mask views are
    // invalidated. True when a line was selected.
    bool PickBoundaryLines(int maskX, int maskRow);
    int CountLines(std::int32_t state) const;
    // Delete key and "Delete Boundary": the selected lines become deleted; when one did, the mask is
    // old, the lines edited, the certification withdrawn and the document modified.
    void DeleteSelectedLines();
    // Restore Deleted Lines: every deleted line becomes normal again, with the effects of a deletion.
    void RestoreDeletedLines();
    // Edge Properties: the own tolerances of the selected line with the highest index.
    void SelectedLineTolerances(int& edge, int& tool) const;
    // Edge Properties' OK: every selected line takes both values; refused with a message (false)
    // when a value widens the global tolerance or lies outside -1..500. Marks the document modified
    // either way.
    bool SetSelectedLineTolerances(int edge, int tool);
    // Property Overrides: the fields it opens with (-1 each, then the last selected line's own
    // value where it has one).
    void OverrideFields(int& edge, int& tool) const;
    // Property Overrides' close: every selected line takes both values (each within -1..500) and
    // returns to normal. False, nothing changed, when a value is out of range.
    bool ApplyPropertyOverrides(int edge, int tool);

    // --- repair masks of the current style (RepairMask.cpp) ---
    // True while New Mask, Regenerate or the corner rounding runs; what would free or change the
    // masks then is refused with a message, and scan messages wait until the work is done.
    bool MaskWorkRunning() const { return maskWork_ != 0; }
    // Commands "New Mask", "Regenerate" and "Round the corners"; false when refused.
    bool OnNewMask();
    bool OnRegenerate();
    bool OnRoundCorners();
    // The shift-click at a mask pixel (x, row counted from the bottom): a new zone seed, its fill
    // and its zone number. False when refused.
    bool AddZoneSeed(int maskX, int maskRow);
    // The size a build gives the masks: the current sensor image's size x MaskScale (truncated).
    imaging::DibSize MaskSizeForSensor();

    // --- the mask view's display bitmap of the current style (MaskDisplay.cpp) ---
    // MaskDisplayBitmap becomes ToolMask stretched by zoom, with ScannerMask ORed in when showScanner,
    // and every line that is not deleted drawn over it (grey, selected lines white 3 pixels).
    // Clears the style's MaskViewDirty.
    void ComposeMaskDisplay(double zoom, bool showScanner);
    // A line pick at a mask pixel (x, row counted from the bottom) shown without composing anew:
    // the old selection's highlight is drawn out, the pick runs, the lines are drawn again. Clears
    // the style's MaskViewDirty. True when a line was selected.
    bool PickOnMaskDisplay(int maskX, int maskRow, double zoom);
    // The mask views compose their displays again at their next paint: every style's, or the
    // current style's.
    void MarkEveryStyleMaskDisplayOld();
    // The current defects on the current style's masks, in list order.
    std::vector<MaskDefectMark> MaskDefectMarks() const;
    // Raised whenever a display bitmap is made, replaced or drawn on: a view that keeps what it showed
    // knows when to read it again.
    unsigned MaskDisplayRevision() const { return maskDisplayRevision_; }
    void MarkCurrentStyleMaskDisplayOld();

    // --- mask settings and files (MaskFiles.cpp) ---
    // Mask Properties' values as typed: each is read as a number; below 3 or above 500 it is set to
    // that bound after a message. Writes the settings and marks the document modified; a changed
    // value makes the mask old and withdraws the certification.
    void ApplyMaskProperties(const CString& edge, const CString& tool, const CString& radius);
    // Asks for a BMP file and loads it as the tool mask (tool) or the scanner mask. The file must be
    // 8-bit, of MaskSizeForSensor and hold only 0 and 255 (tool) or 0 and 127 (scanner); anything
    // else is refused naming the file and the reason, and the mask stays. True when loaded.
    bool LoadMaskBitmap(bool tool);
    // Asks for a file name and writes the mask there as BMP. True when written.
    bool SaveMaskBitmap(bool tool);

    PerStyle<IwTA<surffaceCache*>> SurfaceCaches; // one per brep of CadBreps
    PerStyle<IwTA<surffaceCache*>> SecondSurfaceCaches;

    // ---------------------------------------------------------------------------------------------
    // 1. Identity, state and mode flags
    std::uint32_t ValidityMark = 0;
    int Certified = 0;
    int CadLoaded = 1;
    int CadLoading = 0;
    int CadRevision = 0;
    int SetupDialogOpen = 0;
    std::unique_ptr<document::ModelessDialog> SetupDialog;
    int DatabaseToolOpen = 0;
    std::unique_ptr<document::ModelessDialog> DatabaseToolDialog;
    int SpinActive = 0;
    int GetImageAfterNextScan = 0;
    CString OpenedFilePath;

    // 2. Body styles
    int StyleCount = 1;
    int CurrentStyle = 0;
    // CAD data of the geometry kit, owned by the document.
    PerStyle<IwTA<IwCurve*>> CadCurves;
    PerStyle<IwTA<IwSurface*>> CadSurfaces;
    PerStyle<IwTA<IwBrep*>> CadBreps;
    PerStyle<IwTA<long>> BooleanTrees;
    PerStyle<CPtrArray> BrepDataObjects; // IwBrepData*, read from BrepDataFileNames
    PerStyle<CPtrArray> BrepDataBreps;   // IwBrep*, made from BrepDataObjects
    PerStyle<CStringArray> BrepDataFileNames;
    PerStyle<CStringArray> IgesPaths;
    PerStyle<CPtrArray> IgesImages; // malloc'd copies of whole IGES files
    PerStyle<CUIntArray> IgesImageSizes;

    PerStyle<CArray<float, float>> CadMeshes; // 9 floats a triangle
    PerStyle<CArray<float, float>> TextureCoords;
    PerStyle<OctTreeNode*> OctreeRoots{};
    PerStyle<int> CadDisplayLists{};
    PerStyle<int> CadTextureNames{};
    PerStyle<int> TextureStale{};
    int MeshFromRaw = 1;

    PerStyle<CArray<float, float>> BoundaryPoints; // x, y, z per point, line after line
    PerStyle<CArray<std::int32_t, std::int32_t>> PointsPerLine;
    PerStyle<CArray<std::int32_t, std::int32_t>> LineStates;
    PerStyle<CArray<std::int32_t, std::int32_t>> LineEdgeTolerances; // -1: EdgeTolerance
    PerStyle<CArray<std::int32_t, std::int32_t>> LineToolTolerances; // -1: ToolTolerance
    PerStyle<CArray<float, float>> ZoneSeeds2D;
    PerStyle<CArray<float, float>> ZoneSeeds3D;
    PerStyle<int> MaskLinesEdited{};

    PerStyle<CDib*> MaskDisplayBitmap{};
    PerStyle<CDib*> ToolLineBitmap{};
    PerStyle<CDib*> ToolFillBitmap{};
    PerStyle<CDib*> ToolMask{};
    PerStyle<CDib*> EdgeLineBitmap{};
    PerStyle<CDib*> ScannerFillBitmap{};
    PerStyle<CDib*> ScannerMask{};
    PerStyle<CDib*> ZoneBitmap{};
    PerStyle<int> MaskExists{};
    PerStyle<int> MaskIsOld{};
    PerStyle<int> MaskViewDirty{}; // the mask view redraws its display bitmap
    // The sensor whose image each style's masks were made from (the sensor shown when they were built or
    // read from a mask file); -1 when not known. The .psr keeps it in each sensor's first spare int.
    PerStyle<int> MaskImageSensor = [] {
        PerStyle<int> none;
        none.fill(-1);
        return none;
    }();

    int EdgeTolerance = 0;
    int ToolTolerance = 0;
    int ToolRadius = 0;
    double MaskScale = document::kMaskScaleNotComputed;
    IwExtent3d CadExtent;
    IwVector3d CadSphereCentre;
    double CadSphereRadius = 1.0;

    // 3. Sensors
    PerSensor<CDib*> SensorBitmaps{};
    PerSensor<int> SensorSample{};
    PerSensor<float> SensorGain{};
    PerSensor<int> SensorOffset{};
    PerSensor<int> SensorImageLive{};
    PerSensor<std::array<int, 4>> SensorSpare{};
    int CurrentSensor = 0;
    // Each sensor's fiducial and defect-image records, owned by the document.
    PerSensor<CArray<CFeducialInfo*, CFeducialInfo*>> FiducialLists;
    CDib* DisplayBitmap = nullptr;
    int CadOverlayStale = 0;
    int ShowFiducials = 1;
    int FiducialEditing = 0;
    int EditedFiducial = 0;
    int EditedFiducialSensor = 0;

    // 4. Calibration: CAD point to image pixel (row from the top) and back.
    int xOffset = 0;
    int yOffset = 0;
    double scale = 1.0;
    double skew = 0.0;
    float matrix[16] = {};
    float secondMatrix[16] = {};
    SMLVector3 workIn;
    SMLVector3 workOut;
    SMLTransform forward;
    SMLTransform inverse;
    int locked = 1;
    int ResetCalibrationPending = 0;

    // 5. Defects and vehicle
    DefectBlock CurrentDefects;
    int DefectOffsetX = 0;
    int DefectOffsetY = 0;
    int FiducialAdjustX = 0;
    int FiducialAdjustY = 0;
    int StoredDefectCount = 0;
    int VehiclesProcessed = 0;
    VehicleInfo CurrentVehicle;

    // 6. View state
    int BitmapPanX = 0;
    int BitmapPanY = 0;
    double BitmapZoom = 1.0;
    document::BitmapDisplayMode BitmapViewMode = document::BitmapDisplayMode::ScannedImage;
    int BitmapCadOverlay = 0;
    IwVector3d CadViewRotation; // degrees about x, y and z
    float CadViewDistance = 100.0f;
    float CadViewPanX = 0.0f;
    float CadViewPanY = 0.0f;
    float CadViewport[4] = {0.0f, 5.0f, 0.0f, 5.0f};
    float CadViewDepth = 20000.0f;
    int CadTopologyMode = 0;
    int CadShadedMode = 2;
    int CadSurfaceMode = 2;
    IwVector3d CadViewCentre;
    float CadViewZoom = 0.258f;
    int CadViewQuality = 0;
    int CadViewCadOverlay = 1;
    int PickedPointValid = 0;
    IwVector3d PickedPoint;
    IwVector3d PickedNormal;
    int PickedPixel[2] = {0, 0};
    IwVector3d MeasureStart;
    IwVector3d MeasureEnd;
    IwVector3d ReferencePoint;
    IwVector3d LastRayStart;
    IwVector3d LastHitPoint;
    IwVector3d LastHitNormal;
    CDib* TextureBitmap = nullptr;
    IwVector3d SpareVectors[6];
    float SpareFloats[2] = {0.0f, 0.0f};

    // 7. Settings copies and the test loop
    int GetDefectImagesOn = 1;
    int StoreFiducialImagesOn = 1;
    int GetSensorImagesOn = 0;
    int RandomTestDefectCount = 25;
    double RandomLoopDelay = 0.0;
    int RandomLoopRun = 0;
    int RandomLoopBusy = 0;

    // 8. Log and reports
    document::LogRing LogRing;
    CString LogFilePath;
    CString LogPagePath;
    CString Report1Path;
    CString Report2Path;
    CString Report3Path;
    int ReportDay = 0;
    int ReportMonth = 0;
    int ReportYear = 0;
    // The number in this document's two log file names.
    int LogNumber = 0;

    // 9. Range image: RangeWidth x RangeHeight samples, row after row.
    std::vector<RangeSample> RangeImage;
    int RangeWidth = 0;
    int RangeHeight = 0;

private:
    const std::uint64_t serial_;
    std::uint64_t certificationWithdrawals_ = 0;
    std::function<void()> certificationObserver_;
    void WithdrawCertification();
    void CertificationChanged() const {
        if (certificationObserver_)
            certificationObserver_();
    }
    // Set while the database tools show stored vehicles.
    std::unique_ptr<OwnVehicleData> ownData_;
    // The radius of the sphere around the current style's boundary-line extent, kept with what it was
    // computed from: the style, its points' storage and number, and the lines' revision.
    struct LinesSphere {
        int style = -1;
        const float* points = nullptr;
        int size = -1;
        std::uint64_t revision = 0;
        double radius = 0.0;
    };
    LinesSphere linesSphere_;
    std::uint64_t boundaryLinesRevision_ = 0;
    double BoundaryLinesSphereRadius();
    // The line of sight of an image point (column, row from the top): a point of it near the sensor and
    // its direction; false when the calibration gives none.
    bool LineOfSight(float column, float row, IwVector3d& start, IwVector3d& direction);
    // Paints one record's processed image into the bitmap of sensor.
    void PaintFiducialImage(int sensor, const CFeducialInfo* info);
    // Makes bitmap the image of sensor (the old one is deleted): the sensor's records take their
    // backgrounds from it and are painted on it.
    void SetSensorBitmap(int sensor, std::unique_ptr<CDib> bitmap);
    // Logs an archive append that failed.
    void ReportArchiveFailure(const CString& path, const CException& error);
    // Exchanges what a shown stored vehicle replaced with the document's own data set aside; a
    // second call undoes the first.
    void ExchangeOwnVehicleData();
    // Runs a scan step, or queues its message while another scan step of this document runs; then
    // the queued messages.
    void RunScanStep(UINT message, void (CVarnoluxDoc::*step)());
    void RunScanStart();
    void RunScanComplete();
    // Fiducial test to re-arming; false when the scan was not processed.
    bool ProcessScan(document::ServedVehicle& vehicle, bool vehicleData);
    // The store of the defects; a scan hands over its vehicle (empty for the operator's own store).
    int StoreDefects(document::ServedVehicle vehicle);
    // The log that names this document's vehicles; silent once the document is gone.
    document::LogLine VehicleLog() const;
    void FetchSensorImageAfterScan();
    bool DeferWhileScanBusy(UINT message);
    void RunDeferredScanMessages();
    // Stops the line once a stop is asked for and no scan is under way.
    void StopLineIfRequested();
    void ScheduleReconnect();
    int RandomLoopPass();

    class MaskWorkScope {
    public:
        explicit MaskWorkScope(CVarnoluxDoc& doc) : doc_(doc) { ++doc_.maskWork_; }
        ~MaskWorkScope() { --doc_.maskWork_; }
        MaskWorkScope(const MaskWorkScope&) = delete;
        MaskWorkScope& operator=(const MaskWorkScope&) = delete;

    private:
        CVarnoluxDoc& doc_;
    };
    // Shows the refusal and returns true while mask work runs.
    bool RefuseWhileMaskWork();
    void BuildMaskBitmaps(int style, bool newMask);
    void ComposeMasks(int style);
    void FillZone(int style, int x, int y, int zone);
    void RoundToolMaskCorners(int style);
    // The lines' edit effects: mask old, lines edited, certification withdrawn, document modified.
    void LinesChanged(int style);
    void InvalidateViews(DocumentViewKind kind);
    // The registered views of a kind, as a copy that stays valid while views come and go.
    std::vector<DocumentView*> ViewsOf(DocumentViewKind kind) const;
    bool IsRegistered(DocumentView* view) const;
    void ReadSettings();
    void MakeMaskBitmaps(int style);
    void DeleteMaskBitmaps(int style);
    void WriteLogFiles(const CString& escaped);
    // Rewrites the page from the ring, newest line first, and refreshes the log views.
    void WriteLogPage();
    // Writes the page now when a batch holds lines back (before a wait of unknown length).
    void WriteHeldLogPage();
    // Makes every log view reload the page while refreshing is not suspended (and once more for the
    // notices of a suspension).
    void ReloadLogViews();
    bool ReadSensorFromArchive(int sensor, const CString& archivePath);
    void StretchCalibration(const std::array<float, 3>& factors);
    // Whether a style's masks were made from the sensor's image (MaskSensor of a style with masks): the
    // image that step 1 reads for that style.
    bool MasksMadeFrom(int sensor) const;
    // Before the operator's command replaces the image of sensor: when certified masks were made from
    // it, asks (logged) and on OK withdraws the certification with a log line naming the command.
    // False when the operator cancelled; nothing is changed then.
    bool ConfirmMaskImageChange(int sensor, const char* command);
    bool ReadSensorFromDat(int sensor, const CString& datPath, const CString& archivePath, int flip);
    void ReplaceSensorBitmap(int sensor, std::unique_ptr<CDib> bitmap);
    void ClearStyleMesh(int style);
    std::FILE* OpenMeshFile(const CString& path);
    // Replaces the current style's mesh with the triangles read by read from the mesh file of path;
    // false, the mesh left empty, when the file does not open.
    bool LoadStyleMesh(const CString& path, const std::function<void(std::FILE*, std::vector<float>&)>& read);
    bool ReadMeshCommand(const char* title, const char* filter, const char* extension, bool raw);

    bool modified_ = false;
    std::vector<DocumentView*> views_;
    document::LogFileWriter logFile_;
    int logBatches_ = 0;
    bool logPageHeld_ = false;
    bool logRefreshHeld_ = false;
    // The two suspension notices are logged and the views have not reloaded since: their next
    // reload still comes, so that the suspension shows where it happens.
    bool suspensionNoticeDue_ = false;
    // Set while StoreDefectsInDatabase runs; a store started inside its event pump refuses.
    bool storingDefects_ = false;
    int scanBusy_ = 0;
    int maskWork_ = 0;
    unsigned maskDisplayRevision_ = 0;
    std::deque<UINT> deferredScanMessages_;
    bool lineHeld_ = false;
    int lineStopAfter_ = 0;
    bool lineStopRequested_ = false;
    bool lineStopped_ = false;
    int reconnectDelayMs_ = 0; // pause before the next reconnection attempt; 0 while none is due
    // The vehicle the PLC served for the scan under way, from its read to its scan-complete step, and
    // a close that came during a scan step and whose vehicle is named once the step has ended.
    document::ServedVehicle servedVehicle_;
    bool closedDuringScanStep_ = false;
};

// 1 while the random defect test loop of any document runs.
extern int TestLoopRunning;

// The fiducial archive beside the vehicle database.
void GetFiducialArchivePath(CString& path);

// Makes a 300 x 200, 8-bit bitmap with its pixels and palette, as every document bitmap starts.
CDib* MakeDocumentBitmap();

// The geometry kit's one context and evaluation-cache manager, made by the first document and
// never deleted.
extern IwContext* KitContext;
extern IwCacheMgrBrep* KitCacheManager;

// The program's progress callback for the geometry kit: moves the progress bar while a kit read runs.
void KitDebugPrintCallback(char* text, void* userData);
// Set while the progress window of a kit read is up.
extern int KitProgressShown;
// The next position of that window's bar, 0..100.
extern int KitProgressStep;

// The document whose boundary lines are being captured, and the kit's polyline receiver that feeds it.
extern CVarnoluxDoc* BoundaryCaptureDocument;
void BoundaryPolylineCallback(double* points, long count);
