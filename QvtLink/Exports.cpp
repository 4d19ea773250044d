// The library's C exports: thin shells around the one client engine of the process.
#include "qvtlink/ClientEngine.h"
#include "qvtlink/QvtLink.h"
#include "qvtlink/RecordMemory.h"

namespace {

qvtlink::ClientEngine& Engine() {
    static qvtlink::ClientEngine engine;
    return engine;
}

} // namespace

extern "C" {

int QVTStartByName(const char* host) {
    return Engine().StartByName(host);
}
int QVTStartByAddr(uint32_t address) {
    return Engine().StartByAddr(address);
}
int QVTClose(void) {
    return Engine().Close();
}
int QVTIsConnected(void) {
    return Engine().IsConnected() ? 1 : 0;
}
int QVTNeedsClose(void) {
    return Engine().NeedsClose() ? 1 : 0;
}

int QVTEnableEx(int enable) {
    Engine().SetExceptionMode(enable != 0);
    return QVT_RESULT_OK;
}

int QVTGetStatus(QvtStatus* status) {
    return Engine().GetStatus(status);
}
int QVTGo(int go) {
    return Engine().Go(go != 0);
}
int QVTArm(void) {
    return Engine().Arm();
}
int QVTGetDefList(int* count, QvtDefectRecord** list) {
    return Engine().GetDefList(count, list);
}

int QVTSetImageParams(const QvtImageParams* params) {
    if (params == nullptr) {
        return QVT_RESULT_REPLY;
    }
    return Engine().SetImageParams(*params);
}

int QVTGetImage(BITMAP** image) {
    return Engine().GetImage(image);
}
int QVTGetImageROI(QvtRoi* roi) {
    return Engine().GetImageRoi(roi);
}
int QVTSetROIFile(const char* path) {
    return Engine().SetRoiFile(path);
}

int QVTDeleteDefList(QvtDefectRecord* list) {
    qvtlink::FreeDefectList(list);
    return QVT_RESULT_OK;
}

int QVTDeleteImage(BITMAP* image) {
    qvtlink::FreeImage(image);
    return QVT_RESULT_OK;
}

int QVTDeleteImageROI(QvtRoi* roi) {
    qvtlink::FreeRoiPixels(roi);
    return QVT_RESULT_OK;
}

int QVTSetUnits(int units) {
    return Engine().SetUnits(units) ? QVT_RESULT_OK : QVT_RESULT_REPLY;
}

int QVTGetUnits(int* units) {
    if (units != nullptr) {
        *units = Engine().Units();
    }
    return QVT_RESULT_OK;
}

char* QVTGetRxBuf(void) {
    return Engine().RxBuf();
}

void QVTSetNotifyFunc(int flags, QvtNotifyFunc func, intptr_t user) {
    Engine().SetNotifyFunc(flags, func, user);
}

void QVTAddNotifyList(int flags, const QvtNotifyEntry* entry) {
    if (entry != nullptr) {
        Engine().AddNotifyList(flags, *entry);
    }
}

void QvtLinkGetConfig(QvtLinkConfig* config) {
    if (config != nullptr) {
        *config = Engine().Config();
    }
}

int QvtLinkSetConfig(const QvtLinkConfig* config) {
    if (config == nullptr || !qvtlink::ValidConfig(*config)) {
        return QVT_RESULT_REPLY;
    }
    Engine().SetConfig(*config);
    return QVT_RESULT_OK;
}

void QvtLinkSetMessageSink(QvtMessageSink sink, void* context) {
    Engine().SetMessageSink(sink, context);
}

void QvtLinkSetWindowMessageSink(QvtWindowMessageSink sink, void* context) {
    Engine().SetWindowMessageSink(sink, context);
}

void QvtLinkSetWaitHook(QvtWaitHook hook, void* context) {
    Engine().SetWaitHook(hook, context);
}

} // extern "C"
