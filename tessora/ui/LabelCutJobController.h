#pragma once

#include "DesktopReports.h"
#include "LabelJobPacker.h"
#include "LabelRipJobManagerClass.h"
#include "MarqDataMaker.h"
#include "SlabBuilder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the main window of the label job program decides, kept apart from its
// widgets so that tests drive it without a display: the packing settings and their
// storage, the jobs folder with its job tree, the batch, and the flags the idle
// handler works off.

// The packing settings, millimetres.
struct TLabelCutterParams {
    float MW = 200; // media width
    float BH = 100; // block height
    float SP = 2; // job spacing
    float TM = 1; // top margin
    float LB = 2; // left padding
    float TB = 2; // top padding
    float LM = 1; // left margin
    float BM = 1; // bottom margin
    float SH = 1000; // default sheet height
};

// The settings key both programs share and the sections of the label job program.
constexpr const char* LabelCutterSettingsKey = "Software\\NorwendCorp\\QVMarqController";
constexpr const char* LabelCutterParamsSection = "LabelCutterParams";
constexpr const char* LabelCutterStateSection = "LabelCutterState";

// The settings in their stored order, each with its value name.
struct TLabelCutterParam {
    const char* Name;
    float TLabelCutterParams::*Value;
};
extern const TLabelCutterParam LabelCutterParamOrder[9];

// The values "Reset Defaults" sets; the sheet height keeps its value. The block
// height lies below its edit's minimum of 100 and is taken as given.
TLabelCutterParams ResetLabelCutterParams(const TLabelCutterParams& Current);

class TLabelCutJobController {
public:
    // Folder is the jobs folder; SettingsRoot the settings store's root (empty for
    // the user's configuration folder).
    explicit TLabelCutJobController(const std::string& Folder, std::string SettingsRoot = {});
    ~TLabelCutJobController();
    TLabelCutJobController(const TLabelCutJobController&) = delete;
    TLabelCutJobController& operator=(const TLabelCutJobController&) = delete;

    // Reads the settings over the current ones in the stored order; the first value
    // that cannot be read ends the reading, keeping what was read before it. The job
    // number only ever rises.
    void LoadSettings();
    // Writes the settings and the job number; a settings file that cannot be written is
    // told through OnFileFailures.
    void SaveSettings() const;
    // "Reset Defaults": the reset values, double marks on, a repack due.
    void ResetDefaults();

    // Which jobs folder is in use, and whether it cannot be written, for the status bar.
    std::string JobsFolderText() const;
    // The one-time load of the jobs folder: jobs and slabs, the job number raised to
    // the largest found, jobs an earlier run left in "Packing List" back in "Current".
    void LoadJobFolder();
    // The end of the window: settings and changed jobs written, the slab queue saved;
    // the files that could not be written are told in one report.
    void DoneForm();

    // Every job node takes the position and folder it sits in; jobs whose place
    // changed since they were read or written, and jobs marked changed, are written.
    // A job file that cannot be written stays changed and the others are still
    // written; a job outside the batch whose file could not take its new folder goes
    // back to the folder its file holds. False then, after OnFileFailures was told
    // which files failed.
    bool WriteJobStates();
    // Told, once per command, which files could not be written or deleted.
    std::function<void(const std::string& Failures)> OnFileFailures;
    // Moves every job node to the folder of its queue id (clamped to the five folders).
    void RehomeJobNodes();
    // Jobs in "Packing List" without a batch entry go back to "Current".
    void RepairPackingList();

    // The batch entry of a job node; null when the job is not in the batch.
    TLabelJob* BatchEntryOf(const TRipNode* Node) const;

    // Whether the job tree lists a node: folders always, jobs only with cut lines.
    static bool IsListed(const TRipNode& Node);
    // The selected job nodes in tree order; the first is "the selected job".
    std::vector<TRipNode*> SelectedJobNodes() const;
    // The first job node with that job number, depth first; null when none.
    TRipNode* FindJobNode(int32_t JobID) const;

    // Selected jobs without an entry join the batch (each job once) and go to
    // "Packing List"; a repack is due.
    void AddSelectedToBatch();
    // The entries leave the batch and their jobs go back to "Current".
    void RemoveFromBatch(const std::vector<TLabelJob*>& Entries);
    // The batch and the packing are emptied; "Packing List" goes back to "Current".
    void RemoveAllFromBatch();
    // The selected jobs go to the "Deleted" folder.
    void DeleteSelectedJobs();
    // The selected jobs (never folders, the target itself or detached nodes) move
    // before (-1), into (0) or after (1) Target. False when nothing moved.
    bool MoveSelectedNodes(TRipNode* Target, int Mode);
    // The selected jobs get N copies; their entries follow, and a repack is due when
    // one of them is in the batch.
    void SetQuantity(int32_t N);
    // The first selected job takes the name; an empty name changes nothing.
    bool RenameSelected(const std::string& Name);
    // Deletes the jobs' files that nothing else uses and their nodes; their batch
    // entries go with them. The states are written afterwards. Files that stay on
    // disk, because they could not be deleted or written, are told in one report.
    void DeleteJobNodes(const std::vector<TRipNode*>& List);
    // The jobs of the "Deleted" folder; null when the tree has no such folder.
    TRipNode* DeletedFolder() const;
    // Every stored file name of the jobs and slabs becomes relative to its folder;
    // the jobs and slabs are written, the files that could not be told in one report.
    void MakeRelativePaths();
    // After an import: the folder is read again, the batch entries are bound to the
    // new nodes by job number and the job number rises to the largest found.
    void RescanJobs();
    // After an import wrote the job numbered NextJobID + 1: the queue states are saved,
    // the job number counts the new job in, the folder is read again and only the new
    // job is selected. Returns the new job's node, null when the folder does not hold it.
    TRipNode* JobImported();

