#pragma once
// The connection of one fetch from the inspection system: connects through ConnectQvt when no
// connection stands and closes it again when the fetch ends, if the fetch opened it. A connection
// that stood before stays open.

#include "document/LineConnection.h"

#include "qvtlink/QvtLink.h"

#include <memory>

class QvtFetchConnection {
public:
    QvtFetchConnection() { result_ = ConnectQvt(&attempted_); }
    ~QvtFetchConnection() {
        if (Opened())
            QVTClose();
    }
    QvtFetchConnection(const QvtFetchConnection&) = delete;
    QvtFetchConnection& operator=(const QvtFetchConnection&) = delete;

    // True when a connection stood or was made.
    bool Connected() const { return result_ == 0; }
    // True when this fetch made the connection.
    bool Opened() const { return result_ == 0 && attempted_ != 0; }

private:
    int attempted_ = 0;
    int result_ = 1;
};

// Buffers of the client library, handed back with the matching delete export.
struct QvtDefectListDeleter {
    void operator()(QvtDefectRecord* list) const { QVTDeleteDefList(list); }
};
struct QvtImageDeleter {
    void operator()(BITMAP* image) const { QVTDeleteImage(image); }
};
using QvtDefectListPtr = std::unique_ptr<QvtDefectRecord, QvtDefectListDeleter>;
using QvtImagePtr = std::unique_ptr<BITMAP, QvtImageDeleter>;
