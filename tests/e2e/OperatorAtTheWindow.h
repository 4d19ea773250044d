// The operator's side of the operator program over X11, as the fault tests drive it.
#pragma once

#include "LineProcesses.h"

#include "support/XInputEvents.h"
#include "support/XdndDrop.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace line_test {

using namespace std::chrono_literals;

// The operator's side of the program over X11: menu items chosen with a click on the menu bar and the
// menu's keys, windows closed as a window manager closes them, and boxes answered with a key of their
// buttons.
class OperatorAtTheWindow {
public:
    explicit OperatorAtTheWindow(pid_t program)
        : x_(XOpenDisplay(nullptr), XCloseDisplay), program_(program) {
        // The pointer in the screen's top-left corner, where no menu opens under it and nothing shows a
        // tooltip: a menu opened from the keyboard then has no item chosen until the first Tab.
        if (Display* x = x_.get()) {
            XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 0, 0);
            XSync(x, False);
        }
    }
    bool Ready() const { return x_ != nullptr; }
    // What did not come as an operator would have seen it, for a failure's message.
    const std::string& Missed() const { return missed_; }
    void Miss(const std::string& what) { missed_ += what + "\n"; }

    // The window of the question that File > Exit brings up; 0 when none came.
    Window ChooseExit() { return Choose(0, {XK_x}); }
    // The question that File > Close brings up; 0 when none came.
    Window ChooseClose() { return Choose(0, {XK_c}); }
    // Tools > Read DAT File: its dialog; 0 when none came.
    Window ChooseReadDat() { return Choose(2, {XK_a}); }
    // Tools > Read PC Data File (no key of its own: the menu opens on its first item, Setup And Test, and
    // Read PC Data File is the second below it). A menu takes Tab as Down; a view takes no Tab of its own,
    // where an arrow key moves the bitmap view's defects and so withdraws the certification.
    Window ChooseReadPc() { return Choose(2, {XK_Tab, XK_Tab, XK_Return}); }
    // Tools > Setup And Test: what comes up.
    Window ChooseSetupAndTest() { return Choose(2, {XK_s}); }
    // Tools > Read BMP File, for the active view: its file dialog; 0 when none came.
    Window ChooseReadBmp() { return Choose(2, {XK_r}); }

    // Window > the document's child window of that number (1 its CAD view, 2 its bitmap view, 3 its mask
    // view): the active one, its view with the keyboard. Done once the menu is gone, which is when the
    // program has taken the choice; false when it never was.
    bool ActivateWindow(KeySym number) {
        const auto menuGone = [&] { return !MenuUp(); };
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (OpenMenuAndPress(3, {number}) && WaitUntil(menuGone, 20s))
                return true;
            Miss("the Window menu did not take the window's number");
            if (MenuUp())
                test_support::PressKey(x_.get(), XK_Escape, MainWindow());
            WaitUntil(menuGone, 5s);
        }
        return false;
    }
    // A key pressed in the main window, for the view that has the keyboard.
    void PressInTheView(KeySym key, unsigned int modifiers = 0) {
        test_support::PressKey(x_.get(), key, MainWindow(), modifiers);
    }
    // The active view's own menu (the Menu key in the view: it opens with no item chosen, the first Tab
    // chooses the first item that can be chosen) and keys in it; the window that comes up, 0 when none.
    // Tab, not Down: a key that reaches the view instead (its menu gone under load) changes nothing there.
    Window ChooseInTheViewMenu(const std::vector<KeySym>& keys) {
        Window question = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // What an earlier attempt chose may have come up late.
            if ((question = Question()) != 0)
                return question;
            if (!PressInTheViewMenu(keys))
                continue;
            if (WaitUntil([&] { return (question = Question()) != 0; }, 30s))
                return question;
            Miss("nothing came up from the view's menu");
        }
        return Question();
    }
    // Opens the active view's own menu (a menu left up closed first) and presses the keys in it; false
    // when it did not open.
    bool PressInTheViewMenu(const std::vector<KeySym>& keys) {
        if (MenuUp())
            PressInTheView(XK_Escape);
        PressInTheView(XK_Menu);
        if (!WaitUntil([&] { return MenuUp(); }, 10s)) {
            Miss("the view's menu did not open");
            return false;
        }
        for (const KeySym key : keys) {
            std::this_thread::sleep_for(200ms);
            PressInTheView(key);
        }
        return true;
    }

    // Clicks over the lower part of the window, where its buttons are, until it is gone; false when it
    // stays for 30 s.
    bool ClickUntilGone(Window window) {
        Display* x = x_.get();
        const auto gone = [&] { return Gone(window); };
        for (const auto giveUp = std::chrono::steady_clock::now() + 30s;
             !gone() && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(200ms)) {
            int left = 0, top = 0, width = 0, height = 0;
            if (!test_support::RootGeometry(x, window, left, top, width, height))
                break;
            for (int dy = height - 6; dy > height / 2 && !gone(); dy -= 6)
                for (int dx = width - 6; dx > 0; dx -= 12)
                    test_support::ClickAt(x, left + dx, top + dy);
        }
        return gone();
    }

    // True while a menu of the program is open.
    bool MenuUp() { return !test_support::WindowsOfProcess(x_.get(), program_, true).empty(); }
    // True once the window is no longer one of the program's.
    bool Gone(Window window) {
        const auto windows = test_support::WindowsOfProcess(x_.get(), program_);
        return std::find(windows.begin(), windows.end(), window) == windows.end();
    }

    // The main window, asked to close as the window manager asks.
    void CloseMainWindow() { test_support::AskToClose(x_.get(), MainWindow()); }

    // A box or dialog of the program other than the main window and the waits for a scan or for the
    // inspection system's answer: the newest (smallest) one; 0 when none is up.
    Window Question() {
        const auto windows = test_support::WindowsOfProcess(x_.get(), program_);
        for (auto it = windows.rbegin(); it != windows.rend() && it + 1 != windows.rend(); ++it)
            if (const std::string role = test_support::WindowRole(x_.get(), *it);
                role != "scan-wait" && role != "peer-wait")
                return *it;
        return 0;
    }
    // The window that shows the wait for the inspection system's answer; 0 when none is up.
    Window PeerWait() { return WithRole("peer-wait"); }
    bool WaitsForAScan() { return WithRole("scan-wait") != 0; }

    // Presses the key on the box until it is gone; false when it stays (a box without that button).
    bool Answer(Window box, KeySym key) {
        Display* x = x_.get();
        const auto gone = [&] { return Gone(box); };
        for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
            test_support::PressKey(x, key, box);
            if (WaitUntil(gone, 3s))
                return true;
        }
        if (!gone())
            Miss("a window stayed up after its key");
        return gone();
    }
    // Answers each box that comes up within the time with the key; the number answered.
    int AnswerBoxesThatCome(KeySym key, std::chrono::milliseconds within) {
        int answered = 0;
        Window box = 0;
        while (answered < 10 && WaitUntil([&] { return (box = Question()) != 0; }, within) &&
               Answer(box, key))
            ++answered;
        return answered;
    }

