// SPDX-License-Identifier: MIT
// The text functions and their results as SQL sees them, shared by every module that declares
// the functions: each SQL test runs these tables against its own declarations.
#pragma once

#include "calendar_cases.h"  // SqlCase

namespace tevrak::test {

inline constexpr SqlCase kTextCases[] = {
    // The decimal digits cut at characters 1-4, 5-6 and 7-8, with no date check.
    {"IntToDateStr(20240131)", "2024-01-31"},
    {"IntToDateStr(99991231)", "9999-12-31"},
    {"IntToDateStr(20241300)", "2024-13-00"},
    {"IntToDateStr(2024131)", "2024-13-1"},
    {"IntToDateStr(20241)", "2024-1-"},
    {"IntToDateStr(10101)", "1010-1-"},
    {"IntToDateStr(2024)", "2024--"},
    {"IntToDateStr(7)", "7--"},
    {"IntToDateStr(0)", "0--"},
    {"IntToDateStr(-1)", "-1--"},
    {"IntToDateStr(-20240131)", "-202-40-13"},
    {"IntToDateStr(123456789)", "1234-56-78"},
    {"IntToDateStr(2147483647)", "2147-48-36"},
    {"IntToDateStr(-2147483648)", "-214-74-83"},
    {"IntToDateStr(IncDay(20240131, 30))", "2024-03-01"},
    // The first N bytes.
    {"LeftStr('abcdef', 3)", "abc"},
    {"LeftStr('abcdef', 6)", "abcdef"},
    {"LeftStr('abcdef', 100)", "abcdef"},
    {"LeftStr('abcdef', 0)", ""},
    {"LeftStr('abcdef', -5)", ""},
    {"LeftStr('abcdef', -2147483648)", ""},
    {"LeftStr('', 5)", ""},
    {"LeftStr(IntToDateStr(20240131), 7)", "2024-01"},
    {"octet_length(LeftStr(rpad('', 32000, 'x'), 2147483647))", "32000"},
};

// Run in a database whose default character set is UTF8, by a UTF8 client: bytes pass through
// unchanged, and a cut inside a character is kept as the bytes it is.
inline constexpr SqlCase kMultiByteTextCases[] = {
    {"LeftStr('añb', 2)", "a\xC3"},
    {"LeftStr('añb', 3)", "añ"},
    {"LeftStr('жёлтый', 4)", "жё"},
    {"LeftStr('жёлтый', 5)", "жё\xD0"},
    {"octet_length(LeftStr('жёлтый', 100))", "12"},
    {"LeftStr('€uro', 1)", "\xE2"},
    {"IntToDateStr(20240131)", "2024-01-31"},
};

}  // namespace tevrak::test
