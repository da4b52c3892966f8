#pragma once

#include <string>

// The separators numbers are written with in a locale, as UTF-8 texts: sorting reads cell
// texts with them, and the function engine reads and writes numbers with them.
struct NumberSeparators {
    std::string decimal = ".";
    std::string group = ",";
};
