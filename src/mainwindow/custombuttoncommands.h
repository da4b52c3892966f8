#pragma once

#include "mainwindow/frmcustomize.h"

#include <QObject>
#include <QPointer>

#include <array>

class CommandHost;
class ListHost;
class Prompts;
class QToolButton;
class SettingsStore;

// The five custom buttons of the tool bar and their menus: Add, Delete and Edit Button N,
// the customization lock, and the buttons' looks from their files.
class CustomButtonCommands : public QObject {
    Q_OBJECT

  public:
    // The tool bar's cmdCustomButton1 .. 5.
    using Buttons = std::array<QToolButton*, 5>;
    // The design window's grid is given `gridHost`, the main grid's host.
    CustomButtonCommands(CommandHost& window, ListHost& gridHost, Buttons buttons, Prompts& prompts,
                         SettingsStore& settings);
    ~CustomButtonCommands() override;

    frmCustomize* designWindow() const { return frmCustomize_; }
    bool isCustomizeVisible() const;

    // Applies the five button files to the tool-bar buttons.
    void LoadCustomButtons();
    // After the settings file was read: the buttons and the three submenus as stored.
    void applySettings();

    void showButton(int number, bool shown); // Add Button N / Delete Button N
    void editButton(int number);             // Edit Button N
    void runButton(int number);              // cmdCustomButton N
    void lockCustomizations();               // LockCustomButtons

  protected:
    // The main grid records no edits of its own while the design window is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showSubmenus(bool shown);

    CommandHost& w_;
    Buttons buttons_;
    Prompts& prompts_;
    SettingsStore& settings_;
    QPointer<frmCustomize> frmCustomize_;
};
