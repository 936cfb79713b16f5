#include "ReservedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using plat::TReservedMemory;

namespace {

const uint64_t Page = uint64_t(::sysconf(_SC_PAGESIZE));
const uint64_t Large = TReservedMemory::LargePageBytes;

// The memory all reservations hold, as the watch is told of it, the most at once, and
// the most one holds.
int64_t WatchedHeld = 0;
int64_t WatchedMost = 0;
uint64_t WatchedLargest = 0;

void Watched(uint64_t Before, uint64_t After)
{
    WatchedHeld += int64_t(After) - int64_t(Before);
    WatchedMost = std::max(WatchedMost, WatchedHeld);
    WatchedLargest = std::max(WatchedLargest, After);
}

// Whatever an earlier reservation left kept, given back: a reservation of large pages
// gives it back before it is made.
void GiveBackKept()
{
    ASSERT_TRUE(TReservedMemory().Reserve(Large));
}

class ReservedMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GiveBackKept();
        WatchedHeld = 0;
        WatchedMost = 0;
        WatchedLargest = 0;
        TReservedMemory::Watch(&Watched);
    }
    void TearDown() override { TReservedMemory::Watch(nullptr); }
};

sigjmp_buf FaultJump;

void JumpBack(int)
{
    siglongjmp(FaultJump, 1);
}

// Whether writing the byte faults, the fault caught.
bool WriteFaults(volatile uint8_t* Byte)
{
    struct sigaction jump {
    }, oldSegv {}, oldBus {};
    jump.sa_handler = &JumpBack;
    sigemptyset(&jump.sa_mask);
    sigaction(SIGSEGV, &jump, &oldSegv);
    sigaction(SIGBUS, &jump, &oldBus);
    // Changed between the jump's set-up and its return: only a volatile local keeps
    // the value it was last given.
    volatile bool faulted = true;
    if (sigsetjmp(FaultJump, 1) == 0) {
        *Byte = 1;
        faulted = false;
    }
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return faulted;
}

} // namespace

// A reservation far larger than the memory of any machine holds nothing until a part
// of it is made usable, and that part never moves as the usable span widens, down as
// well as up; what was written stays.
TEST_F(ReservedMemoryTest, GrowsInPlaceWithoutHoldingWhatIsNotUsable)
{
    TReservedMemory memory;
    const uint64_t size = uint64_t(1) << 40;
    ASSERT_TRUE(memory.Reserve(size));
    EXPECT_EQ(memory.Size(), size);
    EXPECT_EQ(memory.UsableBytes(), 0u);
    uint8_t* const data = memory.Data();
    const uint64_t middle = size / 2 + 100;

    const struct {
        const char* Name;
        uint64_t Start, End;
        int64_t UsableStart, UsableEnd; // from the middle's page
    } steps[] = {
        { "a few bytes within a page give the whole page", middle, middle + 10, 0, int64_t(Page) },
        { "up across pages", middle + Page, middle + 3 * Page + 1, 0, 4 * int64_t(Page) },
        { "down, the span between included", middle - 2 * Page, middle - 2 * Page + 1, -2 * int64_t(Page),
            4 * int64_t(Page) },
        { "a part already usable changes nothing", middle, middle + Page, -2 * int64_t(Page), 4 * int64_t(Page) },
    };
    const uint64_t middlePage = middle / Page * Page;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        ASSERT_TRUE(memory.MakeUsable(step.Start, step.End));
        EXPECT_EQ(memory.Data(), data);
        EXPECT_EQ(memory.UsableBytes(), uint64_t(step.UsableEnd - step.UsableStart));
        EXPECT_EQ(WatchedHeld, int64_t(memory.UsableBytes()));
        std::memset(data + step.Start, 0x5A, step.End - step.Start);
        EXPECT_EQ(data[middle], 0x5A) << "what was written first stays";
        EXPECT_TRUE(WriteFaults(data + middlePage + step.UsableStart - 1)) << "the byte below the span";
        EXPECT_TRUE(WriteFaults(data + middlePage + step.UsableEnd)) << "the byte above the span";
    }
    EXPECT_EQ(WatchedLargest, 6 * Page);
}

// Bytes beyond the size are refused, the usable span as it was; when the reservation
// ends, its usable bytes are told as given back.
TEST_F(ReservedMemoryTest, RefusesBytesBeyondItsSizeAndGivesAllBack)
{
    {
        TReservedMemory memory;
        ASSERT_TRUE(memory.Reserve(10 * Page + 1));
        ASSERT_TRUE(memory.MakeUsable(0, Page));
        EXPECT_FALSE(memory.MakeUsable(Page, 10 * Page + 2));
        EXPECT_FALSE(memory.MakeUsable(3 * Page, 2 * Page));
        EXPECT_EQ(memory.UsableBytes(), Page);
        ASSERT_TRUE(memory.MakeUsable(10 * Page, 10 * Page + 1)) << "the last byte lies on a page of its own";
        EXPECT_EQ(memory.UsableBytes(), 11 * Page);
        memory.Data()[10 * Page] = 1;

        TReservedMemory moved(std::move(memory));
        EXPECT_EQ(moved.UsableBytes(), 11 * Page);
        EXPECT_EQ(moved.Data()[10 * Page], 1);
        EXPECT_EQ(memory.Data(), nullptr);
        EXPECT_EQ(WatchedHeld, int64_t(11 * Page));
    }
    EXPECT_EQ(WatchedHeld, 0);
}

