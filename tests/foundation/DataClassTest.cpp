/*
 * Exercises the typed value classes. TData carries an ID, an aux number and text; TDataInt and
 * TDataBool add a value. Compare, Update and AssignFrom act on that value when the kinds match.
 * Compare methods return 1, 0 or -1, and -2 on a kind mismatch or null. TUserCmd must live exactly
 * as long as some TRef holds it. The stream tests build exact byte images to pin the stored format
 * and to check that CreateFromStream returns null for corrupt images.
 */
#include "DataClass.h"

#include <gtest/gtest.h>

namespace {

TEST(TData, ComparisonsOfIntegerAndBooleanValues)
{
    const TDataInt seven(7, 5);
    // The result follows the argument against the value: 9 above 7 gives 1 and 1 below gives -1.
    EXPECT_EQ(seven.CompareInteger(9), 1);
    EXPECT_EQ(seven.CompareInteger(5), 0);
    EXPECT_EQ(seven.CompareInteger(1), -1);
    EXPECT_EQ(seven.CompareBoolean(true), -2);

    const TDataBool no(1, false), yes(2, true);
    // Booleans order false before true, so false compared with true gives 1.
    EXPECT_EQ(no.CompareBoolean(true), 1);
    EXPECT_EQ(yes.CompareBoolean(false), -1);
    EXPECT_EQ(yes.CompareBoolean(true), 0);
    EXPECT_EQ(yes.CompareInteger(1), -2);

    const TDataInt three(3, 3);
    // CompareWith puts the argument's value against this one's, so three against seven gives -1.
    // Mixed kinds and null give -2.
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
    // An equal value leaves the target alone and returns 0. A different one is written and returns
    // 1.
    EXPECT_EQ(five.UpdateInteger(target), 0);
    target = 8;
    EXPECT_EQ(five.UpdateInteger(target), 1);
    EXPECT_EQ(target, 5);

    const TDataBool yes(1, true);
    bool flag = false;
    EXPECT_EQ(yes.UpdateBoolean(flag), 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(yes.UpdateBoolean(flag), 0);
    // An update of the other kind, or from a bare TData, changes nothing and returns 0.
    EXPECT_EQ(yes.UpdateInteger(target), 0);
    EXPECT_EQ(TData(1).UpdateBoolean(flag), 0);
}

TEST(TData, TextAndClone)
{
    EXPECT_EQ(TDataBool(1, true).GetAsText(), "True");
    EXPECT_EQ(TDataBool(1, false).GetAsText(), "False");
    EXPECT_EQ(TDataInt(1, -3).GetAsText(), "-3");
    EXPECT_EQ(TData(1).GetAsText(), "");
    // A bare TData has no value to show and Clone gives null for it.
    EXPECT_EQ(TData(1).Clone(), nullptr);

    TDataBool original(9, true);
    original.SetAux(42);
    original.SetText("xy");
    // The copy keeps the class, ID, value and aux number.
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
    // AssignFrom takes a value only from a non-null source of the same class and returns whether
    // it did. Otherwise the old value stays.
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
    // It is static so the local class's destructor, which cannot capture, can count destructions.
    static int destroyed = 0;
    struct TrackedData : TDataInt {
        using TDataInt::TDataInt;
        ~TrackedData() override { ++destroyed; }
    };
    TRef<IUserCmd> kept;
    const TCmdProc handler = [&](const TRef<IUserCmd>& cmd, TCmdContext context) {
        EXPECT_EQ(context, 1);
        // Copying the reference into kept is what keeps the command alive after the call.
        kept = cmd;
    };
    const TCmdProc ignoring = [](const TRef<IUserCmd>&, TCmdContext) {};

    // When the temporary reference ends, only kept still holds the command, so nothing is
    // destroyed yet.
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
    // Releasing the last reference destroys the command and the data it owns, which TrackedData
    // counts.
    kept.Reset();
    EXPECT_EQ(destroyed, 1);

    // A handler that keeps nothing lets the command and its data die when the temporary ends.
    ignoring(MakeRef<TUserCmd>(5, std::make_unique<TrackedData>(7, -1), 3, 4, -1, 0, 16, 15, 1023), 1);
    EXPECT_EQ(destroyed, 2);

    // Built straight into an interface reference, as windows build their commands.
    {
        TRef<IUserCmd> cmd(new TUserCmd(5, std::make_unique<TrackedData>(7, -1), 3, 4, -1, 0, 16, 15, 1023));
        handler(cmd, 1);
    }
    // The scoped cmd is gone, but kept still holds the command, so the count only moves once kept
    // is reset.
    EXPECT_EQ(destroyed, 2);
    kept.Reset();
    EXPECT_EQ(destroyed, 3);
}

TEST(TextHelpers, SafeFormatAndHints)
{
    EXPECT_EQ(SafeWideFormat("%d of %s", { 3, "seven" }), "3 of seven");
    // A format that does not fit its arguments yields the raw format behind a RawFmtErr prefix
    // instead of failing.
    EXPECT_EQ(SafeWideFormat("%d", { "text" }), "RawFmtErr: %d");
    EXPECT_EQ(KeepText("mm"), "mm");
    EXPECT_EQ(JoinHints("", "x"), "x");
    EXPECT_EQ(JoinHints("a", ""), "a");
    // Hints are joined with a bar only when both are non-empty. An empty side yields the other one
    // unchanged.
    EXPECT_EQ(JoinHints("a", "b"), "a|b");
}

} // namespace

#include "ByteStream.h"

namespace {

// Lays out each value low byte first. The cast through uint32_t lets negative values keep their
// two's complement bits.
std::vector<uint8_t> Int32Bytes(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

plat::TMemoryStream StreamOf(const std::vector<uint8_t>& bytes)
{
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Rewinds so the reader starts at the first written byte.
    stream.SetPosition(0);
    return stream;
}

TEST(TDataStream, IntegerValueHasItsFixedByteForm)
{
    TDataInt value(7, 0x01020304);
    value.SetText("ab");
    plat::TMemoryStream stream;
    value.WriteToStream(stream);

    // The byte count 16 covers the ID, the character count, two 2-byte UTF-16 units and the 4-byte
    // value. Five 32-bit words plus 4 text bytes plus 4 value bytes make 28. The value is stored
    // low byte first, as 4, 3, 2, 1.
    std::vector<uint8_t> expected = Int32Bytes({ 12345678, 102, 16, 7, 2 });
    expected.insert(expected.end(), { 'a', 0, 'b', 0, 4, 3, 2, 1 });
    EXPECT_EQ(stream.Data(), expected);
    EXPECT_EQ(stream.Size(), 28);
}

TEST(TDataStream, ValuesReadBackWithTheirClassTextAndValue)
{
    plat::TMemoryStream stream;
    TData plain(3);
    plain.SetText("plain");
    TDataInt number(4, -9);
    number.SetText("Zoom \xC3\xA9\xF0\x9F\x98\x80"); // a BMP letter and a surrogate pair
    TDataBool flag(5, true);
    for (const TData* data : std::initializer_list<const TData*> { &plain, &number, &flag })
        data->WriteToStream(stream);
    stream.SetPosition(0);

    const auto first = TData::CreateFromStream(stream);
    const auto second = TData::CreateFromStream(stream);
    const auto third = TData::CreateFromStream(stream);
    // Each read consumes one record, so the three return in write order and a read at the end
    // yields null.
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(typeid(*first), typeid(TData));
    EXPECT_EQ(first->Text(), "plain");
    EXPECT_EQ(second->ID(), 4);
    // Comparing with the source's own Text checks that the text survives the UTF-16 round trip
    // unchanged.
    EXPECT_EQ(second->Text(), number.Text());
    EXPECT_EQ(second->CompareInteger(-9), 0);
    EXPECT_EQ(third->GetAsText(), "True");
    EXPECT_EQ(TData::CreateFromStream(stream), nullptr); // end of stream
}

TEST(TDataStream, TextIsTakenUnitByUnitWithNoByteOrderGuess)
{
    // Leading U+FEFF or U+FFFE units are text like any other, in both directions.
    const struct {
        std::vector<uint8_t> units;
        const char* utf8;
    } cases[] = {
        { { 0xFF, 0xFE, 'A', 0 },
            "\xEF\xBB\xBF"
            "A" },
        { { 0xFE, 0xFF, 'A', 0 },
            "\xEF\xBF\xBE"
            "A" },
        { { 0xFE, 0xFF, 0xFE, 0xFF, 0x00, 0xFF }, "\xEF\xBF\xBE\xEF\xBF\xBE\xEF\xBC\x80" },
    };
    for (const auto& c : cases) {
        const auto count = static_cast<int32_t>(c.units.size() / 2);
        // The byte count is 8 for the ID and character count plus 2 per unit. No value bytes
        // follow the text.
        std::vector<uint8_t> bytes = Int32Bytes({ 12345678, 101, 8 + 2 * count, 9, count });
        bytes.insert(bytes.end(), c.units.begin(), c.units.end());
        plat::TMemoryStream stream = StreamOf(bytes);
        const auto value = TData::CreateFromStream(stream);
        ASSERT_TRUE(value) << c.utf8;
        EXPECT_EQ(value->Text(), c.utf8);
        plat::TMemoryStream written;
        value->WriteToStream(written);
        // Writing the value back must reproduce the input bytes exactly.
        EXPECT_EQ(written.Data(), bytes) << c.utf8;
    }
}

TEST(TDataStream, CorruptBytesAreRefusedWithoutLargeAllocations)
{
    const std::vector<uint8_t> text2 = { 'a', 0, 'b', 0 };
    auto with = [](std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<uint8_t> value = { 4, 3, 2, 1 };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "wrong magic", with(Int32Bytes({ 12345679, 102, 16, 7, 2 }), with(text2, value)) },
        { "unknown type", with(Int32Bytes({ 12345678, 104, 16, 7, 2 }), with(text2, value)) },
        { "byte count beyond the stream", with(Int32Bytes({ 12345678, 102, 0x7FFFFFF0, 7, 2 }), with(text2, value)) },
        { "negative byte count", with(Int32Bytes({ 12345678, 102, -16, 7, 2 }), with(text2, value)) },
        { "huge character count", with(Int32Bytes({ 12345678, 102, 16, 7, 0x3FFFFFFF }), with(text2, value)) },
        { "negative character count", with(Int32Bytes({ 12345678, 102, 16, 7, -2 }), with(text2, value)) },
        { "counts disagree", with(Int32Bytes({ 12345678, 102, 16, 7, 1 }), with(text2, value)) },
        { "truncated value", with(Int32Bytes({ 12345678, 102, 16, 7, 2 }), with(text2, { 4, 3 })) },
        { "truncated header", Int32Bytes({ 12345678, 102 }) },
    };
    // Each image differs from the valid integer image in one field or in its length. In "counts
    // disagree", one character accounts for 4 + 4 + 2 + 4 = 14 bytes, not the declared 16.
    for (const auto& c : cases) {
        plat::TMemoryStream stream = StreamOf(c.bytes);
        EXPECT_EQ(TData::CreateFromStream(stream), nullptr) << c.name;
    }
}

} // namespace
