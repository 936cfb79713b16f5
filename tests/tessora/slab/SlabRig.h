#pragma once

#include "../jobs/JobFolderRig.h"
#include "LabelCutJobController.h"
#include "SlabDocuments.h"

#include <QTemporaryDir>

#include <tuple>

// A jobs folder with jobs in the tree, a batch of them and a packing placed by hand,
// the main window's controller over them and its slab builder.
class TSlabRig {
public:
    TSlabRig()
        : Controller(Folder.Folder(), Settings.path().toStdString())
        , Builder(Controller.SlabBuilder())
    {
    }

    // Writes the job files and reads the folder into the job tree.
    void AddJobs(std::initializer_list<std::tuple<std::string, int32_t, int32_t>> Jobs)
    {
        for (const auto& [Name, JobID, Queue] : Jobs)
            Folder.WriteJob(Name, JobID, Queue);
        Controller.LoadJobFolder();
    }

    // Job files whose artwork loads, which Submit needs: red over the top-left 20 x 10 mm.
    void AddJobsWithArtwork(std::initializer_list<std::tuple<std::string, int32_t, int32_t>> Jobs)
    {
        for (const auto& [Name, JobID, Queue] : Jobs) {
            Folder.WriteJob(Name, JobID, Queue);
            WriteFilledDocument(Folder.Path(Name + ".cmf"), 0xFF0000);
        }
        Controller.LoadJobFolder();
    }

    // Puts the job of that number on the batch.
    TLabelJob* Batched(int32_t JobID)
    {
        TRipNode* Node = Builder.FindJobNode(JobID);
        EXPECT_NE(Node, nullptr) << JobID;
        TRef<TLabelJob> Entry = MakeRef<TLabelJob>(JobID, 40, 30, 1);
        Entry->SetNode(Node);
        Controller.BatchList.push_back(Entry);
        return Entry.get();
    }

    // The copy placed at (X, Y) in zone Zone of the current packing.
    struct TCopy {
        TLabelJob* Job;
        float X, Y;
        bool Rotated;
        int32_t Zone;
    };
    void Pack(std::initializer_list<TCopy> Copies)
    {
        TPackedFiles Files;
        for (const TCopy& C : Copies)
            Files.push_back(MakeRef<TPackedFile>(C.Job));
        TRef<TPackedRipList> Packing = MakeRef<TPackedRipList>();
        Packing->SetCopies(Files, 2, 210, 200);
        auto It = Copies.begin();
        for (const TRef<TPackedFile>& File : Packing->Copies()) {
            File->X = It->X;
            File->Y = It->Y;
            File->Rotated = It->Rotated;
            File->Zone = It->Zone;
            ++It;
        }
        Packing->UpdateBounds();
        Controller.Packer().SetResult(Packing.get());
    }

    TRipFileManager& Manager() { return Controller.JobManager(); }
    TPackedRipListManager& Packer() { return Controller.Packer(); }

    TJobFolderRig Folder;
    QTemporaryDir Settings;
    TLabelCutJobController Controller;
    TSlabBuilder& Builder;
};
