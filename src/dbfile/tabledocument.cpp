/*
 * Sets the file, lock and change state of a table, keeping a read-only table from ever being
 * marked changed.
 */
#include "dbfile/tabledocument.h"

void TableDocument::takeFile(std::string file, bool encrypted, std::string password,
                             std::shared_ptr<const dbfile::SealKey> key)
{
    file_ = std::move(file);
    // A key alone makes the file count as encrypted, even when `encrypted` is false.
    encrypted_ = encrypted || key != nullptr;
    password_ = std::move(password);
    key_ = std::move(key);
    readOnly_ = false;
    proposedFile_.clear();
}

void TableDocument::forgetFile()
{
    file_.clear();
    proposedFile_.clear();
    password_.clear();
    key_.reset();
    encrypted_ = false;
    readOnly_ = false;
}

void TableDocument::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    // Clearing the flag here keeps a read-only table's state consistent with markChanged refusing
    // it.
    if (readOnly)
        changed_ = false;
}

void TableDocument::markChanged()
{
    if (!readOnly_)
        changed_ = true;
}

void TableDocument::setChanged(bool changed)
{
    // Goes through markChanged so that read-only still wins.
    if (changed)
        markChanged();
    else
        clearChanged();
}
