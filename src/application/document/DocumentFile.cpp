#include "document/DocumentFile.h"

#include "document/AtomicFile.h"
#include "document/VarnoluxDoc.h"

#include "afx/CArchive.h"
#include "afx/CFile.h"

namespace document {

void ReadDocument(CVarnoluxDoc& doc, CFile& file) {
    if (file.GetLength() == 0)
        return; // an empty file opens as a new document
    CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    doc.Serialize(ar);
    if (ar.BytesRemaining() != 0) {
        CString text;
        text.Format("\"%s\" is not a valid repair file: it holds data after the document.",
                    file.GetFilePath().GetString());
        throw DocumentFileError(text);
    }
    ar.Close();
}

void ReadDocumentFile(CVarnoluxDoc& doc, const CString& path) {
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    ReadDocument(doc, file);
    file.Close();
}

void WriteDocument(CVarnoluxDoc& doc, CFile& file) {
    CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    doc.Serialize(ar);
    ar.Close();
}

void WriteDocumentFile(CVarnoluxDoc& doc, const CString& path) {
    WriteFileAtomically(path, [&doc](CFile& file) {
        WriteDocument(doc, file);
        return true;
    });
}

} // namespace document
