// Answers a modal dialog from a widget test as the operator would, inside the event loop that shows it.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace test_support {

// While it lives, looks at the active modal widget every 5 ms and runs act once on the first dialog of
// type D it finds: a dialog that opens only after further events is found as well, and one that never
// opens is never acted on later. Done() tells whether act ran. A check that fails in act leaves act at
// once, and so the dialog up: it is rejected then, so that the test reports the failure instead of
// waiting in the dialog's event loop until its time runs out.
template <class D>
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void(D*)> act) : act_(std::move(act)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            if (dialog == nullptr || done_)
                return;
            done_ = true;
            timer_.stop();
            act_(dialog);
            if (QTest::currentTestFailed() && dialog->isVisible())
                dialog->reject();
        });
        timer_.start(5);
    }
    bool Done() const { return done_; }

private:
    std::function<void(D*)> act_;
    QTimer timer_;
    bool done_ = false;
};

} // namespace test_support
