// A document view that counts what the document tells it.
#pragma once

#include "document/DocumentView.h"

namespace test_support {

class CountingView : public DocumentView {
public:
    explicit CountingView(DocumentViewKind kind) : kind_(kind) {}
    DocumentViewKind Kind() const override { return kind_; }
    void Invalidate() override { ++invalidated; }
    void ReloadPage() override { ++reloaded; }
    void AddSpin(double degrees) override { spin += degrees; }
    void SpinChanged(bool on) override { spinning = on; }
    void ViewFull() override { ++fitted; }

    int invalidated = 0;
    int reloaded = 0;
    double spin = 0.0;
    bool spinning = false;
    int fitted = 0;

private:
    DocumentViewKind kind_;
};

} // namespace test_support
