/*
 * Turns the packer's current result into a numbered slab. MeasureMarkArea must run first: it sets
 * the padding, mark and margin boxes that GetSlabBounds stacks around the packed bounds to get the
 * slab's full, mark and content boxes. BuildSlab then takes the first free number, fills a mark
 * command template with the thinned zone ends, and records one placement per packed copy relative
 * to the mark box. With a preview, it loads every artwork through TSlabArtwork, renders a JPEG and
 * saves the slab file, removing both on failure. SubmitSlab, SetJobStates and RehomeJobNodes move
 * the batch's job nodes between queue folders, and ListSlab hands the slab to the manager and
 * empties the batch.
 */
#include "SlabBuilder.h"

#include "Bitmap32.h"
#include "DebuggerDetect.h"
#include "FileText.h"
#include "JpegCodec.h"
#include "LabelCutterDrawUtils.h"
#include "MatrixClass.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "Paths.h"
#include "SlabArtwork.h"
#include "cmfRender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace {

// The slab's mark command texts, by double marks, and the texts MeasureMarkArea
// measures (the same layout without the barcode).
constexpr std::string_view DoubleMarksTemplate =
    "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
    "VESK_LABEL_EX T R 0.5 DX 7.7 DY FW 7.5 24 RE FB VESK_VBARCODE >[ QVM_RHS=2 QVM_HAS_LB=1 BCD=(BARCODE) "
    "QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 QVM_MARKVALUES=0,(MARKPOSITIONS) TEXT=\"(THETEXT)\" ]";
constexpr std::string_view SingleMarksTemplate =
    "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
    "VESK_LABEL_EX T R 0.5 DX 7.7 DY FW 7.5 24 RE FB VESK_VBARCODE T L -0.5 DX 0.5 DY FB 8.5 -8.2 RE FW 1 DX -1 "
    "DY 6.5 -6.2 RE FB >[ QVM_RHS=1 QVM_HAS_LB=1 BCD=(BARCODE) QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 "
    "QVM_MARKVALUES=0,(MARKPOSITIONS) TEXT=\"(THETEXT)\" ]";
// The test templates hold no "(BARCODE)" placeholder, so the barcode that MakeTestMarkCmdStr
// passes has no effect on their text.
constexpr std::string_view DoubleMarksTestTemplate =
    "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
    "VESK_LABEL_EX >[ QVM_RHS=2 QVM_GX=0 QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 "
    "QVM_MARKVALUES=0,(MARKPOSITIONS) TEXT=\"(THETEXT)\" ]";
constexpr std::string_view SingleMarksTestTemplate =
    "< FW TL -1 -1 RE B R 1 1 RE -5 FONTSIZE T L 25 DX -2.5 DY DOTEXT T R -1 DX -8 DY 10 15 RE T R "
    "VESK_LABEL_EX T L -0.5 DX 0.5 DY FB 8.2 -8.2 RE FW 1 DX -1 DY 6.2 -6.2 RE FB >[ QVM_RHS=1 QVM_GX=0 "
    "QVM_GY=0 QVM_SEP=0 QVM_W=7.5 QVM_H=14.4 QVM_MARKVALUES=0,(MARKPOSITIONS) TEXT=\"(THETEXT)\" ]";

// The layout box the mark area is measured on.
constexpr float TestBoxSize = 1000.0f;
// Zone ends above the slab's top that carry no mark, and the least distance between
// two marks of the list and between the last two marks of the text.
constexpr float FirstMarkMin = 55.0f;
constexpr float MarkSpacingMin = 45.0f;
constexpr float LastMarkSpacingMin = 50.0f;
// The highest number NextFreeSlabNo tries.
constexpr int32_t LastSlabNo = 9999;
// With a debugger attached and SkipsDebugSlabNumbers true, numbering starts at one past this.
constexpr int32_t DebugSlabNumbers = 199;
// About 2^18 pixels in a preview.
constexpr double PreviewPixels = 262144.0;
// The JPEG quality passed to EncodeJpeg for slab previews.
constexpr int PreviewQuality = 80;

