#pragma once

#include "mainwindow/frmcustomize.h"

#include <QObject>
#include <QPointer>

class frmItems;
class Prompts;
class SettingsStore;

// The five custom buttons of the tool bar and their menus: Add, Delete and Edit Button N,
// the customization lock, and the buttons' looks from their files.
class CustomButtonCommands : public QObject {
    Q_OBJECT

  public:
    CustomButtonCommands(frmItems& window, Prompts& prompts, SettingsStore& settings);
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

    frmItems& w_;
    Prompts& prompts_;
    SettingsStore& settings_;
    QPointer<frmCustomize> frmCustomize_;
};
