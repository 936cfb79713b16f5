/*
 * Checks how mark command text is split into its parenthesised, square-bracketed and
 * angle-bracketed parts, and how TMarkParams reads whitespace-separated name=value pairs by name,
 * ignoring case.
 */
#include "MarkCmdText.h"

#include <gtest/gtest.h>

TEST(MarkCmdText, SplitsTheThreeKindsOfPart)
{
    struct TCase {
        const char* Text;
        const char* Paren;
        const char* Square;
        const char* Angle;
        bool HasAngle;
    };
    // Inner brackets stay inside an outer part, each kind closes only on its own bracket, repeated
    // parts are joined, and HasAngle stays false for an empty "<>" or an unclosed "<a", whose text
    // still reaches Angle.
    const TCase Cases[] = {
        { "(a)[b]<c>", "a", "b", "c", true },
        { "x<A<B>C>y", "", "", "A<B>C", true },
        { "[TEXT=\"Job 17 (x3)\"]", "", "TEXT=\"Job 17 (x3)\"", "", false },
        { "<a]>[b>]", "", "b>", "a]", true },
        { "[a][b]<c><d>", "", "ab", "cd", true },
        { "<>", "", "", "", false },
        { "<a><>", "", "", "a", true },
        { "<a", "", "", "a", false },
        { "((a)b)", "(a)b", "", "", false },
        { "no parts", "", "", "", false },
    };
    for (const TCase& Case : Cases) {
        const TMarkCmdParts Parts = SplitMarkCmdText(Case.Text);
        EXPECT_EQ(Parts.Paren, Case.Paren) << Case.Text;
        EXPECT_EQ(Parts.Square, Case.Square) << Case.Text;
        EXPECT_EQ(Parts.Angle, Case.Angle) << Case.Text;
        EXPECT_EQ(Parts.HasAngle, Case.HasAngle) << Case.Text;
    }
}

TEST(MarkCmdText, ParametersByNameRegardlessOfCase)
{
    // For a repeated name the first value wins, and a word without "=" is not recorded.
    const TMarkParams P(" QVM_W=7.5  qvm_h=14.4 BCD=x\nA=1 A=2 NOVALUE QVM_MARKVALUES=0,,100.00 ");
    EXPECT_EQ(P.Value("QVM_W"), "7.5");
    EXPECT_EQ(P.Value("a"), "1");
    EXPECT_TRUE(P.Has("bcd"));
    EXPECT_FALSE(P.Has("NOVALUE"));
    EXPECT_EQ(P.Value("MISSING"), "");

    float H = 0;
    EXPECT_TRUE(P.ReadFloat("QVM_H", H));
    EXPECT_FLOAT_EQ(H, 14.4f);
    int32_t Code = -1;
    // ReadInt fails on "x" and on "7.5" and leaves its output untouched; ReadFloat likewise on a
    // missing name.
    EXPECT_FALSE(P.ReadInt("BCD", Code));
    EXPECT_EQ(Code, -1);
    EXPECT_FALSE(P.ReadInt("QVM_W", Code));
    EXPECT_FALSE(P.ReadFloat("MISSING", H));
    EXPECT_FLOAT_EQ(H, 14.4f);

    // Empty fields inside the list are kept, but a trailing empty one is dropped, and an empty
    // string yields no fields.
    EXPECT_EQ(SplitMarkPositions(P.Value("QVM_MARKVALUES")), (std::vector<std::string> { "0", "", "100.00" }));
    EXPECT_EQ(SplitMarkPositions("0,100,"), (std::vector<std::string> { "0", "100" }));
    EXPECT_TRUE(SplitMarkPositions("").empty());
}