void ReplaceAll(std::string& Text, std::string_view What, std::string_view With)
{
    // The search resumes just past the inserted text, so a With that itself contains What is not
    // replaced again.
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + With.size()))
        Text.replace(At, What.size(), With);
}

std::string FillTemplate(
    std::string_view Template, std::string_view Barcode, std::string_view Positions, std::string_view SlabText)
{
    // The placeholders are replaced in this order, so a Barcode or Positions text holding a later
    // placeholder would be filled by a later step.
    std::string Text(Template);
    ReplaceAll(Text, "(BARCODE)", Barcode);
    ReplaceAll(Text, "(MARKPOSITIONS)", Positions);
    ReplaceAll(Text, "(THETEXT)", SlabText);
    return Text;
}

TBounds2D AddBounds(const TBounds2D& A, const TBounds2D& B)
{
    // Sums corner by corner; GetSlabBounds stacks the room boxes this way, the minimum corners
    // adding up the room before the content and the maximum corners the room after it.
    return { A.MinX + B.MinX, A.MinY + B.MinY, A.MaxX + B.MaxX, A.MaxY + B.MaxY };
}

// B shrunk by the room of Box on each side.
TBounds2D InsetBy(const TBounds2D& B, const TBounds2D& Box)
{
    // Example: Full {0,0,100,80} inset by a MarginBox of {-1,-1,1,1} gives {1,1,99,79}.
    return { B.MinX - Box.MinX, B.MinY - Box.MinY, B.MaxX - Box.MaxX, B.MaxY - Box.MaxY };
}

// The frame the job's bounds go to: turned, the job's x axis runs down the slab and
// its y axis to the left.
TFrame2D TargetFrame(const TBounds2D& Placed, float W, float H, bool Rotated)
{
    const float X = Placed.MinX;
    const float Y = Placed.MinY;
    // Frames are origin, end of the x axis, end of the y axis. Example: W 30, H 20, turned, at
    // (10,5) gives origin (30,5), x end (30,35) and y end (10,5), filling a placed box 20 wide and
    // 30 high.
    if (Rotated)
        return { { X + H, Y }, { X + H, Y + W }, { X, Y } };
    return { { X, Y }, { X + W, Y }, { X, Y + H } };
}

TRipfileData* JobOfCopy(const TPackedFile& Copy)
{
    // Copies without a job or node get JobIndex -1 in PlacePackedJobs.
    if (!Copy.Job || !Copy.Job->GetNode())
        return nullptr;
    return Copy.Job->GetNode()->Job.get();
}

TRef<IMatrix> MatrixOf(const TAffine2D& A)
{
    // Converts the affine into the matrix object that the renderers and mark painters take.
    return TMatrixObj::CreateFromElements(Affine2DToElements(A));
}

// Job coordinates onto the placed copy's frame, then through View.
TAffine2D PlacedJobTransform(const TRipfileData& Job, const TRipJobPackedPos& Record, const TAffine2D& View)
{
    // The artwork lives in clip-bounds coordinates, so the clip bounds' frame is mapped onto where
    // the placement puts the scaled clip bounds.
    const TFrame2D Scaled = Frame2DTransform(Record.Placement, Bounds2DToFrame2D(Job.ScaledClipBounds));
    return Affine2DMultiply(Affine2DFromFrames(Bounds2DToFrame2D(Job.ClipBounds), Scaled), View);
}

bool WriteJpeg(const TBitmap32& Bitmap, const std::string& FileName)
{
    std::vector<uint8_t> Jpeg;
    // False when encoding or writing fails; RenderPreview turns that into an exception.
    if (!EncodeJpeg(Bitmap, PreviewQuality, Jpeg))
        return false;
    return plat::WriteFileAtomically(
        FileName, std::string_view(reinterpret_cast<const char*>(Jpeg.data()), Jpeg.size()));
}

} // namespace

TSlabBuilder::TSlabBuilder(TRipFileManager* Manager, TPackedRipListManager* Packer, TBatchList& BatchList)
    : FManager(Manager)
    , FPacker(Packer)
    , FBatchList(BatchList)
{
}

