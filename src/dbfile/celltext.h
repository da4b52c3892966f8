#pragma once

#include "table/textcodec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dbfile {

// A cell text as a reader keeps it. A text that is not UTF-8 can only be Windows-1252,
// whatever the file turns out to be, so it is converted at once; valid UTF-8 is kept as
// it is. Non-ASCII texts are counted in `counts`, from which the file's encoding follows.
// `everyWindows1252`: every non-ASCII text is Windows-1252 (the file is known to be), and
// nothing is counted. The result views `text` or `scratch`.
inline std::string_view keptCellText(std::string_view text, TextCounts& counts, std::string& scratch,
                                     bool everyWindows1252 = false)
{
    // The ASCII bytes before the first that is not, eight at a time.
    const char* at = text.data();
    const char* const end = at + text.size();
    for (std::uint64_t eight = 0; end - at >= 8; at += 8) {
        std::memcpy(&eight, at, 8);
        if ((eight & 0x8080808080808080U) != 0)
            break;
    }
    while (at < end && static_cast<unsigned char>(*at) < 0x80)
        ++at;
    if (at == end)
        return text;
    if (!everyWindows1252) {
        const bool valid = isValidUtf8(std::string_view(at, static_cast<std::size_t>(end - at)));
        ++(valid ? counts.validUtf8 : counts.invalidUtf8);
        if (valid)
            return text;
    }
    scratch.clear();
    appendFromWindows1252(scratch, text);
    return scratch;
}

} // namespace dbfile
