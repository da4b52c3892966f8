/*
 * Builds the main window's menu bar and records every QAction it creates in one MainMenuActions:
 * in a named member where the entry has one, and always in byName under its objectName.
 * buildMainMenu runs the File, edit-group and other-menu builders in that order, and each fills
 * submenus through a MenuBuilder that writes into the same struct. Entries come from fixed Entry
 * lists, from the format registry for exports, and from HelpLinks::links for Help, so menuEntry
 * can later find any of them by name and throw on a name that was never added.
 */
#include "mainwindow/mainmenu.h"

#include "formats/tableformats.h"
#include "mainwindow/helplinks.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <stdexcept>

namespace {

struct Entry {
    QAction** slot;   // where the code finds it; null: found by name only
    const char* name; // empty: a separator
    const char* caption;
    const char* shortcut;
};

// add recognises a separator by its empty name alone, so its null slot and other empty strings are
// never read.
const Entry separator{nullptr, "", "", ""};

class MenuBuilder {
  public:
    explicit MenuBuilder(MainMenuActions& actions) : actions_(actions) {}

    // Creates the submenu with parentMenu as its Qt parent and names both the menu and its menu
    // action, so byName reaches the submenu through that action; it is not attached here, and the
    // caller adds it to its parent once it is filled.
    QMenu* menu(QWidget* parentMenu, QAction** slot, const QString& name, const QString& caption)
    {
        auto* m = new QMenu(caption, parentMenu);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        note(slot, m->menuAction());
        return m;
    }

    // Appends one action, sets a shortcut only when the string is non-empty, and records the
    // action through note.
    QAction* addEntry(QMenu* m, const Entry& e)
    {
        QAction* a = m->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QString::fromUtf8(e.name));
        if (*e.shortcut != '\0')
            a->setShortcut(QKeySequence(QString::fromUtf8(e.shortcut)));
        note(e.slot, a);
        return a;
    }

    void add(QMenu* m, std::initializer_list<Entry> entries)
    {
        for (const Entry& e : entries) {
            // Only an empty name makes a separator, so an entry with an empty name can never
            // become an action.
            if (*e.name == '\0')
                m->addSeparator();
            else
                addEntry(m, e);
        }
    }

    // One entry for each format the registry gives an export entry, in its order.
    void addExports(QMenu* m, std::vector<MainMenuActions::FormatExport>& entries)
    {
        const auto text = [](std::string_view v) {
            return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
        };
        // Entries follow the order of formats::all(), and formats without an exportAction are
        // skipped; each action is paired with its format so a triggered entry can be mapped back
        // to the format it exports.
        for (const formats::TableFormat* format : formats::all()) {
            if (format->exportAction.empty())
                continue;
            QAction* a = m->addAction(text(format->exportMenuText));
            a->setObjectName(text(format->exportAction));
            actions_.byName.insert(a->objectName(), a);
            entries.push_back({format, a});
        }
    }

    // A submenu of five numbered entries, e.g. editbutton1 .. editbutton5.
    void addNumbered(QMenu* parent, QAction** slot, const QString& name, const QString& caption,
                     std::array<QAction*, 5>& entries, const QString& entryName, const QString& entryCaption)
    {
        QMenu* sub = menu(parent, slot, name, caption);
        // i runs from 1 to 5 for the names and captions, while entries is indexed from 0, so
        // editbutton1 lands in entries[0].
        for (int i = 1; i <= 5; ++i) {
            QAction* a = sub->addAction(entryCaption.arg(i));
            a->setObjectName(entryName.arg(i));
            note(&entries[i - 1], a);
        }
        parent->addMenu(sub);
    }

    void note(QAction** slot, QAction* a)
    {
        // A null slot leaves the action reachable by name only; QHash::insert replaces an earlier
        // action stored under the same name, so of two actions sharing a name only the last is
        // found.
        if (slot != nullptr)
            *slot = a;
        actions_.byName.insert(a->objectName(), a);
    }

  private:
    MainMenuActions& actions_;
};

void buildFileMenu(MenuBuilder& b, QMenuBar* bar, MainMenuActions& a)
{
    QMenu* m = b.menu(bar, &a.fileMenu, "file", "  File");
    b.add(m, {{&a.newTable, "new", "New", ""},
              {&a.open, "open", "Open", ""},
              {&a.openTable, "opentable", "Open CSV, Excel or SQLite", ""},
              {&a.close, "close", "Close", ""},
              separator,
              {&a.save, "save", "Save", "Ctrl+S"},
              {&a.saveAs, "saveas", "Save As", ""},
              separator,
              {&a.clearHistory, "clearhistory", "Clear History", ""}});
    // The ten recent-file placeholders start hidden and without captions, so none of them shows
    // until it is given text and made visible.
    for (int i = 1; i <= 10; ++i) {
        QAction* entry = m->addAction(QString());
        entry->setObjectName(QString("file%1").arg(i));
        entry->setVisible(false);
        b.note(&a.recentFiles[i - 1], entry);
    }
    bar->addMenu(m);
}