private:
    Window MainWindow() { return test_support::FindDropWindowOfProcess(x_.get(), program_); }
    // The program's window with that role; 0 when none is up.
    Window WithRole(const std::string& role) {
        for (const Window w : test_support::WindowsOfProcess(x_.get(), program_))
            if (test_support::WindowRole(x_.get(), w) == role)
                return w;
        return 0;
    }

    // Opens the menu rightOf titles right of File and presses keys in it; false when it did not open.
    bool OpenMenuAndPress(int rightOf, const std::vector<KeySym>& keys) {
        Display* x = x_.get();
        Window frame = 0;
        int left = 0, top = 0, width = 0, height = 0;
        if (!WaitUntil([&] { return (frame = MainWindow()) != 0; }, 30s) ||
            !test_support::RootGeometry(x, frame, left, top, width, height))
            return false;
        // "File", the menu bar's first title; its key only once the menu is open, since the views
        // take letters as keys of their own.
        test_support::ClickAt(x, left + 18, top + 10);
        if (!WaitUntil([&] { return MenuUp(); }, 5s))
            return false;
        for (int i = 0; i < rightOf; ++i) {
            test_support::PressKey(x, XK_Right, frame);
            std::this_thread::sleep_for(200ms);
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(200ms);
            test_support::PressKey(x, keys[i], frame);
        }
        return true;
    }

    // Opens the menu rightOf titles right of File and presses keys in it; the window that comes up.
    Window Choose(int rightOf, const std::vector<KeySym>& keys) {
        Display* x = x_.get();
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!OpenMenuAndPress(rightOf, keys))
                continue;
            const Window frame = MainWindow();
            // A close that waits for the scan step under way (its wait window up) asks once that is done.
            Window question = 0;
            const auto limit = std::chrono::steady_clock::now() + 120s;
            for (auto quiet = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < std::min(quiet, limit);
                 std::this_thread::sleep_for(50ms)) {
                if ((question = Question()) != 0)
                    return question;
                if (WaitsForAScan())
                    quiet = std::chrono::steady_clock::now() + 10s;
            }
            Miss("nothing came up from the menu bar");
            if (MenuUp())
                test_support::PressKey(x, XK_Escape, frame);
        }
        return 0;
    }

    std::unique_ptr<Display, int (*)(Display*)> x_;
    pid_t program_;
    std::string missed_;
};

} // namespace line_test
