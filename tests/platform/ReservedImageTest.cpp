#include "ReservedImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

using plat::TReservedMemory;

namespace {

// The memory all reservations hold, as the watch is told of it.
int64_t Usable = 0;

void Watched(uint64_t Before, uint64_t After)
{
    Usable += int64_t(After) - int64_t(Before);
}

// Memory of Bytes made usable, all of it.
TReservedMemory UsableMemory(uint64_t Bytes)
{
    TReservedMemory memory;
    EXPECT_TRUE(memory.Reserve(Bytes));
    EXPECT_TRUE(memory.MakeUsable(0, Bytes));
    return memory;
}

} // namespace

// The image's pixels are the memory's, which stays until the image's last copy ends;
// when Qt makes no image of the size, the memory is given back at once.
TEST(ReservedImage, TheImageOwnsTheMemoryOrGivesItBack)
{
    Usable = 0;
    TReservedMemory::Watch(&Watched);
    {
        TReservedMemory memory = UsableMemory(4 * 2 * 4);
        const uint8_t* pixels = memory.Data();
        QImage copy;
        {
            const QImage image = plat::ImageOverReserved(std::move(memory), 4, 2, QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.constBits(), pixels);
            EXPECT_EQ(image.bytesPerLine(), 16);
            copy = image;
        }
        EXPECT_GT(Usable, 0) << "a copy still holds the pixels";
        EXPECT_EQ(copy.constBits(), pixels);
    }
    EXPECT_EQ(Usable, 0);
    {
        const QImage none = plat::ImageOverReserved(UsableMemory(16), 0, 4, QImage::Format_ARGB32);
        EXPECT_TRUE(none.isNull());
        EXPECT_EQ(Usable, 0);
    }
    TReservedMemory::Watch(nullptr);
}
