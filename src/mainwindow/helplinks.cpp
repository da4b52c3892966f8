/*
 * Ties each Help menu entry to a web page. The constructor looks up every row of the link table in
 * the built menu by its name and connects that entry's trigger to open. open then finds the same
 * name in the table again and hands the row's address to the host's desktop.
 */
#include "mainwindow/helplinks.h"

#include "mainwindow/commandhost.h"
#include "mainwindow/mainmenu.h"
#include "platform/desktop.h"

#include <QAction>

const std::array<HelpLinks::Link, 10> HelpLinks::links = {{
    {"about", "About", "https://www.kavrin.example/qel-desktop/about"},
    {"forum", "Forum", "https://www.kavrin.example/qel-desktop/forum"},
    {"awards", "Awards", "https://www.kavrin.example/awards"},
    {"download", "Download", "https://www.kavrin.example/qel-desktop/download"},
    {"supportcenter", "Support Center", "https://www.kavrin.example/support"},
    {"customize", "Customize", "https://www.kavrin.example/customize"},
    {"otherproducts", "Other Products", "https://www.kavrin.example/products"},
    {"aboutkavrin", "About Kavrin", "https://www.kavrin.example/about"},
    {"news", "News", "https://www.kavrin.example/news"},
    {"kavrinhome", "Kavrin Home", "https://www.kavrin.example/"},
}};

HelpLinks::HelpLinks(CommandHost& host, const MainMenuActions& menu, QObject* parent) : QObject(parent), host_(host)
{
    for (const Link& link : links) {
        const QString name = QString::fromLatin1(link.name);
        // The lambda captures name by value, so each connection keeps its own entry's name after
        // the loop moves on; menuEntry throws if the menu lacks that name.
        connect(menuEntry(menu, name), &QAction::triggered, this, [this, name] { open(name); });
    }
}

void HelpLinks::open(const QString& name) const
{
    // A linear search of the table; a name that is not in it opens nothing.
    for (const Link& link : links) {
        if (name == QLatin1String(link.name)) {
            host_.desktop().openWebAddress(QString::fromLatin1(link.address)); // a failure is ignored
            return;
        }
    }
}