// The usable bytes beyond a point are given back, but for the rest of the page the
// point lies on; what lies before it stays as it was written, and the span can widen
// again.
TEST_F(ReservedMemoryTest, GivesBackWhatLiesBeyondAPoint)
{
    TReservedMemory memory;
    ASSERT_TRUE(memory.Reserve(10 * Page));
    ASSERT_TRUE(memory.MakeUsable(2 * Page, 8 * Page));
    uint8_t* const data = memory.Data();
    std::memset(data + 2 * Page, 0x5A, 6 * Page);
    const struct {
        const char* Name;
        uint64_t From;
        uint64_t UsableBytes;
    } steps[] = {
        { "beyond the span: nothing", 9 * Page, 6 * Page },
        { "within a page: the rest of the page stays", 5 * Page + 1, 4 * Page },
        { "on a page's start", 4 * Page, 2 * Page },
        { "before the span: all of it", Page, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        memory.GiveBackFrom(step.From);
        EXPECT_EQ(memory.UsableBytes(), step.UsableBytes);
        EXPECT_EQ(WatchedHeld, int64_t(step.UsableBytes));
        if (step.UsableBytes != 0) {
            EXPECT_EQ(data[2 * Page + step.UsableBytes - 1], 0x5A) << "the last byte kept";
            EXPECT_TRUE(WriteFaults(data + 2 * Page + step.UsableBytes)) << "the first byte given back";
        }
    }
    EXPECT_TRUE(WriteFaults(data + 2 * Page));
    ASSERT_TRUE(memory.MakeUsable(7 * Page, 7 * Page + 1));
    EXPECT_EQ(memory.UsableBytes(), Page);
    EXPECT_EQ(data[7 * Page], 0) << "a page given back comes again cleared";
}

// A size the system tells of this process, as "VmData:" (its private writable memory,
// which its data limit bounds) or "VmSize:" (its address space).
uint64_t StatusBytes(const std::string& Field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(Field, 0) == 0)
            return std::stoull(line.substr(Field.size())) * 1024;
    return 0;
}

// Memory beyond what the process may have is refused, the usable span as it was and
// still usable, and can be had once the process may have it.
TEST_F(ReservedMemoryTest, RefusesMemoryBeyondWhatTheProcessMayHave)
{
    TReservedMemory memory;
    const uint64_t big = uint64_t(128) << 20;
    ASSERT_TRUE(memory.Reserve(big + Page));
    ASSERT_TRUE(memory.MakeUsable(big, big + 1));
    const uint64_t data = StatusBytes("VmData:");
    ASSERT_NE(data, 0u);
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_DATA, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = rlim_t(data + (uint64_t(64) << 20));
    ASSERT_EQ(setrlimit(RLIMIT_DATA, &tight), 0);
    const bool made = memory.MakeUsable(0, 1);
    setrlimit(RLIMIT_DATA, &old);
    EXPECT_FALSE(made);
    EXPECT_EQ(memory.UsableBytes(), Page);
    EXPECT_EQ(WatchedHeld, int64_t(Page));
    memory.Data()[big] = 1;
    EXPECT_TRUE(WriteFaults(memory.Data() + big - 1));
    ASSERT_TRUE(memory.MakeUsable(0, 1));
    EXPECT_EQ(memory.UsableBytes(), big + Page);
    EXPECT_EQ(memory.Data()[big], 1);
}

// Address space that cannot be had is refused, nothing reserved.
TEST_F(ReservedMemoryTest, RefusesASizeNoAddressSpaceHolds)
{
    TReservedMemory memory;
    EXPECT_FALSE(memory.Reserve(UINT64_MAX - 10));
    EXPECT_FALSE(memory.Reserve(0));
    EXPECT_EQ(memory.Data(), nullptr);
    EXPECT_EQ(memory.Size(), 0u);
}

// A reservation of large pages begins on a large page's bound, wherever the system
// would place it, so that spans made usable by whole large pages lie on large pages.
TEST_F(ReservedMemoryTest, LargePagesLieOnTheirBound)
{
    for (const uint64_t size : { Large, 3 * Large + 1, uint64_t(1) << 40 }) {
        SCOPED_TRACE(size);
        TReservedMemory memory;
        ASSERT_TRUE(memory.Reserve(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.Data()) % Large, 0u);
        ASSERT_TRUE(memory.MakeUsable(0, std::min(size, 4 * Large)));
        memory.Data()[memory.UsableBytes() - 1] = 1;
    }
}

namespace {

// A reservation ended with its first Usable bytes written 0x5A, its address.
uint8_t* EndedWritten(uint64_t Size, uint64_t Usable)
{
    TReservedMemory ended;
    if (!ended.Reserve(Size) || !ended.MakeUsable(0, Usable))
        return nullptr;
    std::memset(ended.Data(), 0x5A, Usable);
    return ended.Data();
}

} // namespace

