#pragma once
// The command layer: one QAction per command id, made from the command table (CommandTable.h);
// menus, the toolbar and pop-up menus all show these actions. A triggered command goes along the
// route active view -> its document -> child frame -> main frame -> application, and the first
// link with a handler runs it. Update handlers run when a menu opens and on an idle timer; a
// command that no link on the route handles is disabled.
//
// How a view or dialog adds a command:
//   1. Give it a table entry once (e.g. in the library's Register...() function):
//        ui::base::RegisterCommands({{kSpin, "Spin", "Turn the body continuously", "Spin", {}}});
//   2. Handle it in the view; a view is a route link through DocumentViewBase (a CommandTarget):
//        OnCommand(kSpin, [this] { Document().ToggleSpin(); },
//                  [this](ui::base::CommandUpdate& u) { u.SetCheck(Document().SpinActive != 0); });
//      Without an update handler the command is enabled while the view is active. A dialog that
//      is not a view calls ui::base::CommandLayer::Instance().Execute(id) or handles its own buttons.
//   3. Document commands (any window of the document issues them) go through
//        ui::base::AddDocumentCommand(id, [](CVarnoluxDoc& doc) { doc.OnSomething(); },
//                               [](CVarnoluxDoc& doc, ui::base::CommandUpdate& u) { u.Enable(...); });
//   4. A pop-up menu: ui::base::CommandLayer::Instance().Popup({kSpin, 0, kNextStyle}, globalPos, this);
//      0 is a separator. Its commands run through the same route as the menus.
//
// How a view registers with the document: derive from ui::base::DocumentViewBase (DocumentViewBase.h)
// beside the Qt widget class; its constructor calls CVarnoluxDoc::AddView and its destructor
// RemoveView, so the document's InvalidateXxxViews and log reloads reach the view. Make the view
// known to the frames with ui::base::RegisterViewFactory(DocumentViewKind::..., factory) (ViewFactory.h);
// the main frame's open-view commands and the child frame's panes create views through it.

#include "ui/base/CommandTarget.h"

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace ui::base {

class CommandLayer : public QObject {
    Q_OBJECT
public:
    // The route for the moment it is asked, first link first. Links may be null (skipped).
    using Route = std::function<std::vector<CommandTarget*>()>;

    // The program's one layer; made on first use (after QApplication).
    static CommandLayer& Instance();

    // The action of a command, made from its table entry on first use; ids without an entry get
    // a plain "Command <id>" text. Triggering it routes the command.
    QAction* Action(int id);
    void SetRoute(Route route);

    // Routes id; true when a link handled it.
    bool Execute(int id);
    // The state the route gives id now (disabled when no link handles it).
    CommandUpdate Query(int id) const;
    // Runs the update handlers of these actions (or of every action made so far).
    void Update(const std::vector<int>& ids);
    void UpdateAll();

    // A menu of these commands (0 = separator) whose states are updated each time it opens.
    QMenu* BuildMenu(const QString& title, const std::vector<int>& ids, QWidget* parent);
    // Shows a pop-up menu of these commands at a global position and runs the chosen one; returns
    // the id run, or 0 when the menu was closed without a choice.
    int Popup(const std::vector<int>& ids, const QPoint& globalPos, QWidget* parent);

    // Milliseconds between idle updates; 0 stops them.
    void SetIdleInterval(int milliseconds);

signals:
    // After a routed command has run (handled or not).
    void CommandRouted(int id, bool handled);

private:
    CommandLayer();
    void Apply(QAction* action, const CommandUpdate& update) const;

    Route route_;
    std::map<int, QAction*> actions_;
    QTimer idle_;
};

// Updates every action of the menu from the route; used as the menu's aboutToShow handler.
void UpdateMenu(QMenu* menu);

} // namespace ui::base
