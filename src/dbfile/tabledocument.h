#pragma once

#include "dbfile/sealedfile.h"

#include <memory>
#include <string>

// What a table is beyond its cells: the file it belongs to, how that file is locked (a classic
// password or an encryption key), whether it was opened read-only and whether it has changes
// not saved. The grid that holds the cells keeps it; the window, its commands and the recovery
// keeper ask it instead of reading a title or a label.
class TableDocument {
  public:
    // The file as it was named when read or written (it may end in spaces; empty: none).
    const std::string& file() const { return file_; }
    bool hasFile() const { return !file_.empty(); }
    // The file has the password lines: a classic password or an encryption key.
    bool isEncrypted() const { return encrypted_; }
    // A classic file's password (empty for an encrypted file: only its key is kept).
    const std::string& password() const { return password_; }
    // An encrypted file's key while its table is open; null for a classic file.
    const std::shared_ptr<const dbfile::SealKey>& key() const { return key_; }
    bool isReadOnly() const { return readOnly_; }
    bool isChanged() const { return changed_; }
    // Where Save As proposes to keep a table that has no file yet: beside the file it was taken
    // from, under that file's name (empty: no proposal).
    const std::string& proposedFile() const { return proposedFile_; }
    void proposeFile(std::string file) { proposedFile_ = std::move(file); }

    // The table is now the one read from or written to `file`, locked as given. A table taken
    // from its file is the user's to edit until read-only is asked for.
    void takeFile(std::string file, bool encrypted, std::string password, std::shared_ptr<const dbfile::SealKey> key);
    // The file the table is saved to, its lock kept (a recovered table belongs to the file it
    // was lost from).
    void renameFile(std::string file) { file_ = std::move(file); }
    // A new table, or one taken from another kind of file: no file, no lock, editable.
    void forgetFile();
    // Opened with "Open as read-only": never written, so never marked changed.
    void setReadOnly(bool readOnly);

    // A change reported by the table's store (or a new password); ignored while read-only.
    void markChanged();
    // Saved, opened or replaced: nothing is left to save.
    void clearChanged() { changed_ = false; }
    void setChanged(bool changed);

  private:
    std::string file_;
    std::string proposedFile_;
    std::string password_;
    std::shared_ptr<const dbfile::SealKey> key_;
    bool encrypted_ = false;
    bool readOnly_ = false;
    bool changed_ = false;
};
