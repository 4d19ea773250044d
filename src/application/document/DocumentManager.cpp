#include "document/DocumentManager.h"

#include "document/DocumentFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/NativePath.h"
#include "afx/ProfileSettings.h"
#include "afx/UiServices.h"

#include <algorithm>
#include <filesystem>

namespace document {

namespace {

constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kFilter = "Repair Files (*.psr)";
constexpr const char* kExtension = ".psr";

CString FileNameOf(const CString& path) {
    return std::filesystem::path(afx::NativePath(path).str()).filename().string().c_str();
}

CString FolderOf(const CString& path) {
    return std::filesystem::path(afx::NativePath(path).str()).parent_path().string().c_str();
}

} // namespace

// ---------------------------------------------------------------------------------------------

RecentFileList::RecentFileList(int size) : size_(size) {}

void RecentFileList::Load() {
    paths_.clear();
    for (int i = 1; i <= size_; ++i) {
        CString key;
        key.Format("File%d", i);
        const CString path = afx::Profile().GetProfileString(kRecentSection, key, "");
        if (!path.IsEmpty())
            paths_.push_back(path);
    }
}

void RecentFileList::Add(const CString& path) {
    std::erase(paths_, path);
    paths_.insert(paths_.begin(), path);
    if (static_cast<int>(paths_.size()) > size_)
        paths_.resize(static_cast<std::size_t>(size_));
    Store();
}

void RecentFileList::Remove(const CString& path) {
    std::erase(paths_, path);
    Store();
}

void RecentFileList::Store() const {
    for (int i = 1; i <= size_; ++i) {
        CString key;
        key.Format("File%d", i);
        const std::size_t index = static_cast<std::size_t>(i - 1);
        afx::Profile().WriteProfileString(kRecentSection, key,
                                          index < paths_.size() ? paths_[index] : CString());
    }
}

// ---------------------------------------------------------------------------------------------

DocumentManager::DocumentManager() {
    recent_.Load();
}

DocumentManager::~DocumentManager() = default;

DocumentManager::Entry* DocumentManager::Find(const CVarnoluxDoc& doc) {
    for (Entry& e : entries_)
        if (e.doc.get() == &doc)
            return &e;
    return nullptr;
}

CVarnoluxDoc* DocumentManager::Watch(CVarnoluxDoc& doc) {
    doc.SetCertificationObserver([this, &doc] {
        if (certificationHook_)
            certificationHook_(doc);
    });
    return &doc;
}

const DocumentManager::Entry* DocumentManager::Find(const CVarnoluxDoc& doc) const {
    return const_cast<DocumentManager*>(this)->Find(doc);
}

CVarnoluxDoc* DocumentManager::FileNew() {
    Entry entry;
    entry.doc = std::make_unique<CVarnoluxDoc>();
    entry.title.Format("Repair%d", ++untitledCount_);
    entries_.push_back(std::move(entry));
    return Watch(*entries_.back().doc);
}

CVarnoluxDoc* DocumentManager::FileOpen() {
    afx::FileChoice choice;
    choice.title = "Open Varnolux file";
    choice.filter = "Varnolux File (*.psr)";
    choice.defaultExtension = kExtension;
    choice.initialFolder = openFolder_;
    const std::optional<CString> path = afx::Ui().ChooseOpenFile(choice);
    if (!path)
        return nullptr;
    openFolder_ = FolderOf(*path);
    return OpenDocumentFile(*path);
}

CVarnoluxDoc* DocumentManager::OpenDocumentFile(const CString& path) {
    for (Entry& e : entries_)
        if (!e.path.IsEmpty() && afx::NativePath(e.path) == afx::NativePath(path))
            return e.doc.get();

    auto doc = std::make_unique<CVarnoluxDoc>();
    try {
        doc->SetModifiedFlag(TRUE);
        ReadDocumentFile(*doc, path);
    } catch (const DocumentReadDeclined&) {
        return nullptr;
    } catch (const CException& e) {
        CString text;
        text.Format("Unable to open \"%s\".\n%s", path.GetString(), e.GetErrorMessage().GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    } catch (const std::bad_alloc&) {
        CString text;
        text.Format("Unable to open \"%s\": not enough memory.", path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    doc->SetModifiedFlag(FALSE);
    doc->OpenedFilePath = path;

    Entry entry;
    entry.doc = std::move(doc);
    entry.path = path;
    entry.title = FileNameOf(path);
    entries_.push_back(std::move(entry));
    recent_.Add(path);
    return Watch(*entries_.back().doc);
}

bool DocumentManager::FileSave(CVarnoluxDoc& doc) {
    const Entry* entry = Find(doc);
    if (entry == nullptr)
        return false;
    if (entry->path.IsEmpty())
        return FileSaveAs(doc);
    return SaveDocument(doc, entry->path);
}

bool DocumentManager::FileSaveAs(CVarnoluxDoc& doc) {
    const Entry* entry = Find(doc);
    if (entry == nullptr)
        return false;
    afx::FileChoice choice;
    choice.title = "Save As";
    choice.filter = kFilter;
    choice.defaultExtension = kExtension;
    choice.initialFolder = entry->path.IsEmpty() ? openFolder_ : FolderOf(entry->path);
    choice.initialName = entry->path.IsEmpty() ? entry->title + kExtension : FileNameOf(entry->path);
    std::optional<CString> path = afx::Ui().ChooseSaveFile(choice);
    if (!path)
        return false;
    if (std::filesystem::path(afx::NativePath(*path).str()).extension().empty())
        *path += kExtension;
    return SaveDocument(doc, *path);
}

bool DocumentManager::SaveDocument(CVarnoluxDoc& doc, const CString& path) {
    Entry* entry = Find(doc);
    if (entry == nullptr)
        return false;
    try {
        WriteDocumentFile(doc, path);
    } catch (const CException& e) {
        CString text;
        text.Format("Unable to save \"%s\".\n%s", path.GetString(), e.GetErrorMessage().GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    } catch (const std::bad_alloc&) {
        CString text;
        text.Format("Unable to save \"%s\": not enough memory.", path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    doc.SetModifiedFlag(FALSE);
    doc.OpenedFilePath = path;
    entry->path = path;
    entry->title = FileNameOf(path);
    recent_.Add(path);
    return true;
}

bool DocumentManager::SaveModified(CVarnoluxDoc& doc) {
    if (!doc.IsModified())
        return true;
    CString text;
    text.Format("Save changes to %s?", TitleOf(doc).GetString());
    switch (AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return FileSave(doc);
    case IDNO:
        return true;
    default:
        return false;
    }
}

// The test loop or a scan step waiting in a message pump still works on the document.
bool DocumentManager::RefusesCloseWhileBusy(const CVarnoluxDoc& doc) {
    if (doc.RandomLoopBusy != 0) {
        AfxMessageBox("Please stop the looping before exiting.");
        return true;
    }
    if (doc.ScanStepRunning() || doc.StoringDefects()) {
        AfxMessageBox("The document is processing a scan.  Close it when the scan is done.");
        return true;
    }
    if (doc.MaskWorkRunning()) {
        AfxMessageBox("The document is making its repair masks.  Close it when they are done.");
        return true;
    }
    return false;
}

bool DocumentManager::CloseDocument(CVarnoluxDoc& doc) {
    if (Find(doc) == nullptr || RefusesCloseWhileBusy(doc) || !SaveModified(doc))
        return false;
    return CloseAgreed(doc);
}

bool DocumentManager::CloseAgreed(CVarnoluxDoc& doc) {
    // The save may have run nested work; find the entry again before it goes.
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.doc.get() == &doc; });
    if (it == entries_.end() || RefusesCloseWhileBusy(doc))
        return false;
    if (closingHook_) {
        closingHook_(doc);
        it = std::find_if(entries_.begin(), entries_.end(),
                          [&](const Entry& e) { return e.doc.get() == &doc; });
        if (it == entries_.end())
            return true;
    }
    std::unique_ptr<CVarnoluxDoc> closing = std::move(it->doc);
    entries_.erase(it);
    closing.reset();
    return true;
}

bool DocumentManager::ReadyToClose() {
    const std::vector<CVarnoluxDoc*> documents = Documents();
    return std::none_of(documents.begin(), documents.end(),
                        [](const CVarnoluxDoc* doc) { return RefusesCloseWhileBusy(*doc); });
}

bool DocumentManager::CloseAll(const std::function<void()>& agreed) {
    // Every document is asked about before any goes: a Cancel, a failed save or a busy document
    // leaves all of them open, the one that runs the line included.
    if (!ReadyToClose())
        return false;
    const std::vector<CVarnoluxDoc*> documents = Documents();
    for (CVarnoluxDoc* doc : documents)
        if (Find(*doc) != nullptr && !SaveModified(*doc))
            return false;
    // A save may have run nested work.
    if (!ReadyToClose())
        return false;
    if (agreed)
        agreed();
    for (CVarnoluxDoc* doc : documents)
        if (Find(*doc) != nullptr && !CloseAgreed(*doc))
            return false;
    return entries_.empty();
}

bool DocumentManager::CanSave(const CVarnoluxDoc& doc) {
    return doc.IsModified() != 0;
}

std::vector<CVarnoluxDoc*> DocumentManager::Documents() const {
    std::vector<CVarnoluxDoc*> out;
    for (const Entry& e : entries_)
        out.push_back(e.doc.get());
    return out;
}

CString DocumentManager::PathOf(const CVarnoluxDoc& doc) const {
    const Entry* entry = Find(doc);
    return entry ? entry->path : CString();
}

CString DocumentManager::TitleOf(const CVarnoluxDoc& doc) const {
    const Entry* entry = Find(doc);
    return entry ? entry->title : CString();
}

} // namespace document
