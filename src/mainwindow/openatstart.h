#pragma once

#include <QString>

class frmItems;

// `qel-desktop FILE`: the file is opened once the main window first shows, so whatever the
// start-up asks first (the general password) comes first, and a start that ends before the
// window shows opens nothing.
void openWhenShown(frmItems& window, const QString& path);