void TSlabBuilder::MeasureMarkArea()
{
    const TSlabSettings& S = Settings;
    // Negative minimum corner, positive maximum corner, as AddBounds stacking expects.
    PaddingBox = { -S.LeftBleed, -S.TopBleed, S.LeftBleed, S.LeftBleed };
    const TBounds2D Box { 0, 0, TestBoxSize, TestBoxSize };
    TRef<TPrintMarks> Marks = MakeRef<TPrintMarks>();
    // The test marks are laid out on a 1000 mm box; whatever they reach beyond it is the room the
    // marks need.
    Marks->BuildFromCmdStr(Box, MakeTestMarkCmdStr());
    const TBounds2D U = Bounds2DUnion(Marks->GetBounds(), Box);
    // Example: marks reaching x from -12 to 1008 give MarkArea x from -12 to 8 before inflating,
    // then -13 to 9 with 1 mm added on each side.
    MarkArea = Bounds2DInflate({ U.MinX, U.MinY, U.MaxX - TestBoxSize, U.MaxY - TestBoxSize }, 1.0f);
    MarginBox = { -S.LeftMargin, -S.TopMargin, S.LeftMargin, S.BottomMargin };
}

std::string TSlabBuilder::MakeTestMarkCmdStr() const
{
    std::string Positions;
    {
        // Formatting happens inside the neutral scope so the numbers do not follow the user's
        // locale.
        TNeutralFloatScope Neutral;
        for (int I = 1; I <= 9; ++I) {
            if (I > 1)
                Positions += ",";
            // Nine positions: "100.00" through "900.00", comma separated.
            Positions += plat::Format("%.2f", { I * 100.0 });
        }
    }
    return FillTemplate(
        Settings.DoubleMarks ? DoubleMarksTestTemplate : SingleMarksTestTemplate, "1", Positions, "Job 1234 (x100)");
}

std::vector<float> TSlabBuilder::GetMarkPositions(float Offset) const
{
    const TPackedRipList* Packing = FPacker->Result();
    if (!Packing)
        return {};
    std::vector<float> Ends = Packing->ZoneBottoms();
    // Zone ends this close to the top carry no mark.
    std::erase_if(Ends, [](float End) { return End < FirstMarkMin; });
    // From the last entry back: an entry too close before its successor goes.
    for (size_t I = Ends.size(); I-- > 1;)
        if (Ends[I] - Ends[I - 1] < MarkSpacingMin)
            Ends.erase(Ends.begin() + static_cast<std::ptrdiff_t>(I - 1));
    // With no zone end left, a single mark still goes at 55 mm past Offset, so a slab always has
    // at least one position.
    if (Ends.empty())
        return { Offset + FirstMarkMin };
    for (float& End : Ends)
        End += Offset;
    return Ends;
}

std::string TSlabBuilder::MakeMarkCmdStr(int32_t SlabNo) const
{
    if (!FPacker->Result())
        return {};
    const std::vector<float> P = GetMarkPositions(Settings.TopBleed);
    if (P.empty())
        return {};
    std::string Positions;
    {
        TNeutralFloatScope Neutral;
        float Prev = 0;
        for (size_t I = 0; I < P.size(); ++I) {
            // Only the last position is tested, against the previous one written, and Prev starts
            // at 0. Example: {57,92,130} drops 130 because 130 - 92 = 38 < 50, while a lone {57}
            // stays.
            if (I + 1 == P.size() && P[I] - Prev < LastMarkSpacingMin)
                break;
            if (I > 0)
                Positions += ",";
            Positions += plat::Format(",%.2f", { static_cast<double>(P[I]) });
            Prev = P[I];
        }
    }
    const std::string Number = plat::IntToStr(SlabNo);
    const std::string SlabText = "Job " + Number + " (x" + plat::IntToStr(FPacker->RepeatCount) + ")";
    return FillTemplate(Settings.DoubleMarks ? DoubleMarksTemplate : SingleMarksTemplate, Number, Positions, SlabText);
}

