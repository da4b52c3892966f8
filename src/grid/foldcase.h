#pragma once

#include <string>
#include <string_view>

// Case folding of the searches: a..z and a few Latin letters fold to their capitals,
// everything else (é, ü, č, Greek, Cyrillic...) compares as it is. Every fold keeps the
// UTF-8 byte length, so byte offsets in a folded text are offsets in the original.
std::string FoldCase(std::string_view text, bool ExactMatch);

// Folds `text` into `out`, reusing its storage.
void foldInto(std::string_view text, std::string& out);
