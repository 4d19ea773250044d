/* QvtLink: client library of the paint-inspection system (QVT).
 *
 * One TCP connection, one command at a time, whose thread reads its own reply; a receive thread reads what
 * arrives between commands and forwards the scan-start and scan-complete lines. All records use
 * fixed-width fields; every pointer field is the platform's own width. Buffers handed out by the commands
 * belong to the library until the matching QVTDelete... call. */
#ifndef QVTLINK_QVTLINK_H
#define QVTLINK_QVTLINK_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QVTLINK_API __attribute__((visibility("default")))
#else
#define QVTLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Command codes; the code of the command in flight is the pending command (0: none). */
typedef enum QvtCommand {
    QVT_CMD_NONE = 0,
    QVT_CMD_STATUS = 1,
    QVT_CMD_GO = 2,
    QVT_CMD_STOP = 3,
    QVT_CMD_ARM = 4,
    QVT_CMD_GET_DEFECT_LIST = 5,
    QVT_CMD_GET_IMAGE_ROI = 6,
    QVT_CMD_GET_IMAGE = 7,
    QVT_CMD_SET_IMAGE_PARAMS = 8,
    QVT_CMD_SET_ROI_FILE = 9
} QvtCommand;

/* Result of every command export. */
typedef enum QvtResult {
    QVT_RESULT_OK = 0,
    QVT_RESULT_CONNECTION = 1, /* no connection, socket error, time-out, unsupported region format */
    QVT_RESULT_REPLY = 2       /* error reply, unusable reply, bad argument */
} QvtResult;

/* Unit mode of defect lists. */
typedef enum QvtUnits { QVT_UNITS_PIXELS = 0, QVT_UNITS_INCHES = 1, QVT_UNITS_MILLIMETRES = 2 } QvtUnits;

/* Notification events, as bits. */
typedef enum QvtNotifyEvent {
    QVT_NOTIFY_SCAN_STARTED = 1,
    QVT_NOTIFY_SCAN_COMPLETE = 2,
    QVT_NOTIFY_CONNECTION_LOST = 4
} QvtNotifyEvent;

typedef struct QvtStatus {
    uint32_t QVTVersion;
    int32_t Init;
    int32_t Scanning;
    int32_t Armed; /* nonzero while the inspection system is armed */
    int32_t RunNumber;
    int32_t Lines;
    float DPIx;
    float DPIy;
    float LineSpeed;
    int32_t ScanRate;
} QvtStatus;

typedef struct QvtImageParams {
    uint32_t Offset;
    int32_t Sensor;
    uint32_t XScale;
    uint32_t YScale;
    float Gain;
} QvtImageParams;

typedef struct QvtRoi {
    uint32_t Sensor;
    uint32_t OffsetX;
    uint32_t OffsetY;
    uint32_t DimW;
    uint32_t DimH;
    uint32_t BitsPerPix;
    uint32_t BytesPerPix;
    uint32_t BitsPerLine;  /* bytes in one pixel row */
    unsigned char* Pixels; /* DimH rows of BitsPerLine bytes, bottom row first */
} QvtRoi;

typedef struct QvtDefectRecord {
    float X;
    float Y;
    float XExtent;
    float YExtent;
    float Area;
} QvtDefectRecord;

#ifndef VARNOLUX_BITMAP_DEFINED
#define VARNOLUX_BITMAP_DEFINED
/* Device-independent bitmap description with fixed 32-bit fields. */
typedef struct tagBITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes; /* row stride, a multiple of 4 */
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits; /* bmHeight rows of bmWidthBytes bytes, bottom row first */
} BITMAP;
#endif

/* Called on the library's receive thread with one QvtNotifyEvent and the registered user value. */
typedef void (*QvtNotifyFunc)(int event, intptr_t user);

/* A window message sent, without waiting, when the entry's event occurs. */
typedef struct QvtNotifyEntry {
    void* hWnd;
    uint32_t Msg;
    uintptr_t wParam;
    intptr_t lParam;
} QvtNotifyEntry;

