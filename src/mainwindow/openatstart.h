#pragma once

#include <QString>

#include <functional>

class frmItems;
class QWidget;

// Runs `step` once the window is on screen with nothing asked over it: a start-up prompt may
// hide the window, or stand modal in front of it, before or after it first shows.
void whenWindowFree(QWidget& window, std::function<void()> step);

// `qel-desktop FILE`: the file is opened once the main window first shows, so whatever the
// start-up asks first (the general password) comes first, and a start that ends before the
// window shows opens nothing.
void openWhenShown(frmItems& window, const QString& path);
