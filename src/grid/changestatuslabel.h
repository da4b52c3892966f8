#pragma once

#include "dbfile/tabledocument.h"

#include <QString>

#include <ostream>
#include <string>

// lblChangeStatus as the window has always spelt it: "1" while its table's document has
// changes not saved, "0" otherwise. The text is only a view: writing "1" marks the document
// changed (a read-only one stays clean), any other text clears it.
class ChangeStatusLabel {
  public:
    // A window's label, shown over its grid's document as soon as the grid is made.
    ChangeStatusLabel() = default;
    explicit ChangeStatusLabel(TableDocument& document) : document_(&document) {}
    ChangeStatusLabel(const ChangeStatusLabel&) = delete;

    // Shows another document's state (a host given its grid after it was made).
    void show(TableDocument& document) { document_ = &document; }

    QString text() const { return document_->isChanged() ? QStringLiteral("1") : QStringLiteral("0"); }
    operator QString() const { return text(); }
    std::string toStdString() const { return text().toStdString(); }

    ChangeStatusLabel& operator=(const QString& text)
    {
        bool number = false;
        document_->setChanged(text.trimmed().toDouble(&number) == 1.0 && number);
        return *this;
    }
    ChangeStatusLabel& operator=(const char* text) { return *this = QString::fromUtf8(text); }
    // Takes the other label's text; onto itself that sets what is already set.
    ChangeStatusLabel& operator=(const ChangeStatusLabel& other) // NOLINT(bugprone-unhandled-self-assignment)
    {
        return *this = other.text();
    }

    friend bool operator==(const ChangeStatusLabel& label, const QString& text) { return label.text() == text; }
    friend bool operator==(const ChangeStatusLabel& label, const char* text)
    {
        return label.text() == QString::fromUtf8(text);
    }
    friend std::ostream& operator<<(std::ostream& out, const ChangeStatusLabel& label)
    {
        return out << label.text().toStdString();
    }

  private:
    TableDocument* document_ = nullptr;
};
