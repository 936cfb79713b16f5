/*
 * Tests text-to-number and number-to-text conversion. The decimal and thousand separators are
 * process-wide settings: the fixture saves them when it is constructed and restores them in
 * TearDown. The cases cover FloatToStr's fifteen significant digits, FormatFloat patterns,
 * printf-like Format with typed arguments and EFormatError, and strict TryStrTo parsers that leave
 * the output untouched on failure. They also cover Round, which rounds ties to even under every
 * floating-point rounding mode.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace plat;

namespace {

// Runs a test body with the given separators and puts the previous ones back.
class NumberText : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetDecimalSeparator(savedDecimal_);
        SetThousandSeparator(savedThousand_);
    }

    static void UseSeparators(char decimal, char thousand)
    {
        SetDecimalSeparator(decimal);
        SetThousandSeparator(thousand);
    }

private:
    // These initializers run when gtest constructs the fixture, before the test body. They
    // therefore hold the separators that were in force before any UseSeparators call.
    char savedDecimal_ = DecimalSeparator();
    char savedThousand_ = ThousandSeparator();
};

struct TextCase {
    double value;
    const char* text;
};

} // namespace

TEST_F(NumberText, FloatToStrWritesUpToFifteenDigitsFixedWhereItFits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Trace: 1e15 needs sixteen digits, so it switches to exponent form. 999999999999999.9 rounds
    // to fifteen digits and becomes 1E15. 0.0001 stays fixed while 0.00001 does not.
    const TextCase cases[] = {
        { 0.0, "0" },
        { -0.0, "0" },
        { 1.0, "1" },
        { -1.5, "-1.5" },
        { 12.5, "12.5" },
        { static_cast<double>(0.1f), "0.100000001490116" },
        { 1.0 / 3, "0.333333333333333" },
        { 2.0 / 3, "0.666666666666667" },
        { 1e14, "100000000000000" },
        { 1e15, "1E15" },
        { 999999999999999.9, "1E15" },
        { 123456789012345678.0, "1.23456789012346E17" },
        { 100000000000000.5, "100000000000001" }, // an exact tie rounds away from zero
        { 1e20, "1E20" },
        { 0.0001, "0.0001" },
        { 0.00001, "1E-5" },
        { 1.5e-7, "1.5E-7" },
        { -2.5e-300, "-2.5E-300" },
        { std::nan(""), "NAN" },
        { inf, "INF" },
        { -inf, "-INF" },
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST_F(NumberText, NumberTextUsesTheCurrentSeparators)
{
    UseSeparators(',', '.');
    EXPECT_EQ(FloatToStr(1234.5), "1234,5");
    EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    // The ',' and '.' in a pattern are placeholders. They are written with the current separators,
    // not as the literal characters.
    EXPECT_EQ(FormatFloat("#,##0.000", 1234567.8125), "1.234.567,813");
    EXPECT_EQ(FormatFloat("0.0 mm", 12.25), "12,3 mm");
    EXPECT_EQ(Format("%.2f|%n|%e", { 1234.5, 1234567.891, 0.5 }), "1234,50|1.234.567,89|5,00000000000000E-001");
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("3,25", value));
    EXPECT_EQ(value, 3.25);
    // A failed parse leaves value at 3.25 from the successful one before it.
    EXPECT_FALSE(TryStrToFloat("3.25", value));
    EXPECT_EQ(value, 3.25);
}

TEST_F(NumberText, FormatFloatFollowsThePattern)
{
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    // 0.125 is an exact tie and rounds away from zero. -0.004 rounds to zero and loses its sign.
    // Sections split by ';' are positive, negative and zero; an empty negative section falls back
    // to the positive one with a '-'. 0.2 uses the zero section because it rounds to 0 under "0".
    // Quoted text is copied as it stands.
    const Case cases[] = {
        { "0.0 mm", 12.25, "12.3 mm" },
        { "0.000 inches", 1.0 / 25.4, "0.039 inches" },
        { "#,##0.000", 1234567.8125, "1,234,567.813" },
        { "#,##0", 999.5, "1,000" },
        { "#,##0", 12, "12" },
        { "0.00", 2.675, "2.67" }, // the binary value lies below the tie
        { "0.00", 0.125, "0.13" },
        { "0.00", -0.004, "0.00" },
        { "0", 2.5, "3" },
        { "0", -2.5, "-3" },
        { "0", 0.4, "0" },
        { "00000", 42, "00042" },
        { "#.##", 0.5, ".5" },
        { "0.##", 1, "1" },
        { "0.0#", 1.25, "1.25" },
        { ".00", 12.5, "12.50" },
        { "00-00", 1234, "12-34" },
        { "0.00E+00", 1234, "1.23E+03" },
        { "0.0E-0", 0.00015, "1.5E-4" },
        { "0.0E-0", 15000, "1.5E4" },
        { "0;(0);zero", -5, "(5)" },
        { "0;(0);zero", 0.2, "zero" },
        { "0;;zero", -5, "-5" },
        { "\"#\"0 'mm'", 7, "#7 mm" },
        { "", 0.5, "0.5" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << c.pattern << " " << c.value;
}

TEST_F(NumberText, FormatWritesEachItemType)
{
    struct Case {
        std::string actual;
        const char* text;
    };
    // "%f" defaults to two decimals, and a width narrower than the text adds no padding. "%.0f"
    // rounds 2.5 to 3, away from zero unlike Round. "%x" of -1 gives 32 or 64 bits depending on
    // the argument's type. "%1:s" picks an argument by index, and the next plain "%s" continues
    // from the index after it, giving "b a b".
    const Case cases[] = {
        { Format("Job%.3d", { 7 }), "Job007" },
        { Format("PackedJob_%.4d.MarqData", { 42 }), "PackedJob_0042.MarqData" },
        { Format("%.3d", { -7 }), "-007" },
        { Format("%d", { std::numeric_limits<int64_t>::min() }), "-9223372036854775808" },
        { Format("%.0f|%.0f|%.0f|%.f", { 12.5, 2.5, -2.5, 0.5 }), "13|3|-3|1" },
        { Format("%f", { 1.0 }), "1.00" },
        { Format("%.2f", { 0.125 }), "0.13" },
        { Format("%.1fmm x %.1fmm", { 210.0f, 297.0 }), "210.0mm x 297.0mm" },
        { Format("%.3f,%3f", { 1.5, 2.25 }), "1.500,2.25" },
        { Format("%n|%.0n", { 1234567.891, -1234.5 }), "1,234,567.89|-1,235" },
        { Format("%e|%.3e", { 1234.5, -0.000123456 }), "1.23450000000000E+003|-1.23E-004" },
        { Format("%g|%g", { 0.5, 1e20 }), "0.5|1E20" },
        { Format("%x|%.4x|%X", { 255, 255, 0xABCu }), "FF|00FF|ABC" },
        { Format("%x|%x", { -1, int64_t { -1 } }), "FFFFFFFF|FFFFFFFFFFFFFFFF" },
        { Format("%u", { -1 }), "4294967295" },
        { Format("[%5d|%-5d|%5s]", { 42, 42, "ab" }), "[   42|42   |   ab]" },
        { Format("%*d|%-*.*f", { 4, 7, 6, 1, 2.25 }), "   7|2.3   " },
        { Format("%s=%s;%s", { "a", std::string("b"), std::string_view("c") }), "a=b;c" },
        { Format("%.2s|%.1s", { "abc", "\xC3\xA9t\xC3\xA9" }), "ab|" },
        { Format("%1:s %0:s %s", { "a", "b" }), "b a b" },
        { Format("%d%%", { 50 }), "50%" },
        { Format("no items", {}), "no items" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.text);
}

TEST_F(NumberText, FormatRejectsBadFormatsAndMismatchedArguments)
{
    struct Case {
        const char* format;
        std::initializer_list<FormatArg> args;
    };
    // Each case throws for a different reason: an argument of the wrong kind, too few arguments,
    // an unfinished or unknown specifier, a width too large, a '*' argument that is not a
    // non-negative integer, or an index that is missing or past the end.
    const Case cases[] = {
        { "%d", { 1.5 } },
        { "%x", { 1.5f } },
        { "%f", { 1 } },
        { "%s", { 1 } },
        { "%d", { "1" } },
        { "%d", {} },
        { "%d %d", { 1 } },
        { "%", { 1 } },
        { "%5", { 1 } },
        { "%.2", { 1.0 } },
        { "%q", { 1 } },
        { "%m", { 1.0 } },
        { "%99999d", { 1 } },
        { "%*d", { "x", 1 } },
        { "%*d", { -1, 1 } },
        { "%:d", { 1 } },
        { "%3:d", { 1 } },
    };
    for (const Case& c : cases)
        EXPECT_THROW(Format(c.format, c.args), EFormatError) << c.format;
}

TEST_F(NumberText, TryStrToIntAcceptsOnlyDecimalIntegersInRange)
{
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Only plain decimal is accepted: no spaces, no "0x" or "$" (unlike ReadInteger), and the
    // int32 range is checked exactly.
    const Case cases[] = {
        { "0", true, 0 },
        { "-12", true, -12 },
        { "+7", true, 7 },
        { "007", true, 7 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483648LL },
        { "2147483648", false, 0 },
        { "-2147483649", false, 0 },
        { "", false, 0 },
        { "-", false, 0 },
        { " 1", false, 0 },
        { "1 ", false, 0 },
        { "0x10", false, 0 },
        { "$10", false, 0 },
        { "1.0", false, 0 },
        { "+-1", false, 0 },
        { "12a", false, 0 },
    };
    for (const Case& c : cases) {
        int32_t value = 99;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        // On failure the output keeps the 99 it had before the call.
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }

    int64_t wide = 99;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", wide));
    EXPECT_EQ(wide, std::numeric_limits<int64_t>::max());
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", wide));
    EXPECT_EQ(wide, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", wide));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999", wide));
    // Both failed parses leave wide at the minimum from the last success.
    EXPECT_EQ(wide, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(42), "42");
}

TEST_F(NumberText, TryStrToFloatIsStrict)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Spaces around the number are allowed but a tab is not. Underflow gives 0 and succeeds, even
    // with an exponent too long for any integer. Overflow fails.
    const Case cases[] = {
        { "3.25", true, 3.25 },
        { "-0.5", true, -0.5 },
        { "+1e3", true, 1000 },
        { "1E-2", true, 0.01 },
        { ".5", true, 0.5 },
        { "5.", true, 5 },
        { "  2.5  ", true, 2.5 },
        { "1e-400", true, 0 },
        { "0.00001e-99999999999999999999", true, 0 },
        { "1e400", false, 0 },
        { "0.5e99999999999999", false, 0 },
        { "inf", false, 0 },
        { "nan", false, 0 },
        { "0x1p3", false, 0 },
        { "1,5", false, 0 },
        { "1.2.3", false, 0 },
        { "", false, 0 },
        { " ", false, 0 },
        { ".", false, 0 },
        { "-.", false, 0 },
        { "1e", false, 0 },
        { "1e+", false, 0 },
        { "e5", false, 0 },
        { "\t1", false, 0 },
        { "1 2", false, 0 },
        { "--1", false, 0 },
        { "1_", false, 0 },
    };
    for (const Case& c : cases) {
        double value = 99;
        EXPECT_EQ(TryStrToFloat(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }
}

TEST_F(NumberText, TryStrToFloatOfSingleChecksTheSingleRange)
{
    float value = 99;
    EXPECT_TRUE(TryStrToFloat("0.1", value));
    EXPECT_EQ(value, 0.1f);
    EXPECT_TRUE(TryStrToFloat("-3.4e38", value));
    EXPECT_EQ(value, -3.4e38f);
    EXPECT_FALSE(TryStrToFloat("1e39", value));
    EXPECT_FALSE(TryStrToFloat("nan", value));
    EXPECT_EQ(value, -3.4e38f);
    EXPECT_TRUE(TryStrToFloat("-1e-50", value));
    // -1e-50 underflows to zero and keeps its sign, which signbit checks.
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(std::signbit(value));
}

TEST_F(NumberText, RoundTiesToEvenWhateverTheRoundingMode)
{
    // Ties go to the even neighbour (0.5 to 0, 2.5 to 2). 4503599627370495.5 is still an exact tie
    // and rounds to the even 4503599627370496.
    const TextCase cases[] = { { 0.5, "0" }, { 1.5, "2" }, { 2.5, "2" }, { -0.5, "0" }, { -1.5, "-2" }, { 2.4999, "2" },
        { -2.6, "-3" }, { 4503599627370495.5, "4503599627370496" } };
    const int modes[] = { FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO };
    for (int mode : modes) {
        std::fesetround(mode);
        for (const TextCase& c : cases)
            EXPECT_EQ(IntToStr(Round(c.value)), c.text) << c.value << " mode " << mode;
    }
    // The rounding mode stays set after the test, so it is put back before later tests and the
    // checks below.
    std::fesetround(FE_TONEAREST);
    // NaN, values past the int64 range and infinity cannot be rounded to an integer, and throw
    // EInvalidOp.
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    EXPECT_THROW(Round(1e19), EInvalidOp);
    EXPECT_THROW(Round(-std::numeric_limits<double>::infinity()), EInvalidOp);
}
