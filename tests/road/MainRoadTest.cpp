#include "RoadRig.h"

#include "ByteStream.h"
#include "CurveFixtures.h"
#include "LabelCutJobController.h"
#include "MarqDataMaker.h"
#include "MarqJobFile.h"
#include "cmf_class.h"
#include "cmf_utils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>


// The whole road from a batch to a cut slab: two jobs packed, built into a slab and
// submitted, the slab's Marq job file written, and the cutter controller's job run
// cutting it on the simulated cutter.

namespace {

// A job of W x H mm in the jobs folder: grey artwork over the whole job and a cut
// rectangle 1 mm inside it.
void WriteJob(const std::string& Folder, const std::string& Name, int32_t JobID, float W, float H)
{
    TRef<TcmfFile> Document = MakeRef<TcmfFile>();
    Document->SetRoot(MakeRef<TcmfGroup>());
    TRef<TcmfGeo> Ground = MakeRef<TcmfGeo>();
    Ground->SetMainCurve(RectangleCurve(0, 0, W, H));
    Ground->GetCommonBlock().FillValue = 0x10808080u;
    Document->Root()->AddChild(Ground);
    {
        plat::TFileStream Stream(Folder + Name + ".cmf", plat::TFileMode::Create);
        TcmfWriter Writer;
        ASSERT_TRUE(Writer.WriteDocument(Document.get(), Stream));
    }
    {
        const std::unique_ptr<TGeoCurve> Cut = RectangleCurve(1, 1, W - 1, H - 1);
        const TGeoCurve* const Curves[] = { Cut.get() };
        plat::TFileStream Stream(Folder + Name + ".kxgeo", plat::TFileMode::Create);
        WriteCurveList(Stream, Curves);
    }
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    Job->JobName = Name;
    Job->FJobID = JobID;
    Job->Copies = 2;
    Job->SrcFile = Folder + Name + ".cmf";
    Job->CutGeo = Folder + Name + ".kxgeo";
    Job->FullBounds = Job->ClipBounds = { 0, 0, W, H };
    Job->SaveToFile(Folder + Name + ".RipJob");
}

// The cut rectangle of a job written above, 1 mm inside its bounds.
TPolylines InsetRectangle(const TRipfileData& Job)
{
    const TBounds2D B = Job.ClipBounds;
    const TBounds2D Cut { B.MinX + 1, B.MinY + 1, B.MaxX - 1, B.MaxY - 1 };
    return { { { Cut.MinX, Cut.MinY }, { Cut.MaxX, Cut.MinY }, { Cut.MaxX, Cut.MaxY }, { Cut.MinX, Cut.MaxY },
        { Cut.MinX, Cut.MinY } } };
}

} // namespace

TEST(MainRoad, ABatchIsPackedSubmittedWrittenAndCut)
{
    for (bool DoubleMarks : { false, true }) {
        SCOPED_TRACE(DoubleMarks ? "double marks" : "single marks");
        TJobRunRig Rig;
        const std::string Folder = Rig.JobsFolder();
        WriteJob(Folder, "Round", 1, 40, 30);
        WriteJob(Folder, "Tall", 2, 25, 60);

        QTemporaryDir Settings;
        TLabelCutJobController Controller(Folder, Settings.path().toStdString());
        Controller.LoadJobFolder();
        TSlabBuilder& Builder = Controller.SlabBuilder();
        Builder.Settings.DoubleMarks = DoubleMarks;
        for (int32_t JobID : { 1, 2 }) {
            TRipNode* Node = Builder.FindJobNode(JobID);
            ASSERT_NE(Node, nullptr);
            const TBounds2D B = Node->Job->ScaledClipBounds;
            TRef<TLabelJob> Entry = MakeRef<TLabelJob>(JobID, B.MaxX - B.MinX, B.MaxY - B.MinY, 3);
            Entry->SetNode(Node);
            Controller.BatchList.push_back(Entry);
        }
        Builder.MeasureMarkArea();
        TPackedRipListManager& Packer = Controller.Packer();
        Packer.Width = 150;
        Packer.SetBatch(Controller.BatchList);
        Packer.Pack();
        // As the main window does after every packing: copies relative to the jobs as imported.
        Packer.RestoreOrientations();
        ASSERT_TRUE(Packer.Result());

        const TRef<TRipPackedSlab> Slab = Controller.SubmitSlab();
        ASSERT_TRUE(Slab);
        EXPECT_EQ(Slab->Positions.size(), 6u) << "three copies of each job";
        EXPECT_EQ(Builder.FindJobNode(1)->Job->RipQueID, rqDone);

        const TPolylines Design = PlacedCutLines(*Slab, InsetRectangle);
        const int OnMedia = LaySlabOnMedia(Rig, *Slab, Design);
        const std::string MarqFile = Folder + MarqJobFileName(Slab->JobID);
        TMarqDataMaker Maker;
        ASSERT_EQ(Maker.WriteMarqDataFile(Slab.get()), TMarqDataMaker::TWriteResult::Written);
        TMarqJobFile Read;
        std::string Error;
        ASSERT_TRUE(Read.LoadFromFile(MarqFile, Error, MarqJobReaderKeys)) << Error;
        EXPECT_EQ(Read.DoubleMarks, DoubleMarks);

        CutAndExpectEachLineOnce(Rig, OnMedia, Slab->JobID, Design);
    }
}
