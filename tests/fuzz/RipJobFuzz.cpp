/*
 * Writes the input to in.RipJob, loads it, saves the result to out.RipJob and loads that. The
 * second load must succeed exactly when the first did, and every compared field must match. The
 * folder is static, so each run reuses both files.
 */
#include "FuzzSupport.h"

#include "FileText.h"
#include "RipJobClass.h"

#include <QTemporaryDir>

#include <cstdio>
#include <string>

// The job file reader on any text: every value it reads is written back and reads
// back the same.
namespace {

// Dates are compared through JobDateToText, so two dates count as equal when their text forms are;
// every other field is compared with ==.
bool SameJob(const TRipfileData& A, const TRipfileData& B)
{
    return A.RipQueID == B.RipQueID && A.FZOrder == B.FZOrder && A.FJobID == B.FJobID && A.Copies == B.Copies
        && A.QtyDone == B.QtyDone && JobDateToText(A.Date) == JobDateToText(B.Date) && A.SrcFile == B.SrcFile
        && A.JobName == B.JobName && A.Preview == B.Preview && A.CutGeo == B.CutGeo && A.FullPrev == B.FullPrev
        && A.JobText == B.JobText && A.UseCropMarks == B.UseCropMarks && A.UseJobText == B.UseJobText
        && A.WeedBorder == B.WeedBorder && A.FullBounds == B.FullBounds && A.ClipBounds == B.ClipBounds
        && A.IsClipped == B.IsClipped && A.ScaleX == B.ScaleX && A.ScaleY == B.ScaleY && A.JobBleed == B.JobBleed
        && A.IsTiled == B.IsTiled && A.TileNo == B.TileNo && A.TileColNo == B.TileColNo && A.TileRowNo == B.TileRowNo
        && A.UseTileNums == B.UseTileNums && A.RGBCorrection == B.RGBCorrection && A.SpotFlags == B.SpotFlags
        && A.ContrastCrv == B.ContrastCrv && A.IsContourCut == B.IsContourCut && A.XCount == B.XCount
        && A.YCount == B.YCount && A.Padding == B.Padding && A.GapX == B.GapX && A.GapY == B.GapY && A.WBGap == B.WBGap
        && A.RegMrk == B.RegMrk && A.CutJID == B.CutJID && A.IsRawCmykData == B.IsRawCmykData
        && A.ScaledClipBounds == B.ScaledClipBounds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    static QTemporaryDir Dir;
    const std::string In = Dir.path().toStdString() + "/in.RipJob";
    const std::string Out = Dir.path().toStdString() + "/out.RipJob";
    fuzz::Check(plat::WriteFileAtomically(In, fuzz::AsText(data, size)), "the input is written");
    // Removing the previous run's output means the second load sees only what this run's
    // SaveToFile wrote, or no file at all.
    std::remove(Out.c_str());

    TRef<TRipfileData> Read = MakeRef<TRipfileData>();
    const bool Loaded = Read->LoadFromFile(In);
    // The job is saved even when its load failed, so whatever the reader kept from a refused file
    // is written back and compared too.
    Read->SaveToFile(Out);
    TRef<TRipfileData> Again = MakeRef<TRipfileData>();
    fuzz::Check(Again->LoadFromFile(Out) == Loaded, "a job written back loads as it did");
    fuzz::Check(SameJob(*Read, *Again), "a job written back reads back the same");
    return 0;
}
