/*
 * Removes a named option and its value from the argument list, so that later parsing sees only the
 * rest. --table and --sheet share one helper.
 */
#include "tableoption.h"

#include <algorithm>
#include <stdexcept>

namespace qeltool {

namespace {

std::optional<std::string> takeNamedOption(std::vector<std::string>& args, const std::string& option,
                                           const std::string& what)
{
    // Only the first occurrence is taken. The value is used as it is, even when it starts with
    // "--".
    const auto it = std::find(args.begin(), args.end(), option);
    if (it == args.end())
        return std::nullopt;
    if (it + 1 == args.end())
        throw std::runtime_error(option + " needs the name of a " + what);
    std::string name = *(it + 1);
    // Both the option and its value are erased, so a second call returns nullopt.
    args.erase(it, it + 2);
    return name;
}

} // namespace

std::optional<std::string> takeTableOption(std::vector<std::string>& args)
{
    return takeNamedOption(args, "--table", "table");
}

std::optional<std::string> takeSheetOption(std::vector<std::string>& args)
{
    return takeNamedOption(args, "--sheet", "sheet");
}

} // namespace qeltool
