#include "ui/base/QtUiServices.h"
#include "ui/base/PaintOnScreen.h"

#include "ui/base/PostedMessageEvent.h"
#include "ui/base/ProgressDialog.h"

#include "afx/NativePath.h"
#include "afx/ScopeExit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace ui::base {

namespace {

QString Q(const CString& text) {
    return QString::fromLocal8Bit(text.GetString(), text.GetLength());
}

CString FromQ(const QString& text) {
    return CString(text.toLocal8Bit().constData());
}

struct Button {
    QMessageBox::StandardButton qt;
    int answer;
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The answer of a box closed by its window: Cancel or No where it has them, else its only button.
int EscapeAnswer(const std::vector<Button>& buttons) {
    for (const Button& b : buttons)
        if (b.answer == IDCANCEL || b.answer == IDNO)
            return b.answer;
    return buttons.front().answer;
}

} // namespace

std::atomic<bool> QtUiServices::endRequested_{false};

QString QtNameFilter(const CString& filter) {
    const QString text = Q(filter);
    if (!text.contains('|'))
        return text;
    // "Name|*.x;*.y|Other|*.z||": pairs of a name and its patterns.
    const QStringList parts = text.split('|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << (parts[i].contains('(') ? parts[i] : QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

QtUiServices::QtUiServices() = default;

QtUiServices::~QtUiServices() {
    delete progress_.data();
    delete peerWait_.data();
    for (const NoticeUp& notice : notices_)
        delete notice.box.data();
}

void QtUiServices::SetMainFrame(QWidget* frame, std::function<void(int, const QString&)> paneWriter,
                                std::function<QString(int)> paneReader) {
    std::lock_guard lock(frameMutex_);
    frame_ = frame;
    paneWriter_ = std::move(paneWriter);
    paneReader_ = std::move(paneReader);
}

QWidget* QtUiServices::DialogParent() const {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return frame_;
}

void QtUiServices::WriteUnattended(const CString& text, const CString& caption, UINT type) {
    QString line = Q(text).simplified();
    if ((type & MB_ICONMASK) == MB_ICONERROR)
        lastError_ = line;
    if (!caption.IsEmpty())
        line = Q(caption) + ": " + line;
    std::fprintf(stderr, "varnolux: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int QtUiServices::MessageBox(const CString& text, const CString& caption, UINT type) {
    if (unattended_ || Ending()) {
        WriteUnattended(text, caption, type);
        return unattended_ ? afx::DefaultAnswer(type) : EscapeAnswer(ButtonsOf(type));
    }
    QMessageBox box(IconOf(type), Q(caption), Q(text), QMessageBox::NoButton, DialogParent());
    const std::vector<Button> buttons = ButtonsOf(type);
    for (const Button& b : buttons)
        box.addButton(b.qt);
    const int answer = afx::DefaultAnswer(type);
    for (const Button& b : buttons) {
        if (b.answer == answer)
            box.setDefaultButton(b.qt);
        if (b.answer == IDCANCEL || (buttons.size() == 1))
            box.setEscapeButton(b.qt);
    }
    // The wait cursor of a running operation must not hide the box's own pointer.
    const bool waiting = waitDepth_ > 0;
    if (waiting)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    // A box during work that draws at its progress steps takes its input as any box does.
    const bool drawingOnly = drawingAtProgress_ && drawingOnly_;
    if (drawingOnly) {
        drawingOnly_->Release(frame_, frameMutex_);
        drawingOnly_.reset();
    }
    box.exec();
    if (drawingOnly)
        drawingOnly_ = std::make_unique<DrawingOnlyDispatch>();
    if (waiting)
        QApplication::restoreOverrideCursor();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Button& b : buttons)
        if (b.qt == clicked)
            return b.answer;
    // Closed by the window manager: the box's escape answer.
    return EscapeAnswer(buttons);
}

void QtUiServices::Notice(const CString& text, const CString& caption, UINT type) {
    // Unattended, or once the program ends, a notice goes to standard error as a box does.
    if (unattended_ || Ending()) {
        WriteUnattended(text, caption, type);
        return;
    }
    // A notice hidden rather than closed counts as closed.
    std::erase_if(notices_, [](const NoticeUp& notice) {
        if (notice.box && !notice.box->isVisible())
            notice.box->deleteLater();
        return notice.box.isNull() || !notice.box->isVisible();
    });
    const QString shownText = Q(text);
    const QString shownCaption = Q(caption);
    for (const NoticeUp& notice : notices_)
        if (notice.text == shownText && notice.caption == shownCaption && notice.type == type)
            return;
    // Over the main frame rather than a modal window of the moment, which may go before the notice does.
    auto* box = new QMessageBox(IconOf(type), shownCaption, shownText, QMessageBox::Ok, frame_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowRole(QStringLiteral("notice")); // tells it from a question on the display
    box->setEscapeButton(QMessageBox::Ok);
    box->show();
    notices_.push_back({box, shownText, shownCaption, type});
}

void QtUiServices::SetPaneText(int pane, const CString& text) {
    std::function<void(int, const QString&)> writer;
    {
        std::lock_guard lock(frameMutex_);
        writer = paneWriter_;
    }
    if (writer)
        writer(pane, Q(text));
}

CString QtUiServices::PaneText(int pane) const {
    std::function<QString(int)> reader;
    {
        std::lock_guard lock(frameMutex_);
        reader = paneReader_;
    }
    return reader ? FromQ(reader(pane)) : CString();
}

namespace {

bool OnUserInterfaceThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The longest the window goes without drawing during a sleep.
constexpr unsigned kSleepSliceMs = 20;

} // namespace

void QtUiServices::BeginProgress() {
    if (progressDepth_++ > 0 && progress_)
        return;
    progress_ = new ProgressDialog(frame_);
    progress_->show();
    progress_->SetPos(0);
    if (progressPaintedFirst_ && !drawingOnly_ && OnUserInterfaceThread()) {
        DrawingOnlyDispatch drawing;
        PaintOnceOnScreen(*progress_, [&drawing] { drawing.DispatchOnce(nullptr); });
        drawing.Release(frame_, frameMutex_);
    }
}

void QtUiServices::SetProgress(int position) {
    if (progress_)
        progress_->SetPos(position);
    if (drawingAtProgress_ && drawingOnly_)
        drawingOnly_->DispatchOnce(nullptr);
}

void QtUiServices::EndProgress() {
    if (progressDepth_ > 0 && --progressDepth_ > 0)
        return;
    delete progress_.data();
    progress_.clear();
}

void QtUiServices::BeginWaitCursor() {
    if (waitDepth_++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUiServices::EndWaitCursor() {
    if (waitDepth_ > 0 && --waitDepth_ == 0)
        QApplication::restoreOverrideCursor();
}

namespace {

// The name a dialog offers for a pattern such as "MaskScan*.bmp": its '*' replaced by the number after the
// highest that a file of the folder carries there ("MaskScan4.bmp" beside "MaskScan3.bmp"); a name
// without '*' as it stands, and no name for a pattern of more than one '*' or with a '?'.
QString NameForPattern(const QString& folder, const QString& name) {
    const qsizetype star = name.indexOf('*');
    if (star < 0)
        return name.contains('?') ? QString() : name;
    const QString prefix = name.left(star);
    const QString suffix = name.mid(star + 1);
    if (suffix.contains('*') || name.contains('?'))
        return {};
    constexpr qsizetype kMostDigits = 9;
    qlonglong highest = 0;
    const QStringList entries =
        QDir(folder).entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const QString number = entry.mid(prefix.size(), entry.size() - prefix.size() - suffix.size());
        if (number.isEmpty() || number.size() > kMostDigits ||
            !std::all_of(number.begin(), number.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
            continue;
        highest = std::max(highest, number.toLongLong());
    }
    return prefix + QString::number(highest + 1) + suffix;
}

// Where a file dialog starts: the choice's folder with its file selected. Many settings of a last file
// hold its whole path where a folder is meant, and some a whole path where a name is meant: a folder
// that is not one (a file, or a path that is gone, as the last file when it was deleted) stands for its
// own folder, and for the file when no name is given; a name with a folder of its own is taken as it
// stands, a pattern gives the next free name that fits it. An open dialog selects only a file that is
// there; a save dialog offers the name all the same.
QString DialogStart(const afx::FileChoice& choice, bool open) {
    QString folder = Q(afx::NativePath(choice.initialFolder));
    QString file;
    const QFileInfo stored(folder);
    if (!folder.isEmpty() && !stored.isDir()) {
        folder = stored.absolutePath();
        file = stored.filePath();
    }
    const QString name = NameForPattern(folder, Q(afx::NativePath(choice.initialName)));
    if (!name.isEmpty())
        file = folder.isEmpty() ? name : QFileInfo(QDir(folder), name).filePath();
    if (file.isEmpty())
        return folder;
    const QFileInfo last(file);
    if (open && !last.isFile())
        return last.dir().exists() ? last.absolutePath() : folder;
    return last.absoluteFilePath();
}

} // namespace

// The path picked in Qt's open or save dialog, which starts at the choice's folder and name; nothing when
// the operator cancels, and nothing without a dialog in an unattended run or as the program ends.
std::optional<QString> QtUiServices::PickFile(const afx::FileChoice& choice, FileDialog dialog) const {
    if (unattended_ || Ending()) {
        std::fprintf(stderr, "varnolux: no file chosen for \"%s\" %s\n",
                     Q(choice.title).toLocal8Bit().constData(),
                     unattended_ ? "in an unattended run" : "as the program ends");
        return std::nullopt;
    }
    const QString start = DialogStart(choice, dialog == FileDialog::Open);
    const QString path = dialog == FileDialog::Open
                             ? QFileDialog::getOpenFileName(DialogParent(), Q(choice.title), start,
                                                            QtNameFilter(choice.filter))
                             : QFileDialog::getSaveFileName(DialogParent(), Q(choice.title), start,
                                                            QtNameFilter(choice.filter));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<CString> QtUiServices::ChooseOpenFile(const afx::FileChoice& choice) {
    const std::optional<QString> path = PickFile(choice, FileDialog::Open);
    if (!path)
        return std::nullopt;
    return FromQ(*path);
}

std::optional<CString> QtUiServices::ChooseSaveFile(const afx::FileChoice& choice) {
    std::optional<QString> path = PickFile(choice, FileDialog::Save);
    // A pattern typed as the name is no file's name: the dialog comes again in the folder chosen.
    while (path && QFileInfo(*path).fileName().contains(QRegularExpression(QStringLiteral("[*?]")))) {
        const QFileInfo typed(*path);
        MessageBox(FromQ(QStringLiteral("No file is written as \"%1\": * and ? in a name stand for any "
                                        "characters.\nGive the file a name without them.")
                             .arg(typed.fileName())),
                   choice.title, MB_OK | MB_ICONEXCLAMATION);
        afx::FileChoice again = choice;
        again.initialFolder = FromQ(typed.absolutePath());
        path = PickFile(again, FileDialog::Save);
    }
    if (!path)
        return std::nullopt;
    const QString extension = Q(choice.defaultExtension);
    if (!extension.isEmpty() && QFileInfo(*path).suffix().isEmpty())
        *path += extension.startsWith('.') ? extension : '.' + extension;
    return FromQ(*path);
}

void QtUiServices::PumpPendingEvents() {
    ++pumpDepth_;
    afx::ScopeExit pumped([this] { --pumpDepth_; });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiServices::Sleep(unsigned milliseconds) {
    if (!OnUserInterfaceThread() || milliseconds <= kSleepSliceMs || drawingOnly_) {
        QThread::msleep(milliseconds);
        return;
    }
    drawingOnly_ = std::make_unique<DrawingOnlyDispatch>();
    QElapsedTimer slept;
    slept.start();
    for (qint64 left = milliseconds; left > 0; left = qint64(milliseconds) - slept.elapsed()) {
        drawingOnly_->DispatchOnce(nullptr);
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kSleepSliceMs)));
    }
    drawingOnly_->Release(frame_, frameMutex_);
    drawingOnly_.reset();
}

void QtUiServices::BeginDrawingAtProgress() {
    BeginProgress();
    if (drawingOnly_ || !OnUserInterfaceThread() || !progress_)
        return;
    drawingOnly_ = std::make_unique<DrawingOnlyDispatch>();
    drawingAtProgress_ = true;
    PaintOnceOnScreen(*progress_, [this] { drawingOnly_->DispatchOnce(nullptr); });
}

void QtUiServices::EndDrawingAtProgress() {
    if (!drawingAtProgress_)
        return;
    drawingAtProgress_ = false;
    if (drawingOnly_) {
        drawingOnly_->Release(frame_, frameMutex_);
        drawingOnly_.reset();
    }
}

bool QtUiServices::WaitingOnPeer(const CString& what, int waitedMilliseconds) {
    if (!OnUserInterfaceThread())
        return false;
    if (Ending() && waitedMilliseconds >= kPeerWaitAtTheEndMs)
        return true;
    if (!drawingOnly_)
        drawingOnly_ = std::make_unique<DrawingOnlyDispatch>();
    if (!peerWait_ && waitedMilliseconds >= kPeerWaitShownAfterMs) {
        peerWait_ = new PeerWaitWindow(frame_);
        peerWait_->SetText(Q(what), waitedMilliseconds);
        if (waitDepth_ > 0)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
        peerWait_->show();
        if (unattended_) {
            std::fprintf(stderr, "varnolux: %s\n", Q(what).toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    if (peerWait_)
        peerWait_->SetText(Q(what), waitedMilliseconds);
    drawingOnly_->DispatchOnce(peerWait_.data());
    return peerWait_ && peerWait_->Abandoned();
}

void QtUiServices::EndPeerWait() {
    if (peerWait_) {
        if (waitDepth_ > 0)
            QApplication::restoreOverrideCursor();
        delete peerWait_.data();
        peerWait_.clear();
    }
    if (drawingOnly_) {
        drawingOnly_->Release(frame_, frameMutex_);
        drawingOnly_.reset();
    }
}

bool QtUiServices::PostToMainFrame(UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard lock(frameMutex_);
    if (!frame_)
        return false;
    QCoreApplication::postEvent(frame_, new PostedMessageEvent(message, wParam, lParam));
    return true;
}

bool QtUiServices::PostToMainFrameLater(unsigned milliseconds, UINT message, std::uintptr_t wParam,
                                        std::intptr_t lParam) {
    QWidget* frame = nullptr;
    {
        std::lock_guard lock(frameMutex_);
        frame = frame_;
    }
    if (!frame)
        return false;
    // The timer belongs to the frame: it goes with it.
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), frame,
                       [this, message, wParam, lParam] { PostToMainFrame(message, wParam, lParam); });
    return true;
}

} // namespace ui::base
