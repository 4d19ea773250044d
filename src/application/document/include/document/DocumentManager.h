#pragma once
// The open repair documents and the file commands on them: New, Open, Save, Save As and Close,
// with the modified state, the save prompt and the recent-file list. The menus call these; the
// operator is reached through the framework's operator services.

#include "afx/CString.h"

#include <functional>
#include <memory>
#include <vector>

class CVarnoluxDoc;

namespace document {

// The most recently opened or saved files, newest first, kept in the profile's "Recent File List"
// section as File1, File2, ...
class RecentFileList {
public:
    static constexpr int kDefaultSize = 6;

    explicit RecentFileList(int size = kDefaultSize);
    void Load();
    void Add(const CString& path);
    void Remove(const CString& path);
    const std::vector<CString>& Paths() const { return paths_; }

private:
    void Store() const;

    int size_;
    std::vector<CString> paths_;
};

class DocumentManager {
public:
    DocumentManager();
    ~DocumentManager();
    DocumentManager(const DocumentManager&) = delete;
    DocumentManager& operator=(const DocumentManager&) = delete;

    // File New: a new document, exactly as constructed.
    CVarnoluxDoc* FileNew();
    // File Open: asks for a .psr file, then opens it; null when cancelled or failed.
    CVarnoluxDoc* FileOpen();
    // Opens a file into a new document (a file already open gives its document). On failure the
    // operator is told why, the new document is discarded and null returned; open documents are
    // untouched.
    CVarnoluxDoc* OpenDocumentFile(const CString& path);

    // Save: to the document's path, or through Save As when it has none. True when saved.
    bool FileSave(CVarnoluxDoc& doc);
    // Save As: asks for a path, then saves there; the document takes the new path.
    bool FileSaveAs(CVarnoluxDoc& doc);
    // Saves to a path; on failure tells the operator and leaves the document modified.
    bool SaveDocument(CVarnoluxDoc& doc, const CString& path);
    // The save prompt: true when the document may be closed (not modified, saved, or changes dropped).
    bool SaveModified(CVarnoluxDoc& doc);
    // Close: the save prompt, then the document is deleted. False when the operator cancelled.
    bool CloseDocument(CVarnoluxDoc& doc);
    // True when every document may close now; else the operator is told why not (the test loop, a scan
    // or mask work under way).
    bool ReadyToClose();
    // Whether doc may close now: a busy document refuses, saying why.
    bool ReadyToClose(const CVarnoluxDoc& doc) { return IsOpen(doc) && !RefusesCloseWhileBusy(doc); }
    bool IsOpen(const CVarnoluxDoc& doc) const { return Find(doc) != nullptr; }
    // Closes every document once the operator has been asked about each modified one; a Cancel (or a
    // failed save) at any of them closes none. agreed, when given, runs once all have agreed, right
    // before the first goes. True when all are closed.
    bool CloseAll(const std::function<void()>& agreed = {});

    // The Save command is enabled exactly while the document is modified.
    static bool CanSave(const CVarnoluxDoc& doc);

    std::vector<CVarnoluxDoc*> Documents() const;
    // The path the document is saved to; empty for a document never saved or opened.
    CString PathOf(const CVarnoluxDoc& doc) const;
    // The document's name for the operator: its file name, or "Repair" and a number.
    CString TitleOf(const CVarnoluxDoc& doc) const;
    RecentFileList& RecentFiles() { return recent_; }
    // Runs right before a document is deleted, after its close was agreed: its windows go first.
    void SetClosingHook(std::function<void(CVarnoluxDoc&)> hook) { closingHook_ = std::move(hook); }
    // Runs after every change of an open document's certification.
    void SetCertificationHook(std::function<void(CVarnoluxDoc&)> hook) {
        certificationHook_ = std::move(hook);
    }

private:
    static bool RefusesCloseWhileBusy(const CVarnoluxDoc& doc);
    struct Entry {
        std::unique_ptr<CVarnoluxDoc> doc;
        CString path;
        CString title;
    };
    // Deletes a document whose close was agreed, unless it became busy meanwhile.
    bool CloseAgreed(CVarnoluxDoc& doc);
    // Has the certification hook told of doc's certification changes; returns doc.
    CVarnoluxDoc* Watch(CVarnoluxDoc& doc);
    Entry* Find(const CVarnoluxDoc& doc);
    const Entry* Find(const CVarnoluxDoc& doc) const;

    std::vector<Entry> entries_;
    RecentFileList recent_;
    int untitledCount_ = 0;
    CString openFolder_;
    std::function<void(CVarnoluxDoc&)> closingHook_;
    std::function<void(CVarnoluxDoc&)> certificationHook_;
};

} // namespace document
