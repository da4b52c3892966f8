#pragma once

#include "platform/prompts.h"

class QWidget;

// Real dialogs, modal over the given parent.
class QtPrompts : public Prompts {
  public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer message(const Message& m) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& defaultText) override;
    std::optional<QString> password(const QString& prompt, const QString& title) override;
    std::optional<QString> choose(const QString& prompt, const QString& title, const QStringList& items) override;
    std::optional<FileResult> openFile(const FileRequest& request) override;
    std::optional<FileResult> saveFile(const FileRequest& request) override;

    // The width a window needs for the window manager to show its whole title.
    static int titleWidth(const QWidget& window);
    // Widens a window laid out on a grid (a message box, a small dialog) to its title's width.
    static void fitTitle(QWidget& window);

  private:
    QWidget* parent_;
};
