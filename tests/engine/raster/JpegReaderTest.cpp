#include "JpegReader.h"

#include "JpegSamples.h"
#include "LargestAllocation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace jpegsample;

std::string Written(const QTemporaryDir& Dir, const std::string& Name, const TBytes& Bytes)
{
    const std::string name = Dir.filePath(QString::fromStdString(Name)).toStdString();
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return name;
}

TBytes FileBytes(const std::string& Name)
{
    std::ifstream in(Name, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Grey and colour files are decoded straight into the image's pixels, CMYK files
// through their inks; every pixel is opaque.
TEST(JpegReader, WholeFilesAreRead)
{
    QTemporaryDir dir;
    for (const TWhole& c : Whole()) {
        SCOPED_TRACE(c.Name);
        std::string error;
        const auto picture = ReadJpegFile(Written(dir, "whole.jpg", c.Bytes), error);
        ASSERT_TRUE(picture) << error;
        ASSERT_EQ(picture->Image.size(), QSize(256, 256));
        const QRgb inside = BlockMean(picture->Image, 200, 56);
        EXPECT_NEAR(qRed(inside), qRed(c.Mean), 4);
        EXPECT_NEAR(qGreen(inside), qGreen(c.Mean), 4);
        EXPECT_NEAR(qBlue(inside), qBlue(c.Mean), 4);
        for (const int y : { 0, 128, 255 }) {
            const auto* line = reinterpret_cast<const uint32_t*>(picture->Image.constScanLine(y));
            EXPECT_EQ(line[0] >> 24, 0xFFu);
            EXPECT_EQ(line[255] >> 24, 0xFFu);
        }
    }
}

// libjpeg carries on past data cut short or corrupt, making up the rest of the
// picture and only warning: the reader refuses such a file and says why.
TEST(JpegReader, DamagedFilesAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    for (const TDamaged& c : Damaged()) {
        SCOPED_TRACE(c.Name);
        const std::string name = Written(dir, "damaged.jpg", c.Bytes);
        std::string error;
        EXPECT_FALSE(ReadJpegFile(name, error));
        EXPECT_NE(error.find("The JPEG image " + name + " is damaged: " + c.Reason), std::string::npos) << error;
    }
}

// A file of a few bytes that claims a huge image takes memory for what its data holds:
// rows as far as they decode (a file whose data ends after 64 rows is refused having
// taken memory for those rows), and nothing for coefficients of several scans that it
// has too few bytes to hold.
TEST(JpegReader, AFileClaimingAHugeImageTakesMemoryInProportionToItsSize)
{
    std::vector<TClaim> cases = ClaimingHuge(9492, 23553);
    cases.push_back({ "583 bytes claiming 9492 x 23553",
        FileBytes(std::string(LABELCUT_TEST_DATA) + "/artwork/jpeg-claims-9492x23553.jpg"),
        "cannot be read as a JPEG image: Corrupt JPEG data" });
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Bytes.empty());
        const std::string name = Written(dir, "claim.jpg", c.Bytes);
        std::string error;
        TLargestAllocation largest;
        if (!largest.Watching())
            GTEST_SKIP() << "allocations can be watched only in a sanitizer build";
        EXPECT_FALSE(ReadJpegFile(name, error));
        // A few megabytes for each kilobyte stored.
        const uint64_t allowed = c.Bytes.size() * 2048;
        EXPECT_LE(largest.Bytes(), allowed) << c.Bytes.size() << " bytes stored";
        EXPECT_LE(largest.MostHeld(), allowed) << c.Bytes.size() << " bytes stored";
        EXPECT_NE(error.find(name + " " + c.Refusal), std::string::npos) << error;
    }
}