bool TSlabBuilder::GetSlabBounds(
    const TBounds2D& PackedBounds, TBounds2D& Full, TBounds2D& Content, TBounds2D& Mark) const
{
    // Invalid packed bounds are passed through unchanged so callers see the same invalid box in
    // all three outputs.
    if (!Bounds2DIsValid(PackedBounds)) {
        Full = Content = Mark = PackedBounds;
        return false;
    }
    const TBounds2D D = AddBounds(AddBounds(MarginBox, MarkArea), PaddingBox);
    const TBounds2D G = AddBounds(PackedBounds, D);
    // Example with default margins and paddings and MarkArea {-3,-3,20,3}: the stack is
    // {-6,-6,23,6}, packed {0,0,100,50} gives Full {0,0,129,62}, Mark {4,4,108,58} and Content
    // {6,6,106,56}, which is the packed size again.
    Full = { 0, 0, Bounds2DWidth(G), Bounds2DHeight(G) };
    Mark = InsetBy(InsetBy(Full, MarginBox), MarkArea);
    Content = InsetBy(Mark, PaddingBox);
    return true;
}

TRef<TPrintMarks> TSlabBuilder::MakeSlabMarks(
    int32_t SlabNo, TBounds2D& Full, const TBounds2D& Mark, std::string& Text) const
{
    Text.clear();
    if (!Bounds2DIsValid(Full))
        return nullptr;
    TRef<TPrintMarks> Marks = MakeRef<TPrintMarks>();
    Text = MakeMarkCmdStr(SlabNo);
    // No positions: an empty marks object with empty Text, which BuildSlab rejects.
    if (Text.empty())
        return Marks;
    Marks->BuildFromCmdStr(Mark, Text);
    const TBounds2D& B = Marks->GetBounds();
    if (Bounds2DIsValid(B)) {
        // Only the maximum corner grows, so marks sticking out past Mark's far sides enlarge the
        // slab while its origin stays at 0,0.
        Full.MaxX = std::max(Full.MaxX, B.MaxX);
        Full.MaxY = std::max(Full.MaxY, B.MaxY);
    }
    return Marks;
}

TRipJobPackedPosArray TSlabBuilder::PlacePackedJobs(const TGPPointF& Offset, std::vector<TRipfileData*>& Jobs) const
{
    TRipJobPackedPosArray Records;
    const TPackedRipList* Packing = FPacker->Result();
    if (!Packing)
        return Records;
    for (const TRef<TPackedFile>& Copy : Packing->Copies()) {
        TRipJobPackedPos Pos;
        Pos.Zone = Copy->Zone;
        Pos.Rotated = Copy->Rotated;
        const TBounds2D B = Copy->GetBounds();
        Pos.Placed = { B.MinX + Offset.X, B.MinY + Offset.Y, B.MaxX + Offset.X, B.MaxY + Offset.Y };
        TRipfileData* Job = JobOfCopy(*Copy);
        if (!Job) {
            Pos.JobIndex = -1; // a batch entry without a job: nothing to draw or cut
            Records.push_back(Pos);
            continue;
        }
        // Jobs are matched by pointer, so copies of one job share one index; BuildSlab adds Jobs
        // to the slab in this order, keeping JobIndex and the slab's job index the same.
        auto Found = std::find(Jobs.begin(), Jobs.end(), Job);
        if (Found == Jobs.end())
            Found = Jobs.insert(Jobs.end(), Job);
        Pos.JobIndex = static_cast<int32_t>(Found - Jobs.begin());
        const TBounds2D JobBounds = Job->GetBounds();
        const TFrame2D Source = Bounds2DToFrame2D(JobBounds);
        Pos.Placement = Affine2DFromFrames(
            Source, TargetFrame(Pos.Placed, Bounds2DWidth(JobBounds), Bounds2DHeight(JobBounds), Pos.Rotated));
        // Frame is the job's bounds after placement, in the same coordinates as Placed.
        Pos.Frame = Frame2DTransform(Pos.Placement, Source);
        Records.push_back(Pos);
    }
    return Records;
}

std::string TSlabBuilder::GetSlabFileName(int32_t Number) const
{
    return plat::IncludeTrailingPathDelimiter(FManager->Folder()) + PackedSlabFileName(Number);
}

