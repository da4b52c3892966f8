#pragma once

#include <QHash>
#include <QString>

class QAction;
class QMenuBar;

// Builds the main window's menu tree into `bar`. Every entry's QAction carries the
// entry's name as its objectName; the returned map finds entries and submenus by name.
QHash<QString, QAction*> buildMainMenu(QMenuBar* bar);
