#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every message box, question, input box and file dialog the program shows goes
// through this seam, so tests can read the exact texts and answer from a script.
class Prompts {
  public:
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
    enum class Icon { None, Critical, Question, Exclamation, Information };
    enum class Answer { Ok, Cancel, Yes, No, Retry };

    struct Message {
        QString text;
        QString title; // empty: the program's title
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        int defaultButton = 1; // 1-based, left to right
    };

    struct FileRequest {
        QString title;
        QString folder;
        QString fileName;
        QString filter; // Qt form: "Database (*.QEL);;All files (*)"
        bool showReadOnlyBox = false;
        bool allowMultiple = false;
    };

    struct FileResult {
        QStringList files;
        bool readOnly = false;
        int filterIndex = 0;
    };

    virtual ~Prompts() = default;

    virtual Answer message(const Message& m) = 0;
    // An input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // An input box for a password: what is typed shows as a mark per character; nullopt when cancelled.
    virtual std::optional<QString> password(const QString& prompt, const QString& title) = 0;
    // A list to pick one of `items` from; nullopt when cancelled.
    virtual std::optional<QString> choose(const QString& prompt, const QString& title, const QStringList& items) = 0;
    // nullopt when cancelled.
    virtual std::optional<FileResult> openFile(const FileRequest& request) = 0;
    virtual std::optional<FileResult> saveFile(const FileRequest& request) = 0;

    static QString programTitle() { return QStringLiteral("QeL Desktop"); }
    // The program's file name, which a few message titles begin with.
    static QString programFileName() { return QStringLiteral("qel-desktop"); }

    // Shorthand for a plain OK message.
    Answer say(const QString& text, Icon icon = Icon::None, const QString& title = {})
    {
        return message(Message{text, title, Buttons::Ok, icon, 1});
    }
};
