#pragma once

#include <QObject>
#include <QString>

#include <array>

class CommandHost;
struct MainMenuActions;

// The Help menu: each entry opens one page of the maker in the desktop's browser.
class HelpLinks : public QObject {
    Q_OBJECT

  public:
    struct Link {
        const char* name; // the menu entry
        const char* caption;
        const char* address;
    };
    // The maker's pages. A packager who knows the real addresses changes this table only.
    static const std::array<Link, 10> links;

    // Connects the Help menu's entries of `menu`; the pages open through the host's desktop.
    HelpLinks(CommandHost& host, const MainMenuActions& menu, QObject* parent);

    // Opens the page of a Help entry; a browser that does not start is ignored.
    void open(const QString& name) const;

  private:
    CommandHost& host_;
};
