/*
 * Checks gradient records against hand-built byte sequences. Record assembles the fields in stream
 * order, and LoadRange replays them through a memory stream into TGradRange::LoadFromStream. The
 * tests then compare the parsed fields, the re-saved bytes, clones and failing inputs.
 * TStoredGradient wraps the same record behind three leading integers. Put appends a value's
 * in-memory bytes, so the layout follows the host's byte order and its 4-byte int and float.
 */
#include "kxGradRangeClass.h"
#include "kxGradServerClass.h"

#include "StreamLoader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& bytes, const void* value, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(value);
    bytes.insert(bytes.end(), p, p + size);
}

void PutInt(Bytes& bytes, int32_t value)
{
    Put(bytes, &value, 4);
}
void PutSingle(Bytes& bytes, float value)
{
    Put(bytes, &value, 4);
}

// A gradient record by hand: gamma 1, full turn 0, angle 0.5, second value 2,
// radial, name "Sky", the stops, then the closing value.
Bytes Record(int32_t stopCount, int32_t closing = 1)
{
    // Gamma and full turn take one byte each, so the angle starts at offset 2, the name length
    // sits at offsets 14 to 17 and the name at 18.
    Bytes bytes = { 1, 0 };
    PutSingle(bytes, 0.5f);
    PutSingle(bytes, 2.0f);
    PutInt(bytes, 1);
    PutInt(bytes, 3);
    Put(bytes, "Sky", 3);
    PutInt(bytes, stopCount);
    for (int32_t i = 0; i < stopCount; ++i) {
        // Each stop gets its own opaque colour with the index in the low byte, so the first and
        // last stops can be told apart.
        PutInt(bytes, int32_t(0xFF000000u + uint32_t(i)));
        // Positions run evenly from 0 to 1; the max keeps a single stop from dividing by zero and
        // gives it position 0.
        PutSingle(bytes, float(i) / float(std::max(stopCount - 1, 1)));
    }
    PutInt(bytes, closing);
    return bytes;
}

bool LoadRange(const Bytes& bytes, TGradRange& range)
{
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so it is reset before the record is read.
    stream.SetPosition(0);
    TDataStream data(stream);
    return range.LoadFromStream(data);
}

} // namespace

TEST(GradRange, RecordReadsAndWritesTheStatedBytes)
{
    TRef<TGradRange> range = MakeRef<TGradRange>();
    const Bytes record = Record(2);
    ASSERT_TRUE(LoadRange(record, *range));
    EXPECT_TRUE(range->Gamma);
    EXPECT_FALSE(range->FullTurn);
    EXPECT_EQ(range->Angle, 0.5f);
    EXPECT_EQ(range->SecondValue, 2.0f);
    EXPECT_EQ(range->Type, gtRadial);
    EXPECT_EQ(range->Name, "Sky");
    ASSERT_EQ(range->Stops.size(), 2u);
    EXPECT_EQ(range->FirstColor(), 0xFF000000u);
    EXPECT_EQ(range->LastColor(), 0xFF000001u);
    EXPECT_EQ(range->Stops[1].Position, 1.0f);
    plat::TMemoryStream written;
    TDataStream data(written);
    range->SaveToStream(data);
    // Saving must give back exactly the bytes that were read.
    EXPECT_EQ(written.Data(), record);
}

TEST(GradRange, StopCountsOutsideTheRangeOrAWrongEndFail)
{
    TRef<TGradRange> range = MakeRef<TGradRange>();
    // Counts of 0 and 10000 are refused while 9999 loads, and a closing value of 2 fails after the
    // stops are read.
    EXPECT_FALSE(LoadRange(Record(0), *range));
    EXPECT_FALSE(LoadRange(Record(10000), *range));
    EXPECT_FALSE(LoadRange(Record(3, 2), *range));
    EXPECT_EQ(range->Stops.size(), 3u) << "the stops read so far stay";
    EXPECT_TRUE(LoadRange(Record(9999), *range));
    const Bytes good = Record(2);
    // Every proper prefix of a good record, the empty one included, must fail.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(LoadRange(Bytes(good.begin(), good.begin() + long(length)), *range)) << length;
}