int32_t TSlabBuilder::NextFreeSlabNo() const
{
    const int32_t First = SkipsDebugSlabNumbers() && plat::IsDebuggerPresent() ? DebugSlabNumbers + 1 : 1;
    for (int32_t N = First; N <= LastSlabNo; ++N) {
        const std::string Name = GetSlabFileName(N);
        // A number counts as taken when either the slab file or the Marq job file beside it
        // exists.
        if (!plat::FileExists(Name) && !plat::FileExists(plat::ChangeFileExt(Name, ".MarqData")))
            return N;
    }
    return -1;
}

TRef<TRipPackedSlab> TSlabBuilder::BuildSlab(bool WithPreview)
{
    const int32_t N = NextFreeSlabNo();
    TPackedRipList* Packing = FPacker->Result();
    if (N <= 0 || !Packing)
        return nullptr;
    TBounds2D Full;
    TBounds2D Content;
    TBounds2D Mark;
    if (!GetSlabBounds(Packing->Bounds(), Full, Content, Mark))
        return nullptr;
    std::string Text;
    TRef<TPrintMarks> Marks = MakeSlabMarks(N, Full, Mark, Text);
    if (!Marks || Text.empty())
        return nullptr;
    const float W = Bounds2DWidth(Full);
    const float H = Bounds2DHeight(Full);
    // Written negated so that NaN sizes are rejected too.
    if (!(W >= 1.0f && H >= 1.0f))
        return nullptr;

    std::vector<TRipfileData*> Jobs;
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    Slab->JobID = N;
    Slab->FileName = GetSlabFileName(N);
    Slab->RepeatCount = FPacker->RepeatCount;
    Slab->MarkCmdStr = Text;
    Slab->MarkPositions = GetMarkPositions(Settings.TopBleed);
    // Placements are stored relative to the mark box; SlabPlacementView adds the mark box's
    // minimum corner back. In the GetSlabBounds example the offset is (2,2).
    Slab->Positions = PlacePackedJobs(PointFSub({ Content.MinX, Content.MinY }, { Mark.MinX, Mark.MinY }), Jobs);
    Slab->FullBoundsMM = Full;
    Slab->MarkBoundsMM = Mark;
    Slab->DoubleMarks = Settings.DoubleMarks;
    for (TRipfileData* Job : Jobs)
        Slab->AddJob(Job);
    if (!WithPreview)
        return Slab;

    // A preview without a job's labels would stand for the slab for good: no file is
    // written and no job moves until every artwork is at hand.
    const TSlabArtwork Artwork(*Slab);
    // Nothing has been written yet at this point. Artwork stays alive until the function returns,
    // so the documents are loaded while RenderPreview draws, and its destructor unloads them on
    // every way out.
    if (!Artwork.Loaded())
        throw std::runtime_error(Artwork.Failure() + "; no slab was made.");
    Slab->PrevFilename = plat::ChangeFileExt(Slab->FileName, ".jpg");
    try {
        RenderPreview(*Slab, *Marks, W, H);
        Slab->SaveToFile("");
    } catch (const std::exception& Error) {
        // A slab that failed half way leaves no files that would hold its number.
        RemoveSlabFiles(*Slab);
        throw std::runtime_error(std::string(Error.what()) + "; no slab was made.");
    }
    return Slab;
}

void TSlabBuilder::RemoveSlabFiles(const TRipPackedSlab& Slab)
{
    // The error-code overload reports a missing file instead of throwing, so removal works after a
    // partial write.
    std::error_code Ignored;
    std::filesystem::remove(Slab.PrevFilename, Ignored);
    std::filesystem::remove(Slab.FileName, Ignored);
}

