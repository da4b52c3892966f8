#pragma once

#include <QString>

// Opens a web address in the desktop's default browser; false when no browser took it.
namespace weblink {
bool open(const QString& address);
} // namespace weblink
