#pragma once
// The repair document file (.psr): reading and writing whole files, and the errors a read or
// write reports. The content itself is CVarnoluxDoc::Serialize.

#include "afx/CString.h"
#include "afx/Exceptions.h"

class CFile;
class CVarnoluxDoc;

namespace document {

inline constexpr int kFileVersionMajor = 8;
inline constexpr int kFileVersionMinor = 2;

// A file whose content the document cannot hold, or a read or save that cannot run now.
class DocumentFileError : public CException {
public:
    explicit DocumentFileError(const CString& message) : message_(message) {}
    CString GetErrorMessage() const override { return message_; }

private:
    CString message_;
};

// The operator declined to read a file of another version; nothing is reported.
class DocumentReadDeclined : public CException {
public:
    CString GetErrorMessage() const override { return "The file was not read."; }
};

// Reads a whole file into a newly constructed document: an empty file reads nothing; data after the
// content are refused. Raises CFileException, CArchiveException, DocumentFileError or
// DocumentReadDeclined; the document is then only fit for deletion.
void ReadDocument(CVarnoluxDoc& doc, CFile& file);
void ReadDocumentFile(CVarnoluxDoc& doc, const CString& path);

// Writes the document to a temporary file in the target's folder and renames it over the target
// once complete, so a failed save leaves any earlier file as it was. Raises as ReadDocument does.
void WriteDocument(CVarnoluxDoc& doc, CFile& file);
void WriteDocumentFile(CVarnoluxDoc& doc, const CString& path);

} // namespace document
