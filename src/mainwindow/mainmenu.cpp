#include "mainwindow/mainmenu.h"

#include "formats/tableformats.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

struct Entry {
    const char* name; // empty: a separator
    const char* caption;
    const char* shortcut;
};

class MenuBuilder {
  public:
    explicit MenuBuilder(QHash<QString, QAction*>& actions) : actions_(actions) {}

    QMenu* menu(QWidget* parentMenu, const QString& name, const QString& caption)
    {
        auto* m = new QMenu(caption, parentMenu);
        m->setObjectName(name);
        actions_.insert(name, m->menuAction());
        m->menuAction()->setObjectName(name);
        return m;
    }

    void add(QMenu* m, std::initializer_list<Entry> entries)
    {
        for (const Entry& e : entries) {
            if (*e.name == '\0') {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromUtf8(e.caption));
            a->setObjectName(QString::fromUtf8(e.name));
            if (*e.shortcut != '\0')
                a->setShortcut(QKeySequence(QString::fromUtf8(e.shortcut)));
            actions_.insert(a->objectName(), a);
        }
    }

    // One entry for each format the registry gives an export entry, in its order.
    void addExports(QMenu* m)
    {
        const auto text = [](std::string_view v) {
            return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
        };
        for (const formats::TableFormat* format : formats::all()) {
            if (format->exportAction.empty())
                continue;
            QAction* a = m->addAction(text(format->exportMenuText));
            a->setObjectName(text(format->exportAction));
            actions_.insert(a->objectName(), a);
        }
    }

    // A submenu of five numbered entries, e.g. editbutton1 .. editbutton5.
    void addNumbered(QMenu* parent, const QString& name, const QString& caption, const QString& entryName,
                     const QString& entryCaption)
    {
        QMenu* sub = menu(parent, name, caption);
        for (int i = 1; i <= 5; ++i) {
            QAction* a = sub->addAction(entryCaption.arg(i));
            a->setObjectName(entryName.arg(i));
            actions_.insert(a->objectName(), a);
        }
        parent->addMenu(sub);
    }

  private:
    QHash<QString, QAction*>& actions_;
};

void buildFileMenu(MenuBuilder& b, QMenuBar* bar, QHash<QString, QAction*>& actions)
{
    QMenu* m = b.menu(bar, "file", "  File");
    b.add(m, {{"new", "New", ""},
              {"open", "Open", ""},
              {"opentable", "Open CSV, Excel or SQLite", ""},
              {"close", "Close", ""},
              {"", "", ""},
              {"save", "Save", "Ctrl+S"},
              {"saveas", "Save As", ""},
              {"", "", ""},
              {"clearhistory", "Clear History", ""}});
    for (int i = 1; i <= 10; ++i) {
        QAction* a = m->addAction(QString());
        a->setObjectName(QString("file%1").arg(i));
        a->setVisible(false);
        actions.insert(a->objectName(), a);
    }
    bar->addMenu(m);
}

void buildEditMenus(MenuBuilder& b, QMenuBar* bar)
{
    QMenu* edit = b.menu(bar, "edit", "Edit");
    b.add(edit, {{"columnname", "Column Name", "Ctrl+N"},
                 {"", "", ""},
                 {"undo", "Undo", "Ctrl+Z"},
                 {"redo", "Redo", "Ctrl+Y"},
                 {"Copy", "Copy Formated Text", "Ctrl+C"},
                 {"paste", "Paste Formated Text", "Ctrl+V"},
                 {"", "", ""},
                 {"sortatoz", "Sort A to Z", "Alt+Shift+A"},
                 {"sortztoa", "Sort Z to A", "Alt+Shift+Z"}});
    b.addNumbered(edit, "editcustombuttons", "Custom Buttons", "editbutton%1", "Edit Button %1");
    bar->addMenu(edit);

    QMenu* add = b.menu(bar, "add", "Add");
    b.add(add, {{"AddRow", "Add Record", "Ctrl+A"}, {"AddColumn", "Add Column", ""}});
    b.addNumbered(add, "addcustombuttons", "Custom Buttons", "button%1", "Add Button %1");
    bar->addMenu(add);

    QMenu* del = b.menu(bar, "deletemenu", "Delete");
    b.add(del,
          {{"deleterow", "Record", "Ctrl+D"}, {"deletecolumn", "Column", ""}, {"deleteselection", "Selection", ""}});
    b.addNumbered(del, "deletecustombuttons", "Custom Buttons", "DeleteButton%1", "Delete Button %1");
    bar->addMenu(del);

    QMenu* ins = b.menu(bar, "Insert", "Insert");
    b.add(ins, {{"InserRow", "Record", ""}, {"insertcolumn", "Column", ""}});
    bar->addMenu(ins);
}

void buildOtherMenus(MenuBuilder& b, QMenuBar* bar, QHash<QString, QAction*>& actions)
{
    QMenu* view = b.menu(bar, "view", "View");
    b.add(view, {{"toolbar", "Tool Bar", ""}, {"textbar", "Text Bar", ""}});
    for (const char* name : {"toolbar", "textbar"}) {
        actions[name]->setCheckable(true);
        actions[name]->setChecked(true);
    }
    bar->addMenu(view);

    QMenu* data = b.menu(bar, "data", "Data");
    QMenu* import = b.menu(data, "import", "Import External Data");
    b.add(import, {{"importfromexcel", "From Excel Spreadsheet", ""}});
    data->addMenu(import);
    QMenu* exportMenu = b.menu(data, "export", "Export Data");
    b.add(exportMenu, {{"exporttoexcel", "To Excel Spreadsheet", ""}});
    b.addExports(exportMenu);
    data->addMenu(exportMenu);
    bar->addMenu(data);

    QMenu* security = b.menu(bar, "security", "Security");
    b.add(security, {{"password", "Database Password is Enabled", ""},
                     {"generalpassword", "Edit General Password", ""},
                     {"LockCustomButtons", "Lock Customizations", ""}});
    actions["password"]->setCheckable(true);
    actions["password"]->setChecked(true);
    actions["LockCustomButtons"]->setCheckable(true);
    bar->addMenu(security);

    QMenu* help = b.menu(bar, "help", "Help");
    b.add(help, {{"about", "About", ""},
                 {"forum", "Forum", ""},
                 {"awards", "Awards", ""},
                 {"download", "Download", ""},
                 {"supportcenter", "Support Center", ""},
                 {"customize", "Customize", ""},
                 {"otherproducts", "Other Products", ""},
                 {"aboutkavrin", "About Kavrin", ""},
                 {"news", "News", ""},
                 {"kavrinhome", "Kavrin Home", ""}});
    bar->addMenu(help);
}

} // namespace

QHash<QString, QAction*> buildMainMenu(QMenuBar* bar)
{
    QHash<QString, QAction*> actions;
    MenuBuilder builder(actions);
    buildFileMenu(builder, bar, actions);
    buildEditMenus(builder, bar);
    buildOtherMenus(builder, bar, actions);
    return actions;
}
