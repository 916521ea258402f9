/*
 * Tests the small text and environment helpers one at a time, pinning exact inputs to exact
 * outputs, including empty strings, embedded NUL bytes and bytes above 126. The only shared state
 * is the process environment, which the GetEnvVar test sets and then unsets again at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lists/CvMiscUtils.h"

TEST(SafeFileName, ReplacesWhatAFileNameCannotHoldAndNothingElse) {
    EXPECT_EQ(SafeFileName("?####"), "_####");
    EXPECT_EQ(SafeFileName("a\tb"), "a_b");
    EXPECT_EQ(SafeFileName("\"*/:<>?\\|"), "_________");
    // The explicit length of 6 keeps every byte. Only the bytes below 32 become "_"; the blank,
    // 0x7f and the byte above 126 pass through unchanged.
    EXPECT_EQ(SafeFileName(std::string("\x01\x1f \x7f\xe9~", 6)), std::string("__ \x7f\xe9~", 6));
    EXPECT_EQ(SafeFileName(""), "");
}

TEST(FixEntryText, BlanksBadCharactersKeepingTheLength) {
    std::string text = "Plant 1!";
    // The result is false whenever a character had to be blanked. The second argument decides
    // whether "!" is bad: with false it is blanked, and with true it is kept and the text is
    // reported good.
    EXPECT_FALSE(FixEntryText(text, false));
    EXPECT_EQ(text, "Plant 1 ");

    text = "Plant 1!";
    EXPECT_TRUE(FixEntryText(text, true));
    EXPECT_EQ(text, "Plant 1!");

    // The explicit length of 11 keeps the final NUL. The tab, newline, 0x7f, the high byte and the
    // NUL each become one blank, so the text stays 11 long.
    text = std::string(
        "a\tb\nc\x7f"
        "d\xe9"
        "e\0f",
        11);
    EXPECT_FALSE(FixEntryText(text, true));
    EXPECT_EQ(text, "a b c d e f");

    text = "";
    EXPECT_TRUE(FixEntryText(text, false));
    text = " ~ok~ ";
    EXPECT_TRUE(FixEntryText(text, false));
}

TEST(IsPrintableChar, IsExactlyBlankToTilde) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(IsPrintableChar(static_cast<char>(code)), code >= 32 && code <= 126) << code;
}

TEST(IsSingleAlphaNum, OneAsciiLetterOrDigitOnly) {
    EXPECT_TRUE(IsSingleAlphaNum("A"));
    EXPECT_TRUE(IsSingleAlphaNum("z"));
    EXPECT_TRUE(IsSingleAlphaNum("7"));
    EXPECT_FALSE(IsSingleAlphaNum("\xc9"));
    EXPECT_FALSE(IsSingleAlphaNum(""));
    EXPECT_FALSE(IsSingleAlphaNum("ab"));
    EXPECT_FALSE(IsSingleAlphaNum("_"));
}

// Leading blanks and a "+" are accepted, and "$", "x" or "0x" read the digits as hexadecimal.
// Nothing may follow the digits. For example, "0X270F" is 9999 and passes, while "0x2710" is 10000
// and fails. A value too large to fit counts as 0, so it fails too.
TEST(IsNumber1To9999, ReadsWholeNumbersInTheirUsualForms) {
    EXPECT_FALSE(IsNumber1To9999("0000"));
    EXPECT_TRUE(IsNumber1To9999("0001"));
    EXPECT_TRUE(IsNumber1To9999("9999"));
    EXPECT_FALSE(IsNumber1To9999("10000"));
    EXPECT_FALSE(IsNumber1To9999("12a"));
    EXPECT_TRUE(IsNumber1To9999("12"));
    EXPECT_TRUE(IsNumber1To9999("  +12"));
    EXPECT_FALSE(IsNumber1To9999("-12"));
    EXPECT_FALSE(IsNumber1To9999("12 "));
    EXPECT_FALSE(IsNumber1To9999(""));
    EXPECT_FALSE(IsNumber1To9999("+"));
    EXPECT_FALSE(IsNumber1To9999("####"));
    EXPECT_TRUE(IsNumber1To9999("$FF"));
    EXPECT_TRUE(IsNumber1To9999("x1a"));
    EXPECT_TRUE(IsNumber1To9999("0X270F"));   // 9999
    EXPECT_FALSE(IsNumber1To9999("0x2710"));  // 10000
    EXPECT_FALSE(IsNumber1To9999("0x"));
    EXPECT_FALSE(IsNumber1To9999("99999999999999999999"));  // does not fit: counts as 0
}

TEST(GetEnvVar, FindsNamesWithoutRegardToCase) {
    // The variable is set in mixed case and found in other cases, so the lookup ignores case. Once
    // a variable with exactly the asked-for case also exists, its value wins.
    setenv("RmTestVariable", "value one", 1);
    EXPECT_EQ(GetEnvVar("rmtestvariable"), "value one");
    EXPECT_EQ(GetEnvVar("RMTESTVARIABLE"), "value one");
    setenv("RMTESTVARIABLE", "exact", 1);
    EXPECT_EQ(GetEnvVar("RMTESTVARIABLE"), "exact");
    setenv("RmTestEmpty", "", 1);
    EXPECT_EQ(GetEnvVar("rmtestempty"), "");
    // A missing variable, an empty name and a variable set to empty all give the same empty
    // string.
    EXPECT_EQ(GetEnvVar("RmTestNoSuchVariable"), "");
    EXPECT_EQ(GetEnvVar(""), "");
    unsetenv("RmTestVariable");
    unsetenv("RMTESTVARIABLE");
    unsetenv("RmTestEmpty");
}

TEST(ReverseText, ReversesBytes) {
    EXPECT_EQ(ReverseText("ABC"), "CBA");
    EXPECT_EQ(ReverseText(""), "");
    EXPECT_EQ(ReverseText(std::string("a\0b", 3)), std::string("b\0a", 3));
}
