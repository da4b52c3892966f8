#pragma once

#include <QDialog>

#include <functional>

class ClickLabel;
class Prompts;
class QLabel;
class QLineEdit;

// "Database Security": asks for the stored password of the database being opened. It
// lives between uses, so wrong entries add up until the user cancels.
class frmPassword : public QDialog {
    Q_OBJECT

  public:
    frmPassword(Prompts& prompts, QWidget* parent = nullptr);

    // Returns at once for no password (empty or the sentinel); otherwise waits for the user.
    bool ShowForm(const QString& iPassword);
    // An encrypted file: no password is stored, so each one typed is tried with `check`,
    // under the same rules of attempts and Cancel.
    bool ShowFormFor(std::function<bool(const QString&)> check);

    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    ClickLabel* lblSaveSetup = nullptr;   // "Open"
    ClickLabel* lblCancelSetup = nullptr; // " Cancel"

    QString GeneralPasswordMode = QStringLiteral("off");
    // The window caption before the open began; handed back when the user cancels.
    QString captionToRestore;
    // Closes the main window as its own close command does; true when it closed.
    std::function<bool()> closeMainWindow;
    // Gives the main window its caption back (the grid's pending title).
    std::function<void(const QString&)> restoreCaption;

    // At start-up, with a general password set: the same dialog asks for that password,
    // modeless, while the main window stays hidden.
    void showGeneralPasswordMode(const QString& generalPassword);
    // The general password was typed: show the main window.
    std::function<void()> generalPasswordAccepted;
    // Ends the program at once, without writing the settings.
    std::function<void()> endProgram;

    bool result() const { return result_; }
    int failedAttempts() const { return failedAttempts_; }
    // Prepares a use without showing the dialog (ShowForm does this first).
    void begin(const QString& iPassword);

    // The form's own command, named as the form names it; QDialog::open is another thing.
    void Open(); // NOLINT(bugprone-virtual-near-miss)
    void Cancel();
    // Escape: the same as closing the window.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    bool generalMode() const { return GeneralPasswordMode == QStringLiteral("ON"); }
    void openGeneral();
    void setDatabaseMode();
    void finish(bool accepted);

    Prompts& prompts_;
    QString stored_;
    std::function<bool(const QString&)> check_;
    bool result_ = false;
    int failedAttempts_ = 0;
    bool finishing_ = false;
};
