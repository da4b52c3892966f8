#pragma once

#include "platform/prompts.h"

#include <deque>
#include <vector>

// Test double of the prompts seam: records what the program asked and answers
// from queues. A prompt with no scripted answer takes its default button (or a
// cancel) and is counted in `unanswered`, so a test can insist that none came.
class ScriptedPrompts : public Prompts {
  public:
    struct Asked {
        enum class Kind { Message, Input, OpenFile, SaveFile, Choice } kind;
        Message message;     // Kind::Message; for Input: text = prompt, title = title
        QString defaultText; // Kind::Input
        FileRequest file;    // Kind::OpenFile / SaveFile
        bool masked = false; // Kind::Input: a password box, which shows marks for what is typed
        QStringList items;   // Kind::Choice: the list offered
    };

    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<std::optional<FileResult>> files;
    std::vector<Asked> asked;
    int unanswered = 0;

    Answer message(const Message& m) override
    {
        Message shown = m;
        if (shown.title.isEmpty())
            shown.title = programTitle();
        asked.push_back({Asked::Kind::Message, shown, {}, {}, false, {}});
        if (answers.empty()) {
            ++unanswered;
            return defaultAnswer(m);
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    std::optional<QString> input(const QString& prompt, const QString& title, const QString& defaultText) override
    {
        asked.push_back({Asked::Kind::Input,
                         Message{prompt, title.isEmpty() ? programTitle() : title},
                         defaultText,
                         {},
                         false,
                         {}});
        return next(inputs);
    }

    // Answered from `inputs`, as an input box is.
    std::optional<QString> password(const QString& prompt, const QString& title) override
    {
        asked.push_back(
            {Asked::Kind::Input, Message{prompt, title.isEmpty() ? programTitle() : title}, {}, {}, true, {}});
        return next(inputs);
    }

    // Answered from `inputs`, as an input box is.
    std::optional<QString> choose(const QString& prompt, const QString& title, const QStringList& items) override
    {
        asked.push_back(
            {Asked::Kind::Choice, Message{prompt, title.isEmpty() ? programTitle() : title}, {}, {}, false, items});
        return next(inputs);
    }

    std::optional<FileResult> openFile(const FileRequest& request) override
    {
        asked.push_back({Asked::Kind::OpenFile, {}, {}, request, false, {}});
        return next(files);
    }

    std::optional<FileResult> saveFile(const FileRequest& request) override
    {
        asked.push_back({Asked::Kind::SaveFile, {}, {}, request, false, {}});
        return next(files);
    }

    // The texts of the message boxes shown, in order.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const Asked& a : asked) {
            if (a.kind == Asked::Kind::Message)
                out << a.message.text;
        }
        return out;
    }

    const Message* lastMessage() const
    {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
            if (it->kind == Asked::Kind::Message)
                return &it->message;
        }
        return nullptr;
    }

    void reset()
    {
        answers.clear();
        inputs.clear();
        files.clear();
        asked.clear();
        unanswered = 0;
    }

  private:
    template <typename T> std::optional<T> next(std::deque<std::optional<T>>& queue)
    {
        if (queue.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        // Popped after the return value is made; a named local optional here trips a
        // false "may be used uninitialized" in GCC 12.
        struct PopFront {
            std::deque<std::optional<T>>& q;
            ~PopFront() { q.pop_front(); }
        } pop{queue};
        return queue.front();
    }

    static Answer defaultAnswer(const Message& m)
    {
        switch (m.buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return m.defaultButton == 2 ? Answer::Cancel : Answer::Ok;
        case Buttons::YesNo:
            return m.defaultButton == 2 ? Answer::No : Answer::Yes;
        case Buttons::YesNoCancel:
            return m.defaultButton == 3 ? Answer::Cancel : (m.defaultButton == 2 ? Answer::No : Answer::Yes);
        case Buttons::RetryCancel:
            return m.defaultButton == 2 ? Answer::Cancel : Answer::Retry;
        }
        return Answer::Ok;
    }
};
