#include "ui/tools/TableViewers.h"

#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"
#include "afx/StartupFolder.h"
#include "afx/UiServices.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ui::tools {

namespace {

RecordViewOpener& Opener() {
    static RecordViewOpener opener;
    return opener;
}

bool IsProgram(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Starts the program with its argument list as it stands (no shell reads it); the child is reaped
// in the background so that it leaves no zombie. 0, or the error number.
int StartDetached(const ViewerCommand& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, command.program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return error;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

} // namespace

ViewerCommand CommandFor(Table table, const CString& databasePath) {
    const bool vehicles = table == Table::Vehicles;
    CString program;
    program.Format(vehicles ? "%s\\Tormaven" : "%s\\Pellwick", afx::StartupFolder().GetString());
    return {afx::NativePath(program).str(),
            {vehicles ? "Tormavin" : "Pellwick", afx::NativePath(databasePath).str()}};
}

void SetRecordViewOpener(RecordViewOpener opener) {
    Opener() = std::move(opener);
}

bool ShowTable(CVarnoluxDoc& doc, Table table, QWidget* owner) {
    const ViewerCommand command = CommandFor(table, VehicleDatabasePath());
    if (IsProgram(command.program)) {
        const int error = StartDetached(command);
        if (error == 0)
            return true;
        CString text;
        text.Format("The table viewer %s could not be started: %s", command.program.c_str(),
                    std::strerror(error));
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return false;
    }
    if (Opener() && Opener()(doc, table, owner))
        return true;
    CString text;
    text.Format("The %s table could not be shown: the start-up folder holds no table viewer (%s) and the "
                "database %s could not be opened.",
                table == Table::Vehicles ? "vehicles" : "defects", command.program.c_str(),
                command.arguments[1].c_str());
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return false;
}

} // namespace ui::tools
