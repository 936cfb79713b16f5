#pragma once

#include "Affine2D_Utils.h"
#include "RipJobClass.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One placed copy of a job on a slab. Stored as its 100-byte little-endian form:
//   0 JobIndex int32 · 4 Placed (4 singles) · 20 zero[16] · 36 Frame (6 singles)
//   60 Rotated byte · 61 Placement (DX, DY, M11, M12, M21, M22 singles, unaligned)
//   85 zero[3] · 88 Zone int32 · 92 zero[8]
struct TRipJobPackedPos {
    // Index of the job in the slab's Jobs; -1 for a record that could not be read.
    int32_t JobIndex = 0;
    // The copy's rectangle, relative to the slab's MarkBoundsMM minimum corner.
    TBounds2D Placed;
    // The job's bounds as a frame.
    TFrame2D Frame;
    bool Rotated = false;
    // Job coordinates onto the slab, relative to MarkBoundsMM's minimum corner.
    TAffine2D Placement;
    int32_t Zone = 0;

    friend bool operator==(const TRipJobPackedPos&, const TRipJobPackedPos&) = default;
};

using TRipJobPackedPosArray = std::vector<TRipJobPackedPos>;
constexpr size_t PackedPosBytes = 100;
using TPackedPosBytes = std::array<uint8_t, PackedPosBytes>;

TPackedPosBytes PackedPosToBytes(const TRipJobPackedPos& Pos);
TRipJobPackedPos PackedPosFromBytes(const TPackedPosBytes& Bytes);
// 200 upper-case hexadecimal digits, two per byte.
std::string PackedPosToHex(const TRipJobPackedPos& Pos);
// False for a text that is not 200 hexadecimal digits (either case).
bool PackedPosFromHex(std::string_view Text, TRipJobPackedPos& Pos);

// "PackedJob_%.4d.PackedSlab".
std::string PackedSlabFileName(int32_t SlabNumber);

// One printed section of media: copies of several jobs placed on the media width,
// stored as the ini file "PackedJob_nnnn.PackedSlab" in the jobs folder.
class TRipPackedSlab : public TRefObj {
public:
    TRipPackedSlab() = default;

    // The job at Index, or null when Index is out of range or its job did not load.
    TRipfileData* GetJob(int Index) const;
    // For a slot whose job did not load, the job as far as its file could be read: its
    // file name, and its keys (Job No, name) when the file exists. Null otherwise.
    const TRipfileData* UnloadedJob(int Index) const;
    // The slots of Jobs, loaded or not: placements refer to jobs by slot.
    int JobCount() const { return static_cast<int>(Jobs.size()); }
    int LoadedJobCount() const;
    // Appends a job, taking one reference (null keeps an empty slot).
    void AddJob(TRipfileData* Job);
    void ReleaseJobs();

    // False when the file does not exist (the slab is then unchanged), or when it holds
    // no placement or no job that loads.
    bool LoadFromFile(const std::string& Path);
    // A non-empty Path first becomes FileName. Throws std::runtime_error when the
    // file cannot be written.
    bool SaveToFile(const std::string& Path);
    // The file a name stored in the slab file stands for (see plat::ResolveStoredFileName).
    std::string ResolvePath(const std::string& Name) const;

    TRipJobPackedPosArray Positions;
    std::vector<float> MarkPositions;
    int32_t Zorder = 0;
    int32_t JobID = 0;
    std::string FileName;
    std::string PrnFilename;
    std::string MarkCmdStr;
    std::string PrevFilename;
    TBounds2D MarkBoundsMM;
    TBounds2D FullBoundsMM;
    int32_t RepeatCount = 0;
    bool DoubleMarks = false;

protected:
    ~TRipPackedSlab() override;

private:
    void ReadKeys(const TkxInifile& Ini);
    void ReadJobs(const TkxInifile& Ini);
    void ReadPositions(const TkxInifile& Ini);
    void WriteKeys(TkxInifile& Ini) const;

    void AddSlot(TRipfileData* Job, TRef<TRipfileData> Unloaded);

    // One reference per loaded job; null slots for jobs that did not load.
    std::vector<TRipfileData*> Jobs;
    // Beside each slot: what was read of a job that did not load, else null.
    std::vector<TRef<TRipfileData>> FUnloaded;
};
