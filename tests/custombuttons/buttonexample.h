#pragma once

#include "dbfile/scrambler.h"

#include <string>

// The plain text of a button file written by another installation: Button One with the
// title S+, bold, mouse-over text "Sum of first two", size 10, red, no passwords, a Plus of
// records 1 to 5 of column 2 into record 6 of column 2, then a Message.
inline std::string exampleButtonPlain()
{
    std::string s = "#@#\r\n\r\n"
                    "\\\\17|#||Function|100||From Row|75||From Column|85||To Row|70||To Column|70"
                    "||Result Row|75||Result Column|95||Subject Column|105||Subject Row|95"
                    "||Title|75||Bold|75||Italic|75||Mouse Over Text|75||Text Size|75||Color|75"
                    "||Run Password|75||Edit Password|75\r\n"
                    "\\\\2\r\n";
    const char* record1[] = {"Plus", "1",  "2", "5", "2", "6", "2", "1", "1", "S+", "1", "0", "Sum of first two",
                             "10",   "255"};
    int column = 1;
    for (const char* text : record1)
        s += std::string(text) + "#0#000#" + std::to_string(column++) + "#1\r\n";
    s += "Message#0#000#1#2\r\nTotals updated#0#000#2#2\r\nAccounts#0#000#3#2\r\n";
    return s;
}

inline std::string exampleButtonFile()
{
    std::string bytes = exampleButtonPlain();
    dbfile::scrambleAll(bytes, dbfile::Key::Button);
    return bytes;
}
