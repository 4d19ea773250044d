#include "afx/UiServices.h"

#include "afx/SilentUiServices.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace afx {

namespace {

// Used until the program or a test installs its own services.
class HeadlessUi : public SilentUiServices {
public:
    int MessageBox(const CString& text, const CString& caption, UINT type) override {
        const int answer = DefaultAnswer(type);
        std::fprintf(stderr, "[%s] %s (answered %d)\n", caption.GetString(), text.GetString(), answer);
        return answer;
    }
    void Sleep(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

std::mutex processMutex;
std::shared_ptr<UiServices> processUi;

thread_local int noticeScopes = 0;

} // namespace

UiServices& Ui() {
    std::lock_guard lock(processMutex);
    if (!processUi)
        processUi = std::make_shared<HeadlessUi>();
    return *processUi;
}

void SetUi(std::shared_ptr<UiServices> ui) {
    std::lock_guard lock(processMutex);
    processUi = std::move(ui);
}

NoticeBoxes::NoticeBoxes() {
    ++noticeScopes;
}

NoticeBoxes::~NoticeBoxes() {
    --noticeScopes;
}

bool NoticeBoxes::Active() {
    return noticeScopes > 0;
}

int DefaultAnswer(UINT type) {
    // The buttons of each box, left to right; 0 where a box has fewer.
    static constexpr int kButtons[][3] = {
        {IDOK, 0, 0},                 // MB_OK
        {IDOK, IDCANCEL, 0},          // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE}, // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},      // MB_YESNOCANCEL
        {IDYES, IDNO, 0},             // MB_YESNO
        {IDRETRY, IDCANCEL, 0},       // MB_RETRYCANCEL
    };
    const UINT buttons = type & MB_TYPEMASK;
    const UINT defaultButton = (type & MB_DEFMASK) >> 8;
    if (buttons > MB_RETRYCANCEL)
        return IDOK;
    if (defaultButton > 2 || kButtons[buttons][defaultButton] == 0)
        return kButtons[buttons][0];
    return kButtons[buttons][defaultButton];
}

} // namespace afx

int AfxMessageBox(const CString& text, UINT type) {
    if ((type & MB_ICONMASK) == 0 && (type & MB_TYPEMASK) == MB_OK)
        type |= MB_ICONEXCLAMATION;
    if (afx::NoticeBoxes::Active() && (type & MB_TYPEMASK) == MB_OK) {
        afx::Ui().Notice(text, afx::kProgramTitle, type);
        return IDOK;
    }
    return afx::Ui().MessageBox(text, afx::kProgramTitle, type);
}