void buildEditMenus(MenuBuilder& b, QMenuBar* bar, MainMenuActions& a)
{
    QMenu* edit = b.menu(bar, &a.editMenu, "edit", "Edit");
    b.add(edit, {{&a.columnName, "columnname", "Column Name", "Ctrl+N"},
                 separator,
                 {&a.undo, "undo", "Undo", "Ctrl+Z"},
                 {&a.redo, "redo", "Redo", "Ctrl+Y"},
                 {&a.copyFormatted, "Copy", "Copy Formated Text", "Ctrl+C"},
                 {&a.pasteFormatted, "paste", "Paste Formated Text", "Ctrl+V"},
                 separator,
                 {&a.sortAToZ, "sortatoz", "Sort A to Z", "Alt+Shift+A"},
                 {&a.sortZToA, "sortztoa", "Sort Z to A", "Alt+Shift+Z"}});
    // The Custom Buttons submenu's action goes into editButtonsMenu and its five entries into
    // editButtons.
    b.addNumbered(edit, &a.editButtonsMenu, "editcustombuttons", "Custom Buttons", a.editButtons, "editbutton%1",
                  "Edit Button %1");
    bar->addMenu(edit);

    QMenu* add = b.menu(bar, &a.addMenu, "add", "Add");
    b.add(add, {{&a.addRecord, "AddRow", "Add Record", "Ctrl+A"}, {&a.addColumn, "AddColumn", "Add Column", ""}});
    b.addNumbered(add, &a.addButtonsMenu, "addcustombuttons", "Custom Buttons", a.addButtons, "button%1",
                  "Add Button %1");
    bar->addMenu(add);

    QMenu* del = b.menu(bar, &a.deleteMenu, "deletemenu", "Delete");
    b.add(del, {{&a.deleteRecord, "deleterow", "Record", "Ctrl+D"},
                {&a.deleteColumn, "deletecolumn", "Column", ""},
                {&a.deleteSelection, "deleteselection", "Selection", ""}});
    b.addNumbered(del, &a.deleteButtonsMenu, "deletecustombuttons", "Custom Buttons", a.deleteButtons, "DeleteButton%1",
                  "Delete Button %1");
    bar->addMenu(del);

    QMenu* ins = b.menu(bar, &a.insertMenu, "Insert", "Insert");
    b.add(ins, {{&a.insertRecord, "InserRow", "Record", ""}, {&a.insertColumn, "insertcolumn", "Column", ""}});
    bar->addMenu(ins);
}

void buildOtherMenus(MenuBuilder& b, QMenuBar* bar, MainMenuActions& a)
{
    QMenu* view = b.menu(bar, &a.viewMenu, "view", "View");
    b.add(view, {{&a.toolBar, "toolbar", "Tool Bar", ""}, {&a.textBar, "textbar", "Text Bar", ""}});
    // Both View entries start checkable and checked.
    for (QAction* shown : {a.toolBar, a.textBar}) {
        shown->setCheckable(true);
        shown->setChecked(true);
    }
    bar->addMenu(view);

    QMenu* data = b.menu(bar, &a.dataMenu, "data", "Data");
    // Import and Export are parented to the Data menu, filled, and then added to it before Data
    // itself goes onto the bar.
    QMenu* import = b.menu(data, &a.importMenu, "import", "Import External Data");
    b.add(import, {{&a.importFromExcel, "importfromexcel", "From Excel Spreadsheet", ""}});
    data->addMenu(import);
    QMenu* exportMenu = b.menu(data, &a.exportMenu, "export", "Export Data");
    b.add(exportMenu, {{&a.exportToExcel, "exporttoexcel", "To Excel Spreadsheet", ""}});
    // The format exports come after the fixed To Excel entry in the same submenu.
    b.addExports(exportMenu, a.formatExports);
    data->addMenu(exportMenu);
    bar->addMenu(data);

    QMenu* security = b.menu(bar, &a.securityMenu, "security", "Security");
    b.add(security, {{&a.password, "password", "Database Password is Enabled", ""},
                     {&a.generalPassword, "generalpassword", "Edit General Password", ""},
                     {&a.lockCustomButtons, "LockCustomButtons", "Lock Customizations", ""}});
    // Database Password starts checked, while Lock Customizations is checkable but starts
    // unchecked.
    a.password->setCheckable(true);
    a.password->setChecked(true);
    a.lockCustomButtons->setCheckable(true);
    bar->addMenu(security);

    QMenu* help = b.menu(bar, &a.helpMenu, "help", "Help");
    // Help entries take their names and captions from HelpLinks::links and have no slot, so they
    // are reached only through byName, which is how HelpLinks connects them.
    for (const HelpLinks::Link& link : HelpLinks::links)
        b.addEntry(help, Entry{nullptr, link.name, link.caption, ""});
    bar->addMenu(help);
}

} // namespace

MainMenuActions buildMainMenu(QMenuBar* bar)
{
    // The builder holds a reference to actions, and all three builders fill that same struct; the
    // returned pointers refer to actions owned by their menus.
    MainMenuActions actions;
    MenuBuilder builder(actions);
    buildFileMenu(builder, bar, actions);
    buildEditMenus(builder, bar, actions);
    buildOtherMenus(builder, bar, actions);
    return actions;
}

QAction* menuEntry(const MainMenuActions& menu, const QString& name)
{
    // QHash::value yields a null pointer for an absent name, and that null is turned into an
    // exception naming the missing entry.
    QAction* entry = menu.byName.value(name);
    if (entry == nullptr)
        throw std::out_of_range("the main menu has no entry named \"" + name.toStdString() + "\"");
    return entry;
}
