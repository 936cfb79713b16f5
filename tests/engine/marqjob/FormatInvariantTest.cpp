#include "FormatInvariant.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

TEST(FormatInvariant, WritesNeutralNumbersUnderACommaLocale)
{
    TCommaLocale Comma;
    struct TCase {
        std::string_view Format;
        std::initializer_list<plat::FormatArg> Args;
        std::string Text;
    };
    const TCase Cases[] = {
        { "PU;PA%.0f,%.0f;", { 280.5, -12.4 }, "PU;PA281,-12;" },
        { "%.2f|%n", { 1.125, 1234.5 }, "1.13|1,234.50" },
        { "Job %d (x%d)", { 12, 3 }, "Job 12 (x3)" },
        // Malformed, too few arguments, a float for an integer conversion.
        { "%.0", { 1.0 }, "" },
        { "%d,%d", { 1 }, "" },
        { "%d", { 1.5 }, "" },
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(FormatInvariant(C.Format, C.Args), C.Text) << C.Format;
    // The user's separators are back after the call, also after a failed one.
    EXPECT_EQ(plat::Format("%.1f", { 2.5 }), "2,5");
}
