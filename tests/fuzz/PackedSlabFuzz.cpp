/*
 * Writes the input as the file of slab 1 in a temporary folder, loads it, saves it back over the
 * same path and loads it again, then compares the two slabs field by field. Job slots are compared
 * by file name alone, positions by their byte form, and the previous file name without its folder.
 */
#include "FuzzSupport.h"

#include "FileText.h"
#include "LabelSlabClass.h"
#include "Paths.h"

#include <QTemporaryDir>

#include <string>

// The slab file reader on any text: a slab written back reads back the same values.
namespace {

// Slots must agree in number and in which of them are empty; a filled slot matches on FileName
// only.
bool SameJobSlots(const TRipPackedSlab& A, const TRipPackedSlab& B)
{
    if (A.JobCount() != B.JobCount())
        return false;
    for (int I = 0; I < A.JobCount(); ++I) {
        const TRipfileData* JA = A.GetJob(I);
        const TRipfileData* JB = B.GetJob(I);
        // A job file that is the slab file itself was rewritten in between.
        if (JA != nullptr && plat::SameText(JA->FileName, A.FileName))
            continue;
        if ((JA == nullptr) != (JB == nullptr) || (JA != nullptr && JA->FileName != JB->FileName))
            return false;
    }
    return true;
}

// Positions are compared through PackedPosToBytes, so two positions count as equal when their byte
// forms are.
bool SamePositions(const TRipPackedSlab& A, const TRipPackedSlab& B)
{
    if (A.Positions.size() != B.Positions.size())
        return false;
    for (size_t I = 0; I < A.Positions.size(); ++I) {
        if (PackedPosToBytes(A.Positions[I]) != PackedPosToBytes(B.Positions[I]))
            return false;
    }
    return true;
}

bool SameSlab(const TRipPackedSlab& A, const TRipPackedSlab& B)
{
    return A.Zorder == B.Zorder && A.JobID == B.JobID && A.RepeatCount == B.RepeatCount
        && A.PrnFilename == B.PrnFilename && A.MarkCmdStr == B.MarkCmdStr
        && plat::ExtractFileName(A.PrevFilename) == plat::ExtractFileName(B.PrevFilename)
        && A.MarkBoundsMM == B.MarkBoundsMM && A.FullBoundsMM == B.FullBoundsMM && A.DoubleMarks == B.DoubleMarks
        && SameJobSlots(A, B) && SamePositions(A, B) && A.MarkPositions == B.MarkPositions;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    // The folder is static, so every run reuses it and overwrites the same slab file.
    static QTemporaryDir Dir;
    const std::string Path = Dir.path().toStdString() + "/" + PackedSlabFileName(1);
    fuzz::Check(plat::WriteFileAtomically(Path, fuzz::AsText(data, size)), "the input is written");

    TRef<TRipPackedSlab> Read = MakeRef<TRipPackedSlab>();
    Read->LoadFromFile(Path);
    // Saving replaces the input file itself, and the second load reads only what this save wrote.
    Read->SaveToFile(Path);
    TRef<TRipPackedSlab> Again = MakeRef<TRipPackedSlab>();
    Again->LoadFromFile(Path);
    fuzz::Check(SameSlab(*Read, *Again), "a slab written back reads back the same");
    return 0;
}