void TSlabBuilder::RenderPreview(TRipPackedSlab& Slab, const TPrintMarks& Marks, float Width, float Height) const
{
    // K makes the bitmap about 262144 pixels whatever the slab's size. Example: 400 x 200 mm gives
    // K of about 1.81 and a 725 x 363 bitmap.
    const double K = std::sqrt(PreviewPixels / (double(Width) * Height));
    TBitmap32 Bitmap;
    if (!Bitmap.SetSize(static_cast<int>(std::ceil(Width * K)), static_cast<int>(std::ceil(Height * K))))
        throw std::runtime_error("The slab preview cannot be made");
    Bitmap.Clear(0xFFFFFFFF);
    const float Scale = static_cast<float>(K);
    // The preview draws without cut lines and leaves the artwork out in wire-frame mode.
    DrawSlabPositions(Slab, Marks, MakeAffine2D(0, 0, Scale, 0, 0, Scale), Bitmap, false, !DebugWireFrame);
    if (!WriteJpeg(Bitmap, Slab.PrevFilename))
        throw std::runtime_error("The slab preview " + Slab.PrevFilename + " could not be written");
}

TAffine2D SlabPlacementView(const TRipPackedSlab& Slab, const TAffine2D& View)
{
    // MarkBoundsMM's minimum corner is applied before View, turning mark-box-relative placements
    // into slab millimetres.
    return Affine2DMultiply(MakeAffine2D(Slab.MarkBoundsMM.MinX, Slab.MarkBoundsMM.MinY, 1, 0, 0, 1), View);
}

void RenderPackedJob(
    const TRipPackedSlab& Slab, const TRipJobPackedPos& Record, const TAffine2D& View, TBitmap32& Bitmap, bool Artwork)
{
    TRipfileData* Job = Slab.GetJob(Record.JobIndex);
    if (!Job)
        return;
    const TAffine2D T = PlacedJobTransform(*Job, Record, View);
    QPainter Painter(&Bitmap.Image());
    Painter.setRenderHint(QPainter::Antialiasing);
    // The clip is the axis-aligned box around the transformed clip quad, which matches the quad
    // exactly for the quarter turns TargetFrame produces.
    if (Job->IsClipped) {
        const TQuadPolygon Clip = Affine2DTransformBounds(T, Job->ClipBounds);
        const TBounds2D R = QuadBounds(Clip[0], Clip[1], Clip[2], Clip[3]);
        Painter.setClipRect(QRectF(R.MinX, R.MinY, R.MaxX - R.MinX, R.MaxY - R.MinY));
    }
    if (Job->SrcDoc && Artwork) {
        TRef<TcmfRender> Render = MakeRef<TcmfRender>();
        Render->UseSourceStream = true;
        Render->TargetBitmap = &Bitmap;
        Render->Render(Job->SrcDoc.get(), Painter, Job->ClipBounds, *MatrixOf(T));
    }
    if (Job->PrintMarks)
        Job->PrintMarks->Draw(Painter, MatrixOf(Affine2DMultiply(Record.Placement, View)).get());
}

void DrawPackedCutLines(
    const TRipPackedSlab& Slab, const TRipJobPackedPos& Record, const TAffine2D& View, TBitmap32& Bitmap)
{
    TRipfileData* Job = Slab.GetJob(Record.JobIndex);
    if (!Job)
        return;
    QPainter Painter(&Bitmap.Image());
    Painter.setRenderHint(QPainter::Antialiasing);
    DrawJobCutCurves(&Painter, Job, MatrixOf(PlacedJobTransform(*Job, Record, View)).get());
}

void DrawSlabPositions(const TRipPackedSlab& Slab, const TPrintMarks& Marks, const TAffine2D& View, TBitmap32& Bitmap,
    bool CutLines, bool Artwork)
{
    const TAffine2D Placed = SlabPlacementView(Slab, View);
    for (const TRipJobPackedPos& Record : Slab.Positions) {
        // Each copy's cut lines follow its artwork, so a later copy's artwork can paint over an
        // earlier copy's lines.
        RenderPackedJob(Slab, Record, Placed, Bitmap, Artwork);
        if (CutLines)
            DrawPackedCutLines(Slab, Record, Placed, Bitmap);
    }
    QPainter Painter(&Bitmap.Image());
    Painter.setRenderHint(QPainter::Antialiasing);
    // The slab's marks are in slab millimetres already.
    Marks.Draw(Painter, MatrixOf(View).get());
}

