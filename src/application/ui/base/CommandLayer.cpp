#include "ui/base/CommandLayer.h"

#include "ui/base/CommandTable.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

namespace ui::base {

namespace {
constexpr int kDefaultIdleMilliseconds = 250;
constexpr const char* kIdProperty = "varnoluxCommandId";
} // namespace

CommandLayer& CommandLayer::Instance() {
    static CommandLayer* layer = new CommandLayer; // lives as long as the process; owned by qApp
    return *layer;
}

CommandLayer::CommandLayer() : QObject(QCoreApplication::instance()) {
    connect(&idle_, &QTimer::timeout, this, [this] { UpdateAll(); });
    idle_.start(kDefaultIdleMilliseconds);
}

QAction* CommandLayer::Action(int id) {
    const auto it = actions_.find(id);
    if (it != actions_.end())
        return it->second;
    auto* action = new QAction(this);
    action->setProperty(kIdProperty, id);
    if (const auto info = FindCommand(id)) {
        // The shortcut named after the tab is the key that gives the command.
        const qsizetype tab = info->menuText.indexOf(QLatin1Char('\t'));
        action->setText(info->menuText.left(tab));
        if (tab >= 0)
            action->setShortcut(QKeySequence(info->menuText.mid(tab + 1)));
        action->setStatusTip(info->statusText);
        action->setToolTip(info->toolTip.isEmpty() ? QString() : info->toolTip);
        if (!info->icon.isEmpty())
            action->setIcon(QIcon(info->icon));
    } else {
        action->setText(QStringLiteral("Command %1").arg(id));
    }
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    actions_[id] = action;
    return action;
}

void CommandLayer::SetRoute(Route route) {
    route_ = std::move(route);
    UpdateAll();
}

bool CommandLayer::Execute(int id) {
    bool handled = false;
    if (route_) {
        for (CommandTarget* target : route_()) {
            if (target && target->HandlesCommand(id)) {
                target->ExecuteCommand(id);
                handled = true;
                break;
            }
        }
    }
    emit CommandRouted(id, handled);
    // A command may change what other commands show; refresh at once rather than at the next tick.
    UpdateAll();
    return handled;
}

CommandUpdate CommandLayer::Query(int id) const {
    CommandUpdate update(id);
    if (route_)
        for (CommandTarget* target : route_())
            if (target && target->UpdateCommand(update))
                break;
    return update;
}

void CommandLayer::Apply(QAction* action, const CommandUpdate& update) const {
    action->setEnabled(update.Enabled());
    if (update.Checked() || action->isCheckable()) {
        action->setCheckable(true);
        action->setChecked(update.Checked());
    }
    if (update.Text())
        action->setText(*update.Text());
    action->setVisible(update.Visible());
}

void CommandLayer::Update(const std::vector<int>& ids) {
    for (int id : ids)
        Apply(Action(id), Query(id));
}

void CommandLayer::UpdateAll() {
    for (const auto& [id, action] : actions_)
        Apply(action, Query(id));
}

QMenu* CommandLayer::BuildMenu(const QString& title, const std::vector<int>& ids, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    for (int id : ids) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(Action(id));
    }
    connect(menu, &QMenu::aboutToShow, menu, [menu] { UpdateMenu(menu); });
    return menu;
}

int CommandLayer::Popup(const std::vector<int>& ids, const QPoint& globalPos, QWidget* parent) {
    QMenu* menu = BuildMenu(QString(), ids, parent);
    QAction* chosen = menu->exec(globalPos);
    menu->deleteLater();
    return chosen ? chosen->property(kIdProperty).toInt() : 0;
}

void CommandLayer::SetIdleInterval(int milliseconds) {
    if (milliseconds <= 0)
        idle_.stop();
    else
        idle_.start(milliseconds);
}

void UpdateMenu(QMenu* menu) {
    std::vector<int> ids;
    for (QAction* action : menu->actions()) {
        const QVariant id = action->property(kIdProperty);
        if (id.isValid())
            ids.push_back(id.toInt());
    }
    CommandLayer::Instance().Update(ids);
}

} // namespace ui::base
