#include "imaging/ImagingUi.h"

#include <cstdio>

namespace imaging {
namespace {

class StderrUi final : public ImagingUi {
public:
    void Message(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void WaitCursor(bool) override {}
    void ProgressOpen() override {}
    void ProgressPosition(int) override {}
    void ProgressClose() override {}
    void StatusText(const std::string&) override {}
};

StderrUi defaultUi;
ImagingUi* currentUi = &defaultUi;

} // namespace

ImagingUi& Ui() {
    return *currentUi;
}

ImagingUi* SetUi(ImagingUi* ui) {
    ImagingUi* previous = currentUi;
    currentUi = ui ? ui : &defaultUi;
    return previous;
}

} // namespace imaging