TRef<TRipPackedSlab> TSlabBuilder::SubmitSlab()
{
    // BuildSlab may throw; queues change only when it returns a slab.
    TRef<TRipPackedSlab> Slab = BuildSlab(true);
    if (Slab)
        SetJobStates(rqDone);
    return Slab;
}

void TSlabBuilder::ListSlab(TRipPackedSlab* Slab)
{
    // The slab is added before renumbering, and the packing and batch are emptied only after the
    // manager holds it.
    FManager->AddSlab(Slab);
    FManager->RenumberSlabs();
    FPacker->SetBatch({});
    FPacker->SetResult(nullptr);
    FBatchList.clear();
}

void TSlabBuilder::ClearSelection()
{
    TRipNode* Root = FManager->Root();
    for (const TRef<TRipNode>& Folder : Root->Children)
        Folder->Selected = false;
    // Folders and job nodes are both unselected, leaving only what the caller selects next.
    ForEachJobNode(Root, [](TRipNode& Node) { Node.Selected = false; });
}

void TSlabBuilder::SetJobStates(int32_t State)
{
    ClearSelection();
    for (const TRef<TLabelJob>& Entry : FBatchList) {
        TRipNode* Node = Entry->GetNode();
        if (!Node || !Node->Job)
            continue;
        Node->Selected = true;
        TRipfileData& Job = *Node->Job;
        // "Done" takes only jobs of the first two queues; repeats and deleted jobs stay.
        if (State != rqDone || Job.RipQueID == rqCurrent || Job.RipQueID == rqPackingList)
            Job.RipQueID = State;
    }
    RehomeJobNodes();
}

TRipNode* TSlabBuilder::QueueFolder(int32_t QueueID) const
{
    for (const TRef<TRipNode>& Folder : FManager->Root()->Children)
        if (Folder->IsFolder && Folder->QueueID == QueueID)
            return Folder.get();
    return nullptr;
}

void TSlabBuilder::RehomeJobNodes()
{
    std::vector<TRef<TRipNode>> Moved;
    for (const TRef<TRipNode>& Folder : FManager->Root()->Children) {
        // The children are scanned backwards so that removing one does not shift those not yet
        // visited; nodes are collected first so none is moved into a folder that is still being
        // scanned.
        for (int I = Folder->ChildCount(); I-- > 0;) {
            TRipNode* Node = Folder->GetChild(I);
            if (Node->Job && Node->Job->RipQueID != Folder->QueueID)
                Moved.push_back(Folder->RemoveChild(Node));
        }
    }
    // Each folder was scanned last to first, so walking Moved in reverse appends each folder's
    // nodes in their original order. Moved holds references, which keeps the removed nodes alive
    // until they are added again.
    for (auto It = Moved.rbegin(); It != Moved.rend(); ++It) {
        TRipfileData& Job = *(*It)->Job;
        Job.RipQueID = std::clamp<int32_t>(Job.RipQueID, rqCurrent, rqDeleted);
        TRipNode* Folder = QueueFolder(Job.RipQueID);
        if (!Folder)
            continue;
        // The folder's id is taken over in memory; the file follows at the next write.
        Job.Changed = true;
        Folder->AddChild(It->get());
        Folder->Expanded = true;
    }
}

TRipNode* TSlabBuilder::FindJobNode(int32_t JobID) const
{
    TRipNode* Found = nullptr;
    ForEachJobNode(FManager->Root(), [&](TRipNode& Node) {
        // The whole tree is still walked; only the first match is kept.
        if (!Found && Node.Job->FJobID == JobID)
            Found = &Node;
    });
    return Found;
}

bool TSlabBuilder::UnpackSlab(TRipPackedSlab* Slab)
{
    if (!Slab)
        return false;
    // No queue ids change here: only nodes whose folder differs from their job's queue move, and
    // the selection marks the slab's jobs for the caller.
    ClearSelection();
    for (int I = 0; I < Slab->JobCount(); ++I) {
        const TRipfileData* Job = Slab->GetJob(I);
        TRipNode* Node = Job ? FindJobNode(Job->FJobID) : nullptr;
        if (Node)
            Node->Selected = true;
    }
    RehomeJobNodes();
    return true;
}