/* Connection. */
QVTLINK_API int QVTStartByName(const char* host);
QVTLINK_API int QVTStartByAddr(uint32_t address); /* IPv4, first octet in the most significant byte */
QVTLINK_API int QVTClose(void);
QVTLINK_API int QVTIsConnected(void);
QVTLINK_API int QVTNeedsClose(void);
QVTLINK_API int QVTEnableEx(int enable);

/* Commands. */
QVTLINK_API int QVTGetStatus(QvtStatus* status);
QVTLINK_API int QVTGo(int go);
QVTLINK_API int QVTArm(void);
QVTLINK_API int QVTGetDefList(int* count, QvtDefectRecord** list);
QVTLINK_API int QVTSetImageParams(const QvtImageParams* params);
QVTLINK_API int QVTGetImage(BITMAP** image);
QVTLINK_API int QVTGetImageROI(QvtRoi* roi);
QVTLINK_API int QVTSetROIFile(const char* path);

/* Freeing and settings. */
QVTLINK_API int QVTDeleteDefList(QvtDefectRecord* list);
QVTLINK_API int QVTDeleteImage(BITMAP* image);
QVTLINK_API int QVTDeleteImageROI(QvtRoi* roi);
QVTLINK_API int QVTSetUnits(int units);
QVTLINK_API int QVTGetUnits(int* units);
QVTLINK_API char* QVTGetRxBuf(void);

/* Notifications. */
QVTLINK_API void QVTSetNotifyFunc(int flags, QvtNotifyFunc func, intptr_t user);
QVTLINK_API void QVTAddNotifyList(int flags, const QvtNotifyEntry* entry);

/* ---- Installation settings (not part of the protocol) ---------------------------------------------- */

typedef struct QvtLinkConfig {
    uint16_t port;                 /* TCP port of the inspection system; 70 */
    int32_t ioTimeoutMs;           /* bound of every socket wait; 1000000 (1000 s) */
    int32_t replyTimeoutMs;        /* bound of the wait for a reply; 1000000 */
    int32_t socketOptionTimeoutMs; /* SO_RCVTIMEO / SO_SNDTIMEO set after connecting; 1000 */
    uint32_t maxDefects;           /* largest defect list accepted; 1000000 */
    uint64_t maxImageBytes;        /* largest image or region buffer accepted; 256 MiB */
} QvtLinkConfig;

/* Fills config with the current settings (the defaults until QvtLinkSetConfig is called). */
QVTLINK_API void QvtLinkGetConfig(QvtLinkConfig* config);
/* Applies config to later connections and commands; 0, or 2 when a value is out of range (nothing set). */
QVTLINK_API int QvtLinkSetConfig(const QvtLinkConfig* config);

typedef enum QvtMessageIcon { QVT_MESSAGE_PLAIN = 0, QVT_MESSAGE_STOP = 1 } QvtMessageIcon;
/* Receives the library's operator messages (warnings of the reply readers, start failures). */
typedef void (*QvtMessageSink)(int icon, const char* text, void* context);
/* Installs a message sink; null restores the default, which writes to stderr. */
QVTLINK_API void QvtLinkSetMessageSink(QvtMessageSink sink, void* context);

/* Delivers the entries of QVTAddNotifyList; without a sink the entries are not delivered. */
typedef void (*QvtWindowMessageSink)(const QvtNotifyEntry* entry, void* context);
QVTLINK_API void QvtLinkSetWindowMessageSink(QvtWindowMessageSink sink, void* context);

/* Called on the thread that waits for a command's reply, every QVT_WAIT_HOOK_INTERVAL_MS or so while the
 * reply is outstanding, with the command and the milliseconds waited; a nonzero result abandons the wait:
 * the command fails with QVT_RESULT_CONNECTION and the connection is closed, as after the reply time-out.
 * Once the wait has ended, one more call with waitedMs -1 (its result is not used). The hook must not call
 * the library's commands. Null (the default) waits without calls. */
#define QVT_WAIT_HOOK_INTERVAL_MS 20
typedef int (*QvtWaitHook)(int command, int32_t waitedMs, void* context);
QVTLINK_API void QvtLinkSetWaitHook(QvtWaitHook hook, void* context);

#ifdef __cplusplus
} /* extern "C" */
#include "qvtlink/BlockingSocketException.h"
#endif

#endif /* QVTLINK_QVTLINK_H */
