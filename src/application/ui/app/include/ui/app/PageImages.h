#pragma once
// The images that the log and report pages show, kept in the program and written into the start-up
// folder, where the pages look for them.

#include <QString>
#include <QStringList>

namespace ui::app {

// Writes every page image that folder lacks; an image already there is kept. Returns the images that
// could not be written, each with the reason.
QStringList InstallPageImages(const QString& folder);

} // namespace ui::app
