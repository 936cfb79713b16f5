#pragma once

#include "LabelJobPacker.h"
#include "LabelRipJobManagerClass.h"
#include "LabelSlabClass.h"
#include "kxRipMarkClass.h"

class TBitmap32;

// The packing settings a slab is built with (mm), as the main window's settings page
// holds them.
struct TSlabSettings {
    float LeftBleed = 2.0f;
    float TopBleed = 2.0f;
    float LeftMargin = 1.0f;
    float TopMargin = 1.0f;
    float BottomMargin = 1.0f;
    bool DoubleMarks = true;
};

// The batch list of the main window: the jobs to pack with their quantities.
using TBatchList = std::vector<TRef<TLabelJob>>;

#include <cstdint>
#include <string>
#include <vector>

// Turns the current packing of the batch into a slab: the room the marks need, the
// slab's bounds, its number, its mark command text, one placement per packed copy, a
// JPEG preview and the slab file. Submit hands the slab to the job manager and moves
// the batch's jobs on to "Done". The main window only calls it; everything here works
// without a window. Lengths are millimetres, y down.
class TSlabBuilder {
public:
    // The builder keeps references to the three; the batch list is the window's.
    TSlabBuilder(TRipFileManager* Manager, TPackedRipListManager* Packer, TBatchList& BatchList);

    TSlabSettings Settings;
    // The debug page's "Debug WF": slab previews show the copies without their artwork.
    bool DebugWireFrame = false;

    // Boxes whose minimum corner is the room before the content and whose maximum
    // corner the room after it.
    TBounds2D PaddingBox;
    TBounds2D MarkArea;
    TBounds2D MarginBox;

    // Computes the three boxes from Settings; run before every packing.
    void MeasureMarkArea();
    std::string MakeTestMarkCmdStr() const;
    // Mark positions along the slab: the packing's zone ends worth a mark, plus Offset.
    std::vector<float> GetMarkPositions(float Offset) const;
    // Empty without a packing or positions.
    std::string MakeMarkCmdStr(int32_t SlabNo) const;
    // False (every output set to PackedBounds) for invalid bounds.
    bool GetSlabBounds(const TBounds2D& PackedBounds, TBounds2D& Full, TBounds2D& Content, TBounds2D& Mark) const;
    // The slab's marks on Mark, with Full grown to hold them; null when Full is not
    // valid. Text receives the mark command text (empty: no marks in the list).
    TRef<TPrintMarks> MakeSlabMarks(int32_t SlabNo, TBounds2D& Full, const TBounds2D& Mark, std::string& Text) const;
    // One record per packed copy, moved by Offset; jobs not yet in Jobs are appended
    // (without a reference: the batch holds them).
    TRipJobPackedPosArray PlacePackedJobs(const TGPPointF& Offset, std::vector<TRipfileData*>& Jobs) const;

    std::string GetSlabFileName(int32_t Number) const;
    // The first number without a slab file or Marq job file; -1 when all are taken.
    int32_t NextFreeSlabNo() const;

    // Null when no number is free, without a packing, or when the slab would be
    // empty or under 1 mm. Throws std::runtime_error, saying why, when a job's artwork
    // cannot be loaded for the preview (nothing is written then) or when the preview or
    // the slab file cannot be written (no slab file is left behind).
    TRef<TRipPackedSlab> BuildSlab(bool WithPreview);
    // Builds the slab and moves the batch's jobs to "Done" in memory; the caller writes
    // the jobs, then lists the slab (ListSlab) or, when a job cannot be written, takes
    // the slab's files away again (RemoveSlabFiles). The new slab, or null when none
    // was built (nothing changes then, nor when BuildSlab throws).
    TRef<TRipPackedSlab> SubmitSlab();
    // Hands a submitted slab to the job manager and empties the batch and the packing.
    void ListSlab(TRipPackedSlab* Slab);
    // Removes the slab's preview and slab file, so that its number is free again.
    static void RemoveSlabFiles(const TRipPackedSlab& Slab);

    // Selects the nodes of the batch's jobs and gives them the queue State (State 2
    // moves only jobs of the first two queues), then rehomes the nodes.
    void SetJobStates(int32_t State);
    // Moves every job node whose job's queue differs from its folder's into the folder
    // of its queue (clamped to the five folders) and marks the job changed.
    void RehomeJobNodes();
    // Selects the job nodes of the slab's jobs and moves them back to their queues;
    // the caller then puts the selected nodes on the batch. Jobs without a node in the
    // tree are passed over. False without a slab.
    bool UnpackSlab(TRipPackedSlab* Slab);

    // The job node of a job number, depth first from the root; null when none.
    TRipNode* FindJobNode(int32_t JobID) const;

private:
    // The jobs' documents must be held.
    void RenderPreview(TRipPackedSlab& Slab, const TPrintMarks& Marks, float Width, float Height) const;
    TRipNode* QueueFolder(int32_t QueueID) const;
    void ClearSelection();

    TRef<TRipFileManager> FManager;
    TRef<TPackedRipListManager> FPacker;
    TBatchList& FBatchList;
};

// Placements are relative to the slab's mark box: View, which maps slab millimetres to
// pixels, moved by the mark box's minimum corner. Every drawing of a slab's placements
// (preview, prints, slab view, debug page) goes through this one transform.
TAffine2D SlabPlacementView(const TRipPackedSlab& Slab, const TAffine2D& View);

// Draws one placed copy onto Bitmap, View mapping slab coordinates (relative to the
// mark box, SlabPlacementView) to pixels: the job's artwork (unless Artwork is false, the debug page's
// wire frames), clipped to its clip bounds when the job is clipped, then its own print
// marks. The job's document must be loaded; nothing for a record whose job index is
// out of range.
void RenderPackedJob(const TRipPackedSlab& Slab, const TRipJobPackedPos& Record, const TAffine2D& View,
    TBitmap32& Bitmap, bool Artwork = true);
// The cut curves of one placed copy in 1-pixel lines of 0xFF0080FF, View as for
// RenderPackedJob; nothing when the record names no job of the slab or the job's cut
// geometry does not load.
void DrawPackedCutLines(
    const TRipPackedSlab& Slab, const TRipJobPackedPos& Record, const TAffine2D& View, TBitmap32& Bitmap);
// Every placement of the slab in order (each followed by its cut lines when CutLines),
// then Marks, View mapping slab millimetres to pixels. The jobs' documents must be
// loaded.
void DrawSlabPositions(const TRipPackedSlab& Slab, const TPrintMarks& Marks, const TAffine2D& View, TBitmap32& Bitmap,
    bool CutLines, bool Artwork = true);

// Whether this release passes over slab numbers 1 to 199 while a debugger is attached
// (each release build links its own answer).
bool SkipsDebugSlabNumbers();
