#pragma once
// The table viewers of the vehicle database: Tormaven shows the vehicles table and Pellwick the
// defects table. They are outside programs that an installation may put into the start-up folder;
// each is started there with its name and the database path as its arguments, without a shell and
// without waiting. Where the installation put none, the program's own record view of the table
// opens instead.

#include "afx/CString.h"

#include <functional>
#include <string>
#include <vector>

class CVarnoluxDoc;
class QWidget;

namespace ui::tools {

enum class Table { Vehicles, Defects };

// A viewer's program and its argument list (the first argument is the name it runs under).
struct ViewerCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// "<start-up folder>/Tormaven" with "Tormavin" and the database path, or "<start-up folder>/Pellwick"
// with "Pellwick" and the database path.
ViewerCommand CommandFor(Table table, const CString& databasePath);

// Opens the program's record view of a table for doc, owned by owner; false when none opened. The
// program sets it when it starts.
using RecordViewOpener = std::function<bool(CVarnoluxDoc& doc, Table table, QWidget* owner)>;
void SetRecordViewOpener(RecordViewOpener opener);

// Starts the table's viewer when the start-up folder holds it, else opens the record view. A viewer
// that does not start, or no record view, is reported in a message box; the result says whether
// either was shown.
bool ShowTable(CVarnoluxDoc& doc, Table table, QWidget* owner);

} // namespace ui::tools
