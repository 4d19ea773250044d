#pragma once
// "DATABASE TOOLS": looks up a stored vehicle by CID or database ID (Enter), steps to the next or
// previous one, and deletes one. A vehicle found is loaded into the document: its body style
// becomes current, its stored defects replace the document's, and its fiducial records are read
// back from the fiducial archive. The document keeps its own body style, defects and fiducial records
// aside from the opening (SaveDocumentFiducials) until the dialog closes (Esc) and gives them back;
// a save meanwhile writes the document's own data.
//
// A stored body style that the document does not have is refused with a message: the vehicle's
// fields are shown, but neither its defects nor its fiducials are loaded. "Delete Vehicle" is enabled
// only while the CID and ID fields show a vehicle that was found. A failed delete is reported and
// leaves the fields as they were.

#include "VehicleRecords.h"

#include <QDialog>

#include <memory>
#include <optional>

class CVarnoluxDoc;
class QLineEdit;
class QPushButton;

namespace ui::tools {

class CDialogDBTools : public QDialog {
    Q_OBJECT

public:
    explicit CDialogDBTools(CVarnoluxDoc& doc, QWidget* parent = nullptr);
    ~CDialogDBTools() override;

    // Has the document keep its own data aside from the first look-up on; called before it.
    void SaveDocumentFiducials();

    // The document lets go of the dialog: it closes as Esc would and goes.
    void Release();

    // Esc and the close box: the document's own body style, defects and fiducial records given back.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the fields show.
    struct Fields {
        int cid = 0;
        int id = 0;
        QString color;
        QString style;
        int numDefects = 0;
    };

    void OnEnter();
    void LookUpByCid();
    void LookUpById();
    void LookUp(bool byCid);
    void Step(bool next);
    void OnDeleteVehicle();
    // Shows a found vehicle and makes its body style current; false when the document has no such style.
    bool ShowFoundVehicle(const StoredVehicle& vehicle);
    void LoadVehicleDefects(VehicleRecords& records, int count);
    void LoadFiducials(const StoredVehicle& vehicle);
    void ReadFields();
    void ShowFields();
    void EnableDelete();
    void InvalidateViews();
    // Opens the vehicle database; the component when it exists.
    _WorkingDB* OpenDatabase();
    void CloseDatabase();
    QPushButton* AddButton(const char* text, const char* name);

    CVarnoluxDoc* doc_;
    Fields fields_;
    // The keys of the vehicle last found and shown; none before the first and after a deletion.
    struct Keys {
        int cid;
        int id;
    };
    std::optional<Keys> shownVehicle_;
    int lastCid_ = 0;
    int lastId_ = 0;
    bool closed_ = false;

    QLineEdit* cid_ = nullptr;
    QLineEdit* id_ = nullptr;
    QLineEdit* color_ = nullptr;
    QLineEdit* style_ = nullptr;
    QLineEdit* numDefects_ = nullptr;
    QPushButton* delete_ = nullptr;
};

} // namespace ui::tools