    // Packs when a repack is due and no packing runs; true when it packed.
    bool PackIfPending();
    // Packs the batch with the settings onto the media.
    void PackBatch();
    // "Repack": every zone of the packing searched again for RepackSeconds each; false
    // without a packing or while a packing runs.
    bool RepackZones();
    static constexpr double RepackSeconds = 2;
    // Handles the window's events between the steps of a packing's search, so that the
    // window keeps painting; null handles none.
    std::function<void()> ProcessEvents;
    // A packing runs: its steps turn ProcessEvents, no other packing may start, and the
    // desktop's reports wait for its end.
    bool Packing() const { return FPacking; }
    // "Submit": the slab built from the current packing, its jobs moved on and their
    // new queues written at once, so that a crash after it loses no move. Null when
    // no slab was built. Errors building the slab propagate; when a job file cannot be
    // written, the slab's files are removed, the job files already written put back as
    // they were (one that was not there removed) and the jobs returned to their queues
    // before the error, naming the files, propagates: no slab is listed and no job
    // moved. A job whose file cannot be put back stays changed, so that the close
    // writes it or names it.
    TRef<TRipPackedSlab> SubmitSlab();
    // "Cut Jobs": the cutter controller started on the current slab's Marq job file.
    TMarqDataMaker::TCutResult CutJobs() const;
    TMarqDataMaker& MarqDataMaker() { return FMarqDataMaker; }
    // The slab the slab page shows; Submit makes the new slab current.
    TRef<TRipPackedSlab> CurrentSlab;
    // What deleting the current slab would do with its files (see
    // TRipFileManager::SlabDeletion); of no slab without a current one.
    TSlabDeletion CurrentSlabDeletion() const;
    // Deletes the current slab as Deletion decided (see TRipFileManager::DeleteSlab);
    // the slab after it, else the one before it, becomes current, none when it was
    // the only one. Files that could not be deleted are told through OnFileFailures.
    // False without a current slab or when Deletion is of another slab.
    bool DeleteCurrentSlab(const TSlabDeletion& Deletion);
    // "View": the current slab's print file shown in the file manager. False without a
    // current slab, without a print file or when the desktop failed.
    bool ViewSlabPrint() const;
    // "Show Slab text": the current slab's file opened in the desktop's program for it.
    bool ShowSlabText() const;
    // What the desktop does with a file, telling the user when it fails; tests put their
    // own in.
    std::function<bool(const std::string& FileName)> ShowFileInExplorer = ShowFileOrReport;
    std::function<bool(const std::string& FileName)> OpenFile = OpenFileOrReport;
    // The usable width the packer gets: the media less margins, padding and marks.
    float UsableWidth() const;

    TSlabBuilder& SlabBuilder() { return FSlabBuilder; }

    TRipFileManager& JobManager() const { return *FJobManager; }
    TPackedRipListManager& Packer() const { return *FPacker; }
    const std::string& SettingsRoot() const { return FSettingsRoot; }

    TLabelCutterParams Params;
    bool DoubleMarks = true;
    int32_t NextJobID = 0;
    std::vector<TRef<TLabelJob>> BatchList;
    bool PackPending = false;
    bool TreeSyncPending = false;
    bool BatchSyncPending = false;
    bool FolderLoaded = false;

private:
    TRipNode* FolderNode(int32_t QueueID) const;
    // A job file as it was before a command wrote it, to be put back when the command
    // cannot be completed.
    struct TJobFileBefore;
    // A job's queue, position and changed flag in memory.
    struct TJobState;
    // Writes the jobs WriteJobStates writes; the failures, a line each, or empty. Each
    // job file written is added to Written, as it was before, when Written is given.
    std::string WriteChangedJobs(std::vector<TJobFileBefore>* Written = nullptr);
    std::vector<TJobState> JobStates() const;
    // The jobs take their states again, their nodes the folders of their queues, and
    // the files written their bytes from before (a file that was not there goes); the
    // files that could not be put back, a line each, or empty. Their jobs stay changed.
    std::string RestoreJobs(const std::vector<TJobState>& States, const std::vector<TJobFileBefore>& Written);
    // Writes the settings and the job number; the failure, or empty.
    std::string WriteSettings() const;
    // Tells OnFileFailures of the failures; true when there are none.
    bool ReportFailures(const std::string& Failures) const;
    // Runs one packing at a time; false when one runs already.
    bool RunPacking(const std::function<void()>& Work);
    // Takes the job node's entry out of the batch, when it has one.
    void DropBatchEntry(const TRipNode* Node);
    // Remembers where every job of the tree is as its file holds it.
    void RecordStoredPlaces();

    // Queue id and position of each job as last read or written: moving a node
    // changes the job's queue id in memory, so only this tells what the file lacks.
    struct TStoredPlace {
        int32_t Queue = 0;
        int32_t Position = 0;
    };
    std::map<const TRipfileData*, TStoredPlace> FStoredPlaces;

    std::string FSettingsRoot;
    TRef<TRipFileManager> FJobManager;
    TRef<TPackedRipListManager> FPacker;
    TSlabBuilder FSlabBuilder;
    TMarqDataMaker FMarqDataMaker;
    bool FPacking = false;
};

// Every node under Node, depth first, in tree order.
template <typename Visit> void ForEachTreeNode(TRipNode* Node, Visit&& Visitor)
{
    if (!Node)
        return;
    for (const TRef<TRipNode>& Child : Node->Children) {
        Visitor(*Child);
        ForEachTreeNode(Child.get(), Visitor);
    }
}

// A job's preview picture read from its preview file; an empty preview when it does
// not load.
TRef<TJobPreview> LoadJobPreview(const TRipfileData& Job);
