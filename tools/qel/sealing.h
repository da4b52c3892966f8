#pragma once

// The tool's side of encrypted tables: asking for their password, telling why one was not
// opened, and the encrypt and decrypt commands.

#include "dbfile/dbreader.h"

#include <functional>
#include <optional>
#include <string>

namespace qeltool {

// The next password on standard input; nullopt when there is none.
using PasswordSource = std::function<std::optional<std::string>()>;

struct Outcome {
    int code = 0;        // the exit status
    std::string message; // one line for standard error when code is not 0
};

// Lets `options` open an encrypted file: one password from `next`, tried once.
void askSealedPassword(dbfile::ReadOptions& options, PasswordSource next);
// Why an encrypted file was not opened (exit 2 for its password, 1 for its bytes); nullopt
// when `r` is no refusal of an encrypted file.
std::optional<Outcome> sealedRefusal(const dbfile::ReadResult& r, const std::string& file);
// "format: ..." for info: classic or encrypted, with the key derivation's limits.
std::string formatLine(const dbfile::ReadResult& r);
// encrypt IN OUT / decrypt IN OUT: IN's password (when it has one), then for encrypt the
// new one, from `next`. Nothing is written when IN cannot be read.
Outcome convert(bool encrypt, const std::string& in, const std::string& out, const PasswordSource& next);

} // namespace qeltool
