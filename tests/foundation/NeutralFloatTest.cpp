/*
 * Tests the neutral float level. BeginNeutralFloat forces "." as the decimal separator and "," as
 * the thousand separator, and EndNeutralFloat gives back the pair saved by SaveSeparatorsInForce,
 * but only when the outermost level closes. Levels nest by depth, and RestoreSystemSeparators
 * closes all of them at once. The neutral helpers and TkxInifile read and write floats with a
 * point, whatever the user's pair.
 */
#include "NeutralFloat.h"
#include "NumberText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs each test as a program whose user writes "1.234,5": the user's pair is saved
// and in force, and no neutral level is open.
class NeutralFloat : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::SetDecimalSeparator(',');
        plat::SetThousandSeparator('.');
        // The saved pair is what every later End or restore gives back, and restoring here also
        // leaves no level open from earlier tests.
        SaveSeparatorsInForce();
        RestoreSystemSeparators();
    }

    void TearDown() override
    {
        // Saves the point pair again so later tests start from it.
        plat::SetDecimalSeparator('.');
        plat::SetThousandSeparator(',');
        SaveSeparatorsInForce();
        RestoreSystemSeparators();
    }

    // %n shows thousands separators and two decimals, so 1234.5 reveals both separators at once.
    static std::string Text() { return plat::Format("%n", { 1234.5 }); }
};

} // namespace

TEST_F(NeutralFloat, BeginForcesTheNeutralPairAndEndGivesTheUsersBack)
{
    EXPECT_EQ(Text(), "1.234,50");
    BeginNeutralFloat();
    EXPECT_EQ(Text(), "1,234.50");
    EXPECT_EQ(plat::FloatToStr(1234.5), "1234.5");
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
    EXPECT_EQ(plat::FloatToStr(1234.5), "1234,5");
}

TEST_F(NeutralFloat, OnlyTheOutermostEndRestores)
{
    BeginNeutralFloat();
    BeginNeutralFloat();
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1,234.50");
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
}

TEST_F(NeutralFloat, AnExtraEndRestoresAndLeavesNoLevelOpen)
{
    // With no level open, End still restores the saved pair, even over a separator changed by
    // hand.
    plat::SetDecimalSeparator('.');
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
    // Had the depth gone below 0, the first end here would already restore.
    BeginNeutralFloat();
    BeginNeutralFloat();
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1,234.50");
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
}

TEST_F(NeutralFloat, RestoreGivesTheSavedPairNotThePairAtBegin)
{
    // Changing the pair by hand without saving it does not change what a restore gives back.
    plat::SetDecimalSeparator(';');
    plat::SetThousandSeparator(' ');
    BeginNeutralFloat();
    BeginNeutralFloat();
    RestoreSystemSeparators();
    EXPECT_EQ(Text(), "1.234,50");
    // Restore closed both levels: one pair now restores at its end.
    BeginNeutralFloat();
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
}

TEST_F(NeutralFloat, NeutralTextIgnoresTheUsersSeparators)
{
    EXPECT_EQ(NeutralFloatToStr(12.5), "12.5");
    EXPECT_EQ(NeutralFloatToStr(1e20), "1E20");
    for (char decimal : { ',', '.' }) {
        plat::SetDecimalSeparator(decimal);
        SaveSeparatorsInForce();
        RestoreSystemSeparators();
        float value = 99;
        // Parsing accepts only the point, whatever decimal separator is in force, and leaves the
        // value alone on failure.
        EXPECT_TRUE(NeutralTryStrToFloat("3.25", value));
        EXPECT_EQ(value, 3.25f);
        EXPECT_FALSE(NeutralTryStrToFloat("3,25", value));
        EXPECT_FALSE(NeutralTryStrToFloat("abc", value));
        EXPECT_EQ(value, 3.25f);
        // The separator in force is unchanged after the helpers ran.
        EXPECT_EQ(plat::DecimalSeparator(), decimal);
    }
}

TEST_F(NeutralFloat, InsideAnOpenLevelTheNeutralHelpersKeepItOpen)
{
    BeginNeutralFloat();
    // The helper must not end the open level, so the point pair stays.
    EXPECT_EQ(NeutralFloatToStr(0.5), "0.5");
    EXPECT_EQ(Text(), "1,234.50");
    EndNeutralFloat();
    EXPECT_EQ(Text(), "1.234,50");
}

TEST_F(NeutralFloat, IniFileForcesThePointUntilTheOutermostEnd)
{
    QTemporaryDir dir;
    std::string path = dir.filePath("slab.PackedSlab").toStdString();
    std::ofstream(path) << "[Slab]\nWidth=12.5\n";

    // Opening the ini file sets the point as decimal separator without opening a level, and leaves
    // the thousand separator as it was.
    TkxInifile ini(path);
    EXPECT_EQ(plat::DecimalSeparator(), '.');
    EXPECT_EQ(plat::ThousandSeparator(), '.');
    EXPECT_EQ(ini.ReadFloat("Slab", "Width", 0), 12.5);
    ini.WriteFloat("Slab", "Height", 0.25);
    EXPECT_EQ(ini.ReadString("Slab", "Height", ""), "0.25");

    BeginNeutralFloat();
    // This pair is the outermost level, so its End gives back the user's comma.
    EndNeutralFloat();
    EXPECT_EQ(plat::DecimalSeparator(), ',');

    TkxInifile again(path);
    EXPECT_EQ(plat::DecimalSeparator(), '.');
    // A restore also undoes the ini file's point.
    RestoreSystemSeparators();
    EXPECT_EQ(plat::DecimalSeparator(), ',');
}
