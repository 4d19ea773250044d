#pragma once
// The table of commands: for each id its menu text, status-bar text, tooltip and toolbar icon.
// The program's own commands are in the table from the start; views and dialogs add theirs with
// RegisterCommands before their actions are first used.

#include <QString>

#include <initializer_list>
#include <optional>

namespace ui::base {

struct CommandInfo {
    int id = 0;
    QString menuText;   // with '&' for the mnemonic and "\t..." for a shortcut text
    QString statusText; // shown in pane 0 while the item is under the pointer
    QString toolTip;    // toolbar tooltip; empty for none
    QString icon;       // resource path of the toolbar icon (":/icons/....svg"); empty for none
};

// Adds or replaces entries; an entry with an id already known replaces the old one.
void RegisterCommands(std::initializer_list<CommandInfo> commands);
std::optional<CommandInfo> FindCommand(int id);

} // namespace ui::base
