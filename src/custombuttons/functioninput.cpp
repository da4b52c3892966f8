#include "custombuttons/functioninput.h"

namespace custombuttons {

namespace {

constexpr double kMaxRows = 500000;

} // namespace

std::optional<Refusal> addFunctionRefusal(const FunctionInput& in, int functionCount, const NumberSeparators& locale)
{
    if (functionCount >= MaxFunctions)
        return Refusal{"Limit 1000 functions per button", true};
    if (!in.runPassword.empty() && in.runPassword != in.verifyRunPassword)
        return Refusal{"Your Run Passwords are not the same", false, InputField::VerifyRunPassword};
    if (!in.editPassword.empty() && in.editPassword != in.verifyEditPassword)
        return Refusal{"Your Edit Passwords are not the same", false, InputField::VerifyEditPassword};
    if (in.function != "Plus" && in.function != "Minus")
        return std::nullopt;

    const auto number = [&](const std::string& text) { return parseNumber(text, locale); };
    const auto fromColumn = number(in.fromColumn);
    const auto toColumn = number(in.toColumn);
    if (fromColumn && toColumn && *fromColumn > *toColumn)
        return Refusal{"Your ending (To) column number must be equal or greater then starting (From) column number!",
                       false, InputField::ToColumn};
    const auto fromRow = number(in.fromRow);
    const auto toRow = number(in.toRow);
    if (fromRow && toRow && *fromRow > *toRow)
        return Refusal{"Your ending (To) row number must be equal or greater then starting (From) row number!", false,
                       InputField::ToRow};
    if (!fromRow)
        return Refusal{"From Row should be number only!", false, InputField::FromRow};
    if (*fromRow > kMaxRows)
        return Refusal{"Half milion rows is maximum. Adjust From Row value!", false, InputField::FromRow};
    if (!toRow)
        return Refusal{"To Row should be number only!", false, InputField::ToRow};
    if (*toRow > kMaxRows)
        return Refusal{"Half milion rows is maximum. Adjust To Row value!", false, InputField::ToRow};
    const auto resultRow = number(in.resultRow);
    if (!resultRow)
        return Refusal{"Result Row should be number only!", false, InputField::ResultRow};
    if (*resultRow > kMaxRows)
        return Refusal{"Half milion rows is maximum!", false, InputField::ResultRow};
    const auto subjectRow = number(in.subjectRow);
    if (!subjectRow)
        return Refusal{"Subject Row sould be number only!", false, InputField::SubjectRow};
    if (*subjectRow > kMaxRows)
        return Refusal{"Half milion rows is maximum!", false, InputField::SubjectRow};
    return std::nullopt;
}

std::array<std::string, FunctionColumns> functionRow(const FunctionInput& in)
{
    std::array<std::string, FunctionColumns> row;
    const auto set = [&](int column, const std::string& value) { row[static_cast<std::size_t>(column - 1)] = value; };
    set(FunctionName, in.function);
    if (in.function == "Message") {
        set(FromRow, in.message);
        set(FromColumn, in.author);
        return row;
    }
    if (in.function != "Multiply") {
        set(FromRow, in.fromRow);
        set(FromColumn, in.fromColumn);
    }
    if (in.function != "Divide") {
        set(ToRow, in.toRow);
        set(ToColumn, in.toColumn);
    }
    set(ResultRow, in.resultRow);
    set(ResultColumn, in.resultColumn);
    set(SubjectColumn, in.subjectColumn);
    set(SubjectRow, in.subjectRow);
    return row;
}

} // namespace custombuttons
