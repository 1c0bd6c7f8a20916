#pragma once

#include <QString>

class QWidget;

// What the program says about itself when the agent or an administrator asks: its name
// and version, how it was built, and the libraries it runs on with their licences (the
// LGPL asks that a user can tell which Qt and connector a program uses).
namespace about {

QString text();
// The About box, over the given window.
void show(QWidget* parent);

} // namespace about
