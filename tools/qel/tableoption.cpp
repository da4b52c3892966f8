#include "tableoption.h"

#include <algorithm>
#include <stdexcept>

namespace qeltool {

std::optional<std::string> takeTableOption(std::vector<std::string>& args)
{
    const auto it = std::find(args.begin(), args.end(), "--table");
    if (it == args.end())
        return std::nullopt;
    if (it + 1 == args.end())
        throw std::runtime_error("--table needs the name of a table");
    std::string name = *(it + 1);
    args.erase(it, it + 2);
    return name;
}

} // namespace qeltool
