#include "FuzzSupport.h"

#include "FileText.h"
#include "LabelRipJobManagerClass.h"
#include "NumberText.h"
#include "Paths.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

// The slab queue file on any text, over a jobs folder of three slabs: the order it
// gives stays as it was read while nothing changes it, and once a slab from elsewhere
// joins the queue, the queue is written back and read back as the same order.
namespace {

void WriteSlab(const std::string& Folder, const std::string& JobFolder, int32_t Number)
{
    const TRipJobPackedPos Pos;
    plat::WriteFileAtomically(Folder + PackedSlabFileName(Number),
        "[Info]\r\nJobID=" + plat::IntToStr(Number) + "\r\n[Jobs]\r\nJobCount=1\r\nJob000=" + JobFolder
            + "job.RipJob\r\n[RPA]\r\nCount=1\r\nPos000=" + PackedPosToHex(Pos) + "\r\n");
}

std::string Folder()
{
    static QTemporaryDir Dir;
    static bool Made = false;
    const std::string Path = Dir.path().toStdString() + "/";
    if (Made)
        return Path;
    Made = true;
    plat::WriteFileAtomically(Path + "job.cmf", "artwork");
    plat::WriteFileAtomically(
        Path + "job.RipJob", "[Job]\r\nSrcFile=job.cmf\r\n[FullBounds]\r\nMaxX=40\r\nMaxY=30\r\n");
    for (int32_t Number : { 1, 2, 3 })
        WriteSlab(Path, Path, Number);
    return Path;
}

// Slab 4, in a folder of its own.
std::string SlabElsewhere()
{
    static QTemporaryDir Dir;
    const std::string Path = Dir.path().toStdString() + "/";
    if (!plat::FileExists(Path + PackedSlabFileName(4)))
        WriteSlab(Path, Folder(), 4);
    return Path + PackedSlabFileName(4);
}

// The order of the slabs scanned, after the one Joining names (when not empty) joined
// them; the manager ends after.
std::vector<int32_t> ScannedOrder(const std::string& Path, const std::string& Joining = {})
{
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Path);
    Manager->ScanSlabs();
    if (!Joining.empty())
        Manager->AddSlab(Manager->LoadSlab(Joining).get());
    std::vector<int32_t> Order;
    for (int I = 0; I < Manager->SlabCount(); ++I)
        Order.push_back(Manager->GetSlab(I)->JobID);
    return Order;
}

std::string QueueFile(const std::string& Path)
{
    std::string Text;
    plat::ReadWholeFile(Path + "~PackedQueueList.tmp", Text);
    return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const std::string Path = Folder();
    const std::string Input(fuzz::AsText(data, size));
    fuzz::Check(plat::WriteFileAtomically(Path + "~PackedQueueList.tmp", Input), "the input is written");
    const std::vector<int32_t> Order = ScannedOrder(Path);
    fuzz::Check(Order.size() == 3, "every slab is listed once");
    fuzz::Check(QueueFile(Path) == Input, "a queue nothing changed is not written");
    const std::vector<int32_t> Joined = ScannedOrder(Path, SlabElsewhere());
    fuzz::Check(Joined.size() == 4 && Joined.back() == 4, "the slab that joined comes last");
    std::string Expected;
    for (int32_t Number : Joined)
        Expected += plat::IntToStr(Number) + "\r\n";
    fuzz::Check(QueueFile(Path) == Expected, "the changed queue is written back");
    fuzz::Check(ScannedOrder(Path) == Order, "the queue written back reads back the same order");
    return 0;
}
