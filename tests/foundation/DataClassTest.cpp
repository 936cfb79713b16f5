#include "DataClass.h"

#include <gtest/gtest.h>

namespace {

TEST(TData, ComparisonsOfIntegerAndBooleanValues)
{
    const TDataInt seven(7, 5);
    EXPECT_EQ(seven.CompareInteger(9), 1);
    EXPECT_EQ(seven.CompareInteger(5), 0);
    EXPECT_EQ(seven.CompareInteger(1), -1);
    EXPECT_EQ(seven.CompareBoolean(true), -2);

    const TDataBool no(1, false), yes(2, true);
    EXPECT_EQ(no.CompareBoolean(true), 1);
    EXPECT_EQ(yes.CompareBoolean(false), -1);
    EXPECT_EQ(yes.CompareBoolean(true), 0);
    EXPECT_EQ(yes.CompareInteger(1), -2);

    const TDataInt three(3, 3);
    EXPECT_EQ(seven.CompareWith(&three), -1);
    EXPECT_EQ(no.CompareWith(&yes), 1);
    EXPECT_EQ(seven.CompareWith(&yes), -2);
    EXPECT_EQ(yes.CompareWith(&seven), -2);
    EXPECT_EQ(seven.CompareWith(nullptr), -2);

    const TData plain(4);
    EXPECT_EQ(plain.CompareWith(&seven), -2);
    EXPECT_EQ(plain.CompareInteger(5), -2);
    EXPECT_EQ(plain.CompareSingle(1.0f), -2);
}

TEST(TData, UpdatesWriteOnlyADifferentValue)
{
    const TDataInt five(1, 5);
    int32_t target = 5;
    EXPECT_EQ(five.UpdateInteger(target), 0);
    target = 8;
    EXPECT_EQ(five.UpdateInteger(target), 1);
    EXPECT_EQ(target, 5);

    const TDataBool yes(1, true);
    bool flag = false;
    EXPECT_EQ(yes.UpdateBoolean(flag), 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(yes.UpdateBoolean(flag), 0);
    EXPECT_EQ(yes.UpdateInteger(target), 0);
    EXPECT_EQ(TData(1).UpdateBoolean(flag), 0);
}

TEST(TData, TextAndClone)
{
    EXPECT_EQ(TDataBool(1, true).GetAsText(), "True");
    EXPECT_EQ(TDataBool(1, false).GetAsText(), "False");
    EXPECT_EQ(TDataInt(1, -3).GetAsText(), "-3");
    EXPECT_EQ(TData(1).GetAsText(), "");
    EXPECT_EQ(TData(1).Clone(), nullptr);

    TDataBool original(9, true);
    original.SetAux(42);
    original.SetText("xy");
    const auto copy = original.Clone();
    const auto* asBool = dynamic_cast<const TDataBool*>(copy.get());
    ASSERT_NE(asBool, nullptr);
    EXPECT_EQ(asBool->ID(), 9);
    EXPECT_TRUE(asBool->Value());
    EXPECT_EQ(asBool->Aux(), 42);
    EXPECT_EQ(asBool->Text(), ""); // text is not copied

    TDataInt number(3, 11);
    number.SetAux(-1);
    const auto numberCopy = number.Clone();
    EXPECT_EQ(numberCopy->CompareInteger(11), 0);
    EXPECT_EQ(numberCopy->Aux(), -1);
}

TEST(TData, AssignFromTakesOnlyItsOwnKindAndIgnoresNull)
{
    TDataInt target(1, 4);
    EXPECT_FALSE(target.AssignFrom(nullptr));
    EXPECT_EQ(target.Value(), 4);
    const TDataBool flag(2, true);
    EXPECT_FALSE(target.AssignFrom(&flag));
    EXPECT_EQ(target.Value(), 4);
    const TDataInt source(3, 17);
    EXPECT_TRUE(target.AssignFrom(&source));
    EXPECT_EQ(target.Value(), 17);

    TDataBool boolTarget(1, false);
    EXPECT_FALSE(boolTarget.AssignFrom(nullptr));
    EXPECT_FALSE(boolTarget.AssignFrom(&source));
    EXPECT_TRUE(boolTarget.AssignFrom(&flag));
    EXPECT_TRUE(boolTarget.Value());
    EXPECT_FALSE(TData(1).AssignFrom(&source));
}

TEST(TUserCmd, LivesAsLongAsAHandlerKeepsIt)
{
    static int destroyed = 0;
    struct TrackedData : TDataInt {
        using TDataInt::TDataInt;
        ~TrackedData() override { ++destroyed; }
    };
    TRef<IUserCmd> kept;
    const TCmdProc handler = [&](const TRef<IUserCmd>& cmd, TCmdContext context) {
        EXPECT_EQ(context, 1);
        kept = cmd;
    };
    const TCmdProc ignoring = [](const TRef<IUserCmd>&, TCmdContext) {};

    handler(MakeRef<TUserCmd>(5, std::make_unique<TrackedData>(7, -1), 3, 4, -1, 0, 16, 15, 1023), 1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(kept->GetOwnerID(), 5);
    EXPECT_EQ(kept->GetToolID(), 3);
    EXPECT_EQ(kept->GetCtrlID(), 4);
    EXPECT_EQ(kept->GetParamA(), -1);
    EXPECT_EQ(kept->GetByteA(), 16);
    EXPECT_EQ(kept->GetByteB(), 15);
    EXPECT_EQ(kept->GetWordA(), 1023);
    EXPECT_EQ(kept->GetStateA(), 1);
    EXPECT_EQ(kept->GetStateB(), 0x7777);
    EXPECT_EQ(kept->GetStateC(), -1);
    EXPECT_EQ(kept->GetData()->ID(), 7);
    kept.Reset();
    EXPECT_EQ(destroyed, 1);

    ignoring(MakeRef<TUserCmd>(5, std::make_unique<TrackedData>(7, -1), 3, 4, -1, 0, 16, 15, 1023), 1);
    EXPECT_EQ(destroyed, 2);
}

TEST(TextHelpers, SafeFormatAndHints)
{
    EXPECT_EQ(SafeWideFormat("%d of %s", {3, "seven"}), "3 of seven");
    EXPECT_EQ(SafeWideFormat("%d", {"text"}), "RawFmtErr: %d");
    EXPECT_EQ(KeepText("mm"), "mm");
    EXPECT_EQ(JoinHints("", "x"), "x");
    EXPECT_EQ(JoinHints("a", ""), "a");
    EXPECT_EQ(JoinHints("a", "b"), "a|b");
}

} // namespace
