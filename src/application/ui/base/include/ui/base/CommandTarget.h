#pragma once
// A link of the command route: holds command handlers and their update handlers by id.

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ui::base {

// The state a command shows for one update: enabled, checked, and optionally another menu text
// or a hidden item. Starts disabled; an update handler sets what applies.
class CommandUpdate {
public:
    explicit CommandUpdate(int id) : id_(id) {}
    int Id() const { return id_; }
    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(bool on = true) { checked_ = on; }
    void SetText(const QString& text) { text_ = text; }
    void SetVisible(bool on) { visible_ = on; }

    bool Enabled() const { return enabled_; }
    bool Checked() const { return checked_; }
    const std::optional<QString>& Text() const { return text_; }
    bool Visible() const { return visible_; }

private:
    int id_;
    bool enabled_ = false;
    bool checked_ = false;
    std::optional<QString> text_;
    bool visible_ = true;
};

class CommandTarget {
public:
    using Handler = std::function<void()>;
    using Updater = std::function<void(CommandUpdate&)>;

    virtual ~CommandTarget() = default;

    // Handles id; without an updater the command is enabled whenever this target is on the route.
    void OnCommand(int id, Handler handler, Updater updater = {});
    // An update handler alone: the command shows this state but another target must handle it.
    void OnUpdate(int id, Updater updater);
    void RemoveCommand(int id);

    virtual bool HandlesCommand(int id) const;
    // Runs the handler; false when this target has none for id.
    virtual bool ExecuteCommand(int id);
    // Fills the state; false when this target has neither a handler nor an updater for id.
    virtual bool UpdateCommand(CommandUpdate& update) const;

private:
    struct Entry {
        Handler handler;
        Updater updater;
    };
    std::map<int, Entry> commands_;
};

} // namespace ui::base