// An owner that overwrites what it uses takes over the pages an ended reservation held,
// still holding what was written, without the system clearing them; those it gives
// back come again cleared.
TEST_F(ReservedMemoryTest, AnOverwritingOwnerTakesOverThePagesOfOneEndedBefore)
{
    uint8_t* const ended = EndedWritten(4 * Large, 3 * Large - 100);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(WatchedHeld, int64_t(3 * Large)) << "the pages kept are held still";

    TReservedMemory next;
    ASSERT_TRUE(next.ReserveForOverwrite(2 * Large + 1));
    EXPECT_EQ(next.Data(), ended);
    EXPECT_EQ(next.HeldBytes(), 3 * Large);
    EXPECT_EQ(next.UsableBytes(), 0u);
    ASSERT_TRUE(next.MakeUsable(0, 2 * Large + 1));
    EXPECT_EQ(WatchedHeld, int64_t(3 * Large)) << "no more than the pages taken over";
    EXPECT_EQ(next.Data()[2 * Large], 0x5A) << "the page written before, not a cleared one";

    next.GiveBackFrom(Large);
    EXPECT_EQ(next.HeldBytes(), Large);
    EXPECT_EQ(WatchedHeld, int64_t(Large));
    ASSERT_TRUE(next.MakeUsable(0, 2 * Large + 1));
    EXPECT_EQ(next.Data()[Large - 1], 0x5A);
    EXPECT_EQ(next.Data()[Large], 0) << "held pages given back come again cleared";
}

// What is not taken over: pages come cleared and none are held.
TEST_F(ReservedMemoryTest, OnlyAnOverwritingOwnerOfNoMoreTakesOverALargeReservationOfUpTo32MiB)
{
    const struct {
        const char* Name;
        uint64_t EndedSize, EndedUsable;
        bool Overwrites;
        uint64_t NextSize;
    } cases[] = {
        { "an owner that may read before it writes", 4 * Large, 4 * Large, false, 2 * Large },
        { "more than was ended", 2 * Large, 2 * Large, true, 2 * Large + 1 },
        { "one ended of more than 32 MiB", (uint64_t(32) << 20) + Large, Large, true, Large },
        { "one ended within a large page", Large - Page, Large - Page, true, Large - Page },
        { "one ended with nothing usable from its start", 4 * Large, 0, true, Large },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        GiveBackKept();
        if (c.EndedUsable != 0)
            ASSERT_NE(EndedWritten(c.EndedSize, c.EndedUsable), nullptr);
        else
            ASSERT_TRUE(TReservedMemory().Reserve(c.EndedSize));
        TReservedMemory next;
        ASSERT_TRUE(c.Overwrites ? next.ReserveForOverwrite(c.NextSize) : next.Reserve(c.NextSize));
        EXPECT_EQ(next.HeldBytes(), 0u);
        ASSERT_TRUE(next.MakeUsable(0, c.NextSize));
        EXPECT_EQ(next.Data()[0], 0);
        EXPECT_EQ(next.Data()[c.NextSize - 1], 0);
    }
}

// The pages kept for the next owner are given up where the system would otherwise
// refuse even a small reservation for want of address space.
TEST_F(ReservedMemoryTest, WhatIsKeptIsGivenUpForAReservationThatNeedsIt)
{
    EXPECT_EXIT(
        {
            if (EndedWritten(uint64_t(32) << 20, Large) == nullptr)
                std::_Exit(2);
            rlimit tight {};
            tight.rlim_cur = tight.rlim_max = rlim_t(StatusBytes("VmSize:") + Large / 2);
            setrlimit(RLIMIT_AS, &tight);
            TReservedMemory next;
            std::_Exit(next.Reserve(Large - Page) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A kept reservation too small to be taken over by the next large one, or kept for an
// owner the next is not, is given back before the next is made: the most held at once
// is the next one's pages, not those beside what was kept.
TEST_F(ReservedMemoryTest, WhatIsKeptIsGivenBackBeforeALargeReservationThatDoesNotTakeItOver)
{
    const struct {
        const char* Name;
        bool Overwrites;
        uint64_t NextSize;
    } cases[] = {
        { "larger, for an owner that overwrites", true, 8 * Large },
        { "larger", false, 8 * Large },
        { "smaller, for an owner that may read before it writes", false, 2 * Large },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        GiveBackKept();
        WatchedHeld = 0;
        ASSERT_NE(EndedWritten(4 * Large, 4 * Large), nullptr);
        EXPECT_EQ(WatchedHeld, int64_t(4 * Large)) << "the pages kept are held still";
        WatchedMost = WatchedHeld;
        {
            TReservedMemory next;
            ASSERT_TRUE(c.Overwrites ? next.ReserveForOverwrite(c.NextSize) : next.Reserve(c.NextSize));
            EXPECT_EQ(WatchedHeld, 0) << "what was kept is given back";
            ASSERT_TRUE(next.MakeUsable(0, c.NextSize));
            EXPECT_EQ(WatchedMost, int64_t(std::max(4 * Large, c.NextSize)));
        }
    }
}
