#pragma once

#include <QDialog>

#include <functional>

class ClickLabel;
class Prompts;
class QCheckBox;
class QLabel;
class QLineEdit;

// "Database Security " (with its trailing space): the password for a table saved under a
// new name. With the database password preference off it hands out the sentinel at once.
class frmSetPassword : public QDialog {
    Q_OBJECT

  public:
    frmSetPassword(Prompts& prompts, bool passwordEnabled, QWidget* parent = nullptr);

    bool ShowForm();

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    ClickLabel* lblSaveSetup = nullptr;   // "Save"
    ClickLabel* lblCancelSetup = nullptr; // " Cancel"
    QCheckBox* chkEncrypt = nullptr;      // "Encrypt the file with this password"
    QLabel* lblEncryptNote = nullptr;
    QString password;
    // How the box starts: ticked for a table that gets its first password or was encrypted.
    bool encryptByDefault = true;
    // The file is to be encrypted with `password` (never with the no-password sentinel).
    bool encrypt = false;

    // The main window's caption, for the message after a cancel.
    std::function<QString()> mainCaption;
    // Marks the table as changed (lblChangeStatus becomes "1").
    std::function<void()> markChanged;

    bool result() const { return result_; }
    // Prepares a use without showing the dialog; false when it finishes at once.
    bool begin();

    void Save();
    void Cancel();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    // The line under the box says what the box means, ticked or not.
    void showEncryptNote();

    Prompts& prompts_;
    bool passwordEnabled_;
    bool result_ = false;
};
