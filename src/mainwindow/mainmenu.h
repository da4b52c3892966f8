#pragma once

#include <QHash>
#include <QString>

#include <array>
#include <vector>

namespace formats {
struct TableFormat;
}

class QAction;
class QMenuBar;

// The main window's menu entries and submenus (a submenu by its menu action). The code uses
// the named members; a name typed wrong does not compile.
struct MainMenuActions {
    QAction *fileMenu = nullptr, *newTable = nullptr, *open = nullptr, *openTable = nullptr, *close = nullptr,
            *save = nullptr, *saveAs = nullptr, *clearHistory = nullptr;
    std::array<QAction*, 10> recentFiles{}; // file1 .. file10

    QAction *editMenu = nullptr, *columnName = nullptr, *undo = nullptr, *redo = nullptr, *copyFormatted = nullptr,
            *pasteFormatted = nullptr, *sortAToZ = nullptr, *sortZToA = nullptr, *editButtonsMenu = nullptr;
    std::array<QAction*, 5> editButtons{}; // editbutton1 .. editbutton5

    QAction *addMenu = nullptr, *addRecord = nullptr, *addColumn = nullptr, *addButtonsMenu = nullptr;
    std::array<QAction*, 5> addButtons{}; // button1 .. button5

    QAction *deleteMenu = nullptr, *deleteRecord = nullptr, *deleteColumn = nullptr, *deleteSelection = nullptr,
            *deleteButtonsMenu = nullptr;
    std::array<QAction*, 5> deleteButtons{}; // DeleteButton1 .. DeleteButton5

    QAction *insertMenu = nullptr, *insertRecord = nullptr, *insertColumn = nullptr;
    QAction *viewMenu = nullptr, *toolBar = nullptr, *textBar = nullptr;
    QAction *dataMenu = nullptr, *importMenu = nullptr, *importFromExcel = nullptr, *exportMenu = nullptr,
            *exportToExcel = nullptr;
    // Export Data's entries for the formats the registry exports (To CSV File, ...), in its order.
    struct FormatExport {
        const formats::TableFormat* format = nullptr;
        QAction* entry = nullptr;
    };
    std::vector<FormatExport> formatExports;
    QAction *securityMenu = nullptr, *password = nullptr, *generalPassword = nullptr, *lockCustomButtons = nullptr;
    QAction* helpMenu = nullptr; // its entries are found by the names of HelpLinks::links

    // Every entry and submenu by its name (its objectName).
    QHash<QString, QAction*> byName;
};

// Builds the main window's menu tree into `bar`. Every entry's QAction carries the entry's
// name as its objectName.
MainMenuActions buildMainMenu(QMenuBar* bar);

// The entry or submenu called `name`; a name the menu does not have throws std::out_of_range,
// so that a misspelt name cannot pass for a missing entry.
QAction* menuEntry(const MainMenuActions& menu, const QString& name);