TEST(GradRange, CloneAndComparison)
{
    TRef<TGradRange> range = MakeRef<TGradRange>();
    ASSERT_TRUE(LoadRange(Record(3), *range));
    TRef<TGradRange> clone = TRef<TGradRange>::Adopt(range->Clone());
    EXPECT_TRUE(clone->SameAs(*range));
    EXPECT_EQ(clone->Name, "") << "the name is not copied";
    // SameAs compares positions exactly, so a shift of 1e-6 already counts as a difference.
    clone->Stops[1].Position += 1e-6f;
    EXPECT_FALSE(clone->SameAs(*range));
    TRef<TGradRange> empty = MakeRef<TGradRange>();
    EXPECT_EQ(empty->FirstColor(), 0u);
    EXPECT_EQ(empty->LastColor(), 0u);
}

TEST(GradRange, TransparencyScalesAlphaByTheFormula)
{
    struct Case {
        uint32_t color;
        int transparency;
        uint32_t expected;
    };
    // Transparency 0 leaves the colour as it is, 255 and 300 both give alpha 0, and the colour
    // channels stay the same in every case.
    const Case cases[] = {
        { 0xFF336699, 0, 0xFF336699 },
        { 0xFF336699, 128, 0x7E336699 }, // 255 x 32639 / 65536 = 126
        { 0xFF336699, 255, 0x00336699 },
        { 0x80336699, 64, 0x5F336699 }, // 128 x 49601 / 65536 = 96.9
        { 0xFF336699, 300, 0x00336699 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorWithTransparency(c.color, c.transparency), c.expected) << c.transparency;
}

TEST(StoredGradient, RecordNameAndSameness)
{
    Bytes bytes;
    // Three integers precede the range record: ID 7, owner value 2 and second value 5, read back
    // through GetID, OwnerValue and SecondValue.
    PutInt(bytes, 7);
    PutInt(bytes, 2);
    PutInt(bytes, 5);
    Bytes record = Record(2);
    // On a little-endian host, offset 14 is the low byte of the name length, so 3 becomes 0; the
    // next line removes the name bytes at 18 to 20.
    record[14] = 0; // name length 0: the name is empty
    record.erase(record.begin() + 18, record.begin() + 21);
    bytes.insert(bytes.end(), record.begin(), record.end());
    plat::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SetPosition(0);
    TDataStream data(stream);
    TRef<TStoredGradient> gradient = TRef<TStoredGradient>::Adopt(TStoredGradient::LoadFromStream(data));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->GetID(), 7);
    EXPECT_EQ(gradient->OwnerValue(), 2);
    EXPECT_EQ(gradient->SecondValue(), 5);
    // An empty name falls back to a name built from the ID.
    EXPECT_EQ(gradient->GetName(), "Gradient #7");
    plat::TMemoryStream written;
    TDataStream out(written);
    gradient->SaveToStream(out);
    EXPECT_EQ(written.Data(), bytes);

    TRef<TStorageItem> clone = TRef<TStorageItem>::Adopt(gradient->Clone());
    EXPECT_TRUE(gradient->IsSame(clone.get()));
    EXPECT_EQ(clone->GetID(), 7);

    // Ten bytes end inside the third leading integer, so loading must give no gradient.
    Bytes shortBytes(bytes.begin(), bytes.begin() + 10);
    plat::TMemoryStream shortStream;
    shortStream.WriteBuffer(shortBytes.data(), shortBytes.size());
    shortStream.SetPosition(0);
    TDataStream shortData(shortStream);
    EXPECT_FALSE(TStoredGradient::LoadFromStream(shortData));
}
