#include "FuzzSupport.h"

#include "FileText.h"
#include "LabelRipJobManagerClass.h"
#include "NumberText.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

// The slab queue file on any text, over a jobs folder of three slabs: the order it
// gives is written back and read back as the same order.
namespace {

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
    TRipJobPackedPos Pos;
    for (int32_t Number : { 1, 2, 3 }) {
        plat::WriteFileAtomically(Path + PackedSlabFileName(Number),
            "[Info]\r\nJobID=" + plat::IntToStr(Number) + "\r\n[Jobs]\r\nJobCount=1\r\nJob000=" + Path
                + "job.RipJob\r\n[RPA]\r\nCount=1\r\nPos000=" + PackedPosToHex(Pos) + "\r\n");
    }
    return Path;
}

std::vector<int32_t> ScannedOrder(const std::string& Path)
{
    TRef<TRipFileManager> Manager = MakeRef<TRipFileManager>(Path);
    Manager->ScanSlabs();
    std::vector<int32_t> Order;
    for (int I = 0; I < Manager->SlabCount(); ++I)
        Order.push_back(Manager->GetSlab(I)->JobID);
    return Order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const std::string Path = Folder();
    fuzz::Check(
        plat::WriteFileAtomically(Path + "~PackedQueueList.tmp", fuzz::AsText(data, size)), "the input is written");
    const std::vector<int32_t> Order = ScannedOrder(Path);
    fuzz::Check(Order.size() == 3, "every slab is listed once");
    std::string Written;
    plat::ReadWholeFile(Path + "~PackedQueueList.tmp", Written);
    std::string Expected;
    for (int32_t Number : Order)
        Expected += plat::IntToStr(Number) + "\r\n";
    fuzz::Check(Written == Expected, "the queue written back is the order read");
    fuzz::Check(ScannedOrder(Path) == Order, "the queue written back reads back the same order");
    return 0;
}
