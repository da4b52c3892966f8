#pragma once

#include "custombuttons/buttonfile.h"
#include "custombuttons/localenumbers.h"

#include <array>
#include <optional>
#include <string>

namespace custombuttons {

// What the design window's input fields hold when Add Function is pressed.
struct FunctionInput {
    std::string function = "Plus";
    std::string fromRow = "1", fromColumn = "1";
    std::string toRow = "2", toColumn = "1";
    std::string resultRow = "3", resultColumn = "1";
    std::string subjectRow = "1", subjectColumn = "1";
    std::string message = "Enter Message Here";
    std::string author = "Enter Author  Name Here";
    std::string runPassword, verifyRunPassword;
    std::string editPassword, verifyEditPassword;
};

// The input field a refusal is about: it takes the focus so the person can mend it at once.
enum class InputField { None, VerifyRunPassword, VerifyEditPassword, ToColumn, ToRow, FromRow, ResultRow, SubjectRow };

struct Refusal {
    std::string text;
    bool information = false; // an information box; the others have no icon
    InputField field = InputField::None;
};

// The first of Add Function's checks that fails, in their order; nothing when the
// function may be added to a list that holds `functionCount` records.
std::optional<Refusal> addFunctionRefusal(const FunctionInput& input, int functionCount,
                                          const NumberSeparators& locale);

// The nine fields Add Function writes for the chosen function; the others stay empty.
std::array<std::string, FunctionColumns> functionRow(const FunctionInput& input);

} // namespace custombuttons
