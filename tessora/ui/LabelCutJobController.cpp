/*
 * Holds the main window's state: the job manager's tree of queue folders with jobs and slabs, the
 * packer, the slab builder and the batch list those two share. A job's folder and order are its
 * RipQueID and FZOrder. Edits change those values or the tree, and RehomeJobNodes brings nodes and
 * values back into line. FStoredPlaces records where each job's file last put the job, so
 * WriteChangedJobs rewrites only jobs that moved or were flagged. File errors are gathered as text
 * and reported once through OnFileFailures. SubmitSlab snapshots placements and files so that a
 * failed write can be undone.
 */
#include "LabelCutJobController.h"

#include "FileText.h"
#include "NeutralFloat.h"
#include "Paths.h"
#include "SettingsStore.h"
#include "TransManClass.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

// A stored file name as a backslash and the bare name; empty stays empty.
std::string RelativeName(const std::string& Name)
{
    // An empty name stays empty rather than becoming a lone backslash.
    if (Name.empty())
        return Name;
    const size_t slash = Name.find_last_of("/\\");
    // Both separators count. For example, "C:\jobs\a.png" and "a.png" both give "\a.png".
    return "\\" + (slash == std::string::npos ? Name : Name.substr(slash + 1));
}

// More joins Text on a line of its own; either may be empty.
void AppendLines(std::string& Text, const std::string& More)
{
    if (More.empty())
        return;
    // A newline is added only between two parts: "" plus "x" gives "x", and "x" plus "y" gives
    // "x\ny".
    Text += (Text.empty() ? "" : "\n") + More;
}

// The files a deletion left on disk, named for the user; empty when none stayed.
std::string DeletionFailures(const std::vector<std::string>& Stayed)
{
    if (Stayed.empty())
        return {};
    // A translated heading followed by one file per line.
    std::string text = TranslateMsg("(__These files could not be deleted:__)");
    for (const std::string& file : Stayed)
        AppendLines(text, file);
    return text;
}

} // namespace

TRef<TJobPreview> LoadJobPreview(const TRipfileData& Job)
{
    // An empty preview stands for a missing or unreadable file, so it is not read again.
    const std::string path = Job.ResolvePath(Job.Preview);
    TRef<TJobPreview> preview = TRef<TJobPreview>::Adopt(TJobPreview::CreateFromFile(path));
    // Callers get a preview object either way, so a failed file is remembered as an empty preview.
    return preview ? preview : MakeRef<TJobPreview>();
}

// One table serves both reading and writing, so the keys and the members stay paired. The array
// size has to match the number of entries.
const TLabelCutterParam LabelCutterParamOrder[9] = {
    { "MW", &TLabelCutterParams::MW },
    { "BH", &TLabelCutterParams::BH },
    { "LB", &TLabelCutterParams::LB },
    { "TB", &TLabelCutterParams::TB },
    { "SP", &TLabelCutterParams::SP },
    { "TM", &TLabelCutterParams::TM },
    { "LM", &TLabelCutterParams::LM },
    { "BM", &TLabelCutterParams::BM },
    { "SH", &TLabelCutterParams::SH },
};

// Eight parameters get fixed values; SH carries over from Current.
TLabelCutterParams ResetLabelCutterParams(const TLabelCutterParams& Current)
{
    TLabelCutterParams reset;
    reset.MW = 200;
    reset.BH = 80;
    reset.LB = 2;
    reset.TB = 2;
    reset.SP = 2;
    reset.TM = 1;
    reset.LM = 1;
    reset.BM = 1;
    reset.SH = Current.SH;
    return reset;
}

// The slab builder is given the manager, the packer and BatchList directly, so those must be
// constructed before it.
TLabelCutJobController::TLabelCutJobController(const std::string& Folder, std::string SettingsRoot)
    : FSettingsRoot(std::move(SettingsRoot))
    , FJobManager(MakeRef<TRipFileManager>(Folder))
    , FPacker(MakeRef<TPackedRipListManager>())
    , FSlabBuilder(FJobManager.get(), FPacker.get(), BatchList)
{
    // The packer calls this during its search, so the window keeps handling events while it packs.
    // Nothing happens when ProcessEvents is unset.
    FPacker->OnSearchStep = [this] {
        if (ProcessEvents)
            ProcessEvents();
    };
}

TLabelCutJobController::~TLabelCutJobController() = default;

void TLabelCutJobController::LoadSettings()
{
    TNeutralFloatScope neutral;
    try {
        const plat::TSettingsStore store(LabelCutterSettingsKey, FSettingsRoot);
        for (const TLabelCutterParam& param : LabelCutterParamOrder)
            Params.*param.Value = float(store.ReadFloat(LabelCutterParamsSection, param.Name, Params.*param.Value));
        // NextJobID only ever rises: a stored value lower than the current one is ignored.
        NextJobID = std::max(NextJobID, store.ReadInteger(LabelCutterStateSection, "NJID", NextJobID));
    } catch (const std::exception&) {
        // A value of the wrong kind ends the reading; what was read stays.
    }
}

void TLabelCutJobController::SaveSettings() const
{
    // Failures are handed to OnFileFailures; nothing is thrown to the caller.
    ReportFailures(WriteSettings());
}

// Returns the error text, or empty on success, so that DoneForm can join it with the other
// failures into one report.
std::string TLabelCutJobController::WriteSettings() const
{
    try {
        plat::TSettingsStore store(LabelCutterSettingsKey, FSettingsRoot);
        for (const TLabelCutterParam& param : LabelCutterParamOrder)
            store.WriteFloat(LabelCutterParamsSection, param.Name, Params.*param.Value);
        store.WriteInteger(LabelCutterStateSection, "NJID", NextJobID);
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return {};
}

void TLabelCutJobController::ResetDefaults()
{
    Params = ResetLabelCutterParams(Params);
    DoubleMarks = true;
    PackPending = true;
}

std::string TLabelCutJobController::JobsFolderText() const
{
    const std::string& folder = FJobManager->Folder();
    if (folder.empty())
        return TranslateMsg("(__No jobs folder: jobs can be neither listed nor written__)");
    const char* text =
        plat::FolderIsWritable(folder) ? "(__Jobs folder: [FOLDER]__)" : "(__Jobs folder (read-only): [FOLDER]__)";
    return TranslateMsgFmt(text, { plat::ExcludeTrailingPathDelimiter(folder) });
}

void TLabelCutJobController::LoadJobFolder()
{
    // The flag is set before scanning, so even a scan that throws is not run again.
    if (FolderLoaded)
        return;
    FolderLoaded = true;
    FJobManager->ScanJobs();
    FJobManager->ScanSlabs();
    // Recorded straight after the scan, as the places the files hold, so later writes can tell
    // which jobs moved.
    RecordStoredPlaces();
    // Raised to the highest job ID in the tree.
    ForEachJobNode(FJobManager->Root(), [this](TRipNode& Node) { NextJobID = std::max(NextJobID, Node.Job->FJobID); });
    try {
        // If the repair throws, loading goes on with the tree as it was scanned.
        RepairPackingList();
    } catch (const std::exception&) {
    }
}

void TLabelCutJobController::DoneForm()
{
    // Settings, changed jobs and the queue order are each written even when an earlier one failed.
    // All failures go out in one report, and only then are the packer and the batch emptied.
    std::string failures = WriteSettings();
    AppendLines(failures, WriteChangedJobs());
    if (!FJobManager->SaveQueueOrder())
        AppendLines(failures,
            TranslateMsgFmt("(__Cannot write the slab queue file [FILE]__)", { FJobManager->QueueFileName() }));
    ReportFailures(failures);
    FPacker->SetBatch({});
    FPacker->SetResult(nullptr);
    BatchList.clear();
}

// Only the root's direct children are searched. Null without a root or a matching folder.
TRipNode* TLabelCutJobController::FolderNode(int32_t QueueID) const
{
    TRipNode* root = FJobManager->Root();
    for (int i = 0; root && i < root->ChildCount(); ++i) {
        TRipNode* folder = root->GetChild(i);
        if (folder->IsFolder && folder->QueueID == QueueID)
            return folder;
    }
    return nullptr;
}

void TLabelCutJobController::RecordStoredPlaces()
{
    // A fresh snapshot of each job's queue and position, replacing any older one.
    FStoredPlaces.clear();
    ForEachJobNode(FJobManager->Root(), [this](TRipNode& Node) {
        FStoredPlaces[Node.Job.get()] = { Node.Job->RipQueID, Node.Job->FZOrder };
    });
}

bool TLabelCutJobController::WriteJobStates()
{
    return ReportFailures(WriteChangedJobs());
}

// True only when there is nothing to report. Failures go to OnFileFailures when it is set, and
// false is returned either way.
bool TLabelCutJobController::ReportFailures(const std::string& Failures) const
{
    if (Failures.empty())
        return true;
    if (OnFileFailures)
        OnFileFailures(Failures);
    return false;
}

// What a job file was before WriteChangedJobs overwrote it, so that RestoreJobs can put it back.
struct TLabelCutJobController::TJobFileBefore {
    TRipfileData* Job = nullptr;
    std::string FileName;
    // Whether the file was there, and then its bytes.
    plat::TFileRead Found = plat::TFileRead::Missing;
    std::string Bytes;
    // Where the job's file had it, when it had been read or written before.
    std::optional<TStoredPlace> Place;

    // The file as it was: its bytes again, or no file where there was none. False when
    // it cannot be, an unreadable file among them.
    bool PutBack() const
    {
        if (Found == plat::TFileRead::Read)
            return plat::WriteFileAtomically(FileName, Bytes);
        std::error_code Failed;
        // A file that was missing is removed again. remove returning false with no error means
        // there was nothing to remove, which counts as success. Any other read result gives false.
        return Found == plat::TFileRead::Missing && (std::filesystem::remove(FileName, Failed) || !Failed);
    }
};

// A job's placement in memory and its Changed flag, taken before a slab is submitted.
struct TLabelCutJobController::TJobState {
    TRipfileData* Job = nullptr;
    int32_t Queue = 0;
    int32_t Position = 0;
    bool Changed = false;
};

// The first pass numbers jobs from 0 within each folder in tree order. A job is flagged when its
// folder or number differs from its stored place, or when it has none. For example, if B is moved
// above A in one folder, B gets 0 where 1 was stored and A gets 1 where 0 was, so both files are
// rewritten.
std::string TLabelCutJobController::WriteChangedJobs(std::vector<TJobFileBefore>* Written)
{
    TRipNode* root = FJobManager->Root();
    for (int f = 0; root && f < root->ChildCount(); ++f) {
        TRipNode* folder = root->GetChild(f);
        // Only job nodes take a number; other children are skipped without using one.
        int32_t position = 0;
        for (const TRef<TRipNode>& child : folder->Children) {
            TRipfileData* job = child->Job.get();
            if (!job)
                continue;
            const auto stored = FStoredPlaces.find(job);
            if (stored == FStoredPlaces.end() || stored->second.Queue != folder->QueueID
                || stored->second.Position != position)
                job->Changed = true;
            // Updated for every job, flagged or not, so the values follow the tree.
            job->FZOrder = position++;
            job->RipQueID = folder->QueueID;
        }
    }
    // Collected over the whole tree, so jobs flagged elsewhere, such as by a rename or a quantity
    // change, are written as well.
    std::vector<TRipNode*> changed;
    ForEachJobNode(root, [&changed](TRipNode& Node) {
        if (Node.Job->Changed)
            changed.push_back(&Node);
    });
    std::string failures;
    bool movedBack = false;
    for (TRipNode* node : changed) {
        TRipfileData* job = node->Job.get();
        const auto stored = FStoredPlaces.find(job);
        TJobFileBefore before { job, job->FileName, plat::TFileRead::Missing, {}, std::nullopt };
        if (stored != FStoredPlaces.end())
            before.Place = stored->second;
        // The old bytes are read only when the caller wants to be able to undo.
        if (Written)
            before.Found = plat::ReadFileIfPresent(before.FileName, before.Bytes);
        try {
            job->SaveToFile(job->FileName);
        } catch (const std::exception& Error) {
            AppendLines(failures, Error.what());
            // The tree does not show a move that its job file does not hold.
            if (stored != FStoredPlaces.end() && stored->second.Queue != job->RipQueID && !BatchEntryOf(node)) {
                job->RipQueID = stored->second.Queue;
                job->FZOrder = stored->second.Position;
                movedBack = true;
            }
            // A failed job is not added to Written and keeps its old stored place.
            continue;
        }
        // The stored place is now what the file holds.
        FStoredPlaces[job] = { job->RipQueID, job->FZOrder };
        if (Written)
            Written->push_back(std::move(before));
    }
    // Nodes are moved once, after all the writes.
    if (movedBack)
        RehomeJobNodes();
    return failures;
}

std::vector<TLabelCutJobController::TJobState> TLabelCutJobController::JobStates() const
{
    std::vector<TJobState> states;
    ForEachJobNode(FJobManager->Root(), [&states](TRipNode& Node) {
        const TRipfileData& job = *Node.Job;
        states.push_back({ Node.Job.get(), job.RipQueID, job.FZOrder, job.Changed });
    });
    return states;
}

std::string TLabelCutJobController::RestoreJobs(
    const std::vector<TJobState>& States, const std::vector<TJobFileBefore>& Written)
{
    // Placements are restored and the nodes moved back before the Changed flags are set again.
    for (const TJobState& state : States) {
        state.Job->RipQueID = state.Queue;
        state.Job->FZOrder = state.Position;
    }
    RehomeJobNodes();
    for (const TJobState& state : States)
        state.Job->Changed = state.Changed;
    std::string stayed;
    for (const TJobFileBefore& before : Written) {
        if (!before.PutBack()) {
            // The file keeps what was written: the job stays changed, so that the next
            // write of the jobs, the close at the latest, gives the file its place again.
            before.Job->Changed = true;
            AppendLines(stayed, before.FileName);
            continue;
        }
        // On success the stored place goes back to what the file held before, or is dropped when
        // the job had no recorded place.
        if (before.Place)
            FStoredPlaces[before.Job] = *before.Place;
        else
            FStoredPlaces.erase(before.Job);
    }
    return stayed;
}

void TLabelCutJobController::RehomeJobNodes()
{
    FSlabBuilder.RehomeJobNodes();
}

void TLabelCutJobController::RepairPackingList()
{
    // Jobs left in the packing-list folder without a batch entry return to the current queue. They
    // are flagged so that the next write records this. Nothing happens with fewer than three
    // top-level folders.
    TRipNode* packing = FolderNode(rqPackingList);
    if (!packing || FJobManager->Root()->ChildCount() < 3)
        return;
    for (const TRef<TRipNode>& child : packing->Children) {
        if (child->Job && !BatchEntryOf(child.get())) {
            child->Job->RipQueID = rqCurrent;
            child->Job->Changed = true;
        }
    }
    RehomeJobNodes();
    PackPending = true;
}

TLabelJob* TLabelCutJobController::BatchEntryOf(const TRipNode* Node) const
{
    // Linear search; the first entry pointing at Node wins.
    for (const TRef<TLabelJob>& entry : BatchList)
        if (entry->GetNode() == Node)
            return entry.get();
    return nullptr;
}

bool TLabelCutJobController::IsListed(const TRipNode& Node)
{
    // Folders are always listed; jobs only when they have cut geometry.
    return !Node.Job || Node.Job->HasCutGeo();
}

std::vector<TRipNode*> TLabelCutJobController::SelectedJobNodes() const
{
    std::vector<TRipNode*> selected;
    ForEachJobNode(FJobManager->Root(), [&selected](TRipNode& Node) {
        // Unlisted jobs never count as selected, even when their Selected flag is set.
        if (Node.Selected && IsListed(Node))
            selected.push_back(&Node);
    });
    return selected;
}

TRipNode* TLabelCutJobController::FindJobNode(int32_t JobID) const
{
    return FSlabBuilder.FindJobNode(JobID);
}

void TLabelCutJobController::AddSelectedToBatch()
{
    for (TRipNode* node : SelectedJobNodes()) {
        // Jobs already in the batch are skipped, so no job gets two entries.
        if (BatchEntryOf(node))
            continue;
        TRipfileData& job = *node->Job;
        // The job is not flagged here. Once RehomeJobNodes has moved its node, WriteChangedJobs
        // finds the new folder through the stored place.
        job.RipQueID = rqPackingList;
        TRef<TLabelJob> entry = MakeRef<TLabelJob>(job.FJobID, job.GetWidth(), job.GetHeight(), job.Copies);
        entry->SetNode(node);
        // Each entry gets a newly loaded preview of its own, apart from the one cached on the job.
        entry->SetPreview(LoadJobPreview(job).Detach());
        BatchList.push_back(entry);
    }
    RehomeJobNodes();
    PackPending = true;
}

void TLabelCutJobController::RemoveFromBatch(const std::vector<TLabelJob*>& Entries)
{
    for (TLabelJob* entry : Entries) {
        // Entries are matched by pointer before they are used; any not in the list are skipped.
        const auto it = std::find_if(
            BatchList.begin(), BatchList.end(), [entry](const TRef<TLabelJob>& Held) { return Held.get() == entry; });
        if (it == BatchList.end())
            continue;
        if (TRipNode* node = entry->GetNode(); node && node->Job)
            node->Job->RipQueID = rqCurrent;
        BatchList.erase(it);
    }
    RehomeJobNodes();
    PackPending = true;
}

void TLabelCutJobController::RemoveAllFromBatch()
{
    // Unlike RemoveFromBatch, this also drops the packing result, and it does not ask for a
    // repack. Every job in the packing-list queue returns to current, whether it had an entry or
    // not.
    FPacker->SetBatch({});
    FPacker->SetResult(nullptr);
    BatchList.clear();
    ForEachJobNode(FJobManager->Root(), [](TRipNode& Node) {
        if (Node.Job->RipQueID == rqPackingList)
            Node.Job->RipQueID = rqCurrent;
    });
    RehomeJobNodes();
}

void TLabelCutJobController::DeleteSelectedJobs()
{
    for (TRipNode* node : SelectedJobNodes()) {
        // This only moves jobs to the deleted queue; their files stay until DeleteJobNodes.
        node->Job->RipQueID = rqDeleted;
        DropBatchEntry(node);
    }
    RehomeJobNodes();
}

// Removes the first entry for Node, and asks for a repack only when one was removed.
void TLabelCutJobController::DropBatchEntry(const TRipNode* Node)
{
    const auto it = std::find_if(
        BatchList.begin(), BatchList.end(), [Node](const TRef<TLabelJob>& Entry) { return Entry->GetNode() == Node; });
    if (it == BatchList.end())
        return;
    BatchList.erase(it);
    PackPending = true;
}

bool TLabelCutJobController::MoveSelectedNodes(TRipNode* Target, int Mode)
{
    // The root is never a target.
    if (!Target || Target == FJobManager->Root())
        return false;
    // Jobs go into folders, and before or after jobs.
    if ((Mode == 0) != Target->IsFolder)
        return false;
    std::vector<TRipNode*> moving;
    std::vector<TRef<TRipNode>> held;
    for (TRipNode* node : SelectedJobNodes()) {
        // The target itself and parentless nodes are deselected and left where they are.
        if (node == Target || !node->Parent) {
            node->Selected = false;
            continue;
        }
        // held keeps a reference to each removed node until InsertNodes has placed it.
        held.push_back(node->Parent->RemoveChild(node));
        moving.push_back(node);
    }
    if (moving.empty())
        return false;
    // Queue and position are not set here; WriteChangedJobs takes them from the new tree order.
    Target->InsertNodes(moving, Mode);
    for (TRipNode* node : moving)
        node->Selected = true;
    return true;
}

void TLabelCutJobController::SetQuantity(int32_t N)
{
    // Only jobs whose count differs are flagged. A batched job's entry follows, and a repack is
    // asked for only in that case.
    for (TRipNode* node : SelectedJobNodes()) {
        TRipfileData& job = *node->Job;
        if (job.Copies == N)
            continue;
        job.Copies = N;
        job.Changed = true;
        if (TLabelJob* entry = BatchEntryOf(node)) {
            entry->Quantity = N;
            PackPending = true;
        }
    }
}

bool TLabelCutJobController::RenameSelected(const std::string& Name)
{
    const std::vector<TRipNode*> selected = SelectedJobNodes();
    if (selected.empty() || Name.empty())
        return false;
    // Only the first selected job is renamed.
    selected.front()->Job->JobName = Name;
    selected.front()->Job->Changed = true;
    return true;
}

void TLabelCutJobController::DeleteJobNodes(const std::vector<TRipNode*>& List)
{
    // held keeps the removed nodes, and with them their jobs, alive while DeleteJob still uses
    // them.
    std::vector<TRef<TRipNode>> held;
    std::vector<std::string> stayed;
    for (TRipNode* node : List) {
        if (!node->Job)
            continue;
        node->Selected = false;
        DropBatchEntry(node);
        if (node->Parent)
            held.push_back(node->Parent->RemoveChild(node));
        // The stored place goes so that nothing refers to the deleted job.
        FStoredPlaces.erase(node->Job.get());
        const std::vector<std::string> jobStayed = FJobManager->DeleteJob(node->Job.get());
        stayed.insert(stayed.end(), jobStayed.begin(), jobStayed.end());
    }
    std::string failures = DeletionFailures(stayed);
    // Writing the remaining jobs also stores the positions that shifted with the removals.
    AppendLines(failures, WriteChangedJobs());
    ReportFailures(failures);
}

TRipNode* TLabelCutJobController::DeletedFolder() const
{
    return FolderNode(rqDeleted);
}

// Every job's preview, source and cut-geometry names and every slab's preview name are cut to
// "\name". Jobs are flagged so all their files are rewritten, slabs are saved directly, and every
// failure is reported together.
void TLabelCutJobController::MakeRelativePaths()
{
    ForEachJobNode(FJobManager->Root(), [](TRipNode& Node) {
        TRipfileData& job = *Node.Job;
        job.Preview = RelativeName(job.Preview);
        job.SrcFile = RelativeName(job.SrcFile);
        job.CutGeo = RelativeName(job.CutGeo);
        job.Changed = true;
    });
    std::string failures;
    for (int i = 0; i < FJobManager->SlabCount(); ++i) {
        TRipPackedSlab* slab = FJobManager->GetSlab(i);
        slab->PrevFilename = RelativeName(slab->PrevFilename);
        try {
            slab->SaveToFile(slab->FileName);
        } catch (const std::exception& Error) {
            AppendLines(failures, Error.what());
        }
    }
    AppendLines(failures, WriteChangedJobs());
    ReportFailures(failures);
}

void TLabelCutJobController::RescanJobs()
{
    // Only jobs are scanned again, not slabs. Stored places are then recorded anew from what was
    // just read.
    FJobManager->ScanJobs();
    RecordStoredPlaces();
    for (const TRef<TLabelJob>& entry : BatchList) {
        TRipNode* node = FindJobNode(entry->JobID);
        // Entries are linked again by job ID; one whose job is gone gets a null node.
        entry->SetNode(node);
    }
    ForEachJobNode(FJobManager->Root(), [this](TRipNode& Node) {
        NextJobID = std::max(NextJobID, Node.Job->FJobID);
        if (BatchEntryOf(&Node))
            Node.Job->RipQueID = rqPackingList;
    });
    RehomeJobNodes();
}

TRipNode* TLabelCutJobController::JobImported()
{
    // Pending job changes are written before the rescan rebuilds the tree.
    WriteJobStates();
    ++NextJobID;
    RescanJobs();
    // NextJobID after the rescan is the highest ID found, at least the raised value. For example,
    // 41 becomes 42, and job 42 is selected if it exists; if the highest job is 45, job 45 is the
    // one looked for.
    TRipNode* imported = FindJobNode(NextJobID);
    for (const TRef<TRipNode>& folder : FJobManager->Root()->Children)
        folder->Selected = false;
    ForEachJobNode(FJobManager->Root(), [](TRipNode& Node) { Node.Selected = false; });
    if (imported)
        imported->Selected = true;
    return imported;
}

bool TLabelCutJobController::PackIfPending()
{
    // While a packing runs, the request stays pending for a later call. Otherwise it is cleared
    // before packing starts.
    if (!PackPending || FPacking)
        return false;
    PackPending = false;
    PackBatch();
    return true;
}

bool TLabelCutJobController::RunPacking(const std::function<void()>& Work)
{
    if (FPacking)
        return false;
    // FPacking turns away nested runs, such as one started from ProcessEvents during the search.
    // The guard's destructor clears it even when Work throws.
    const TDesktopReportHold reportHold;
    struct TPackingFlag {
        bool& Flag;
        ~TPackingFlag() { Flag = false; }
    } flag { FPacking };
    FPacking = true;
    // The window shows at once that it works.
    if (ProcessEvents)
        ProcessEvents();
    Work();
    return true;
}

bool TLabelCutJobController::RepackZones()
{
    TPackedRipList* packing = FPacker->Result();
    // False without a packing result.
    return packing && RunPacking([this, packing] { FPacker->RepackZones(packing, RepackSeconds); });
}

TRef<TRipPackedSlab> TLabelCutJobController::SubmitSlab()
{
    // Taken before the slab builder runs, so a failure can restore the placement from before it.
    const std::vector<TJobState> states = JobStates();
    TRef<TRipPackedSlab> Slab = FSlabBuilder.SubmitSlab();
    if (!Slab)
        return nullptr;
    std::vector<TJobFileBefore> written;
    std::string failures = WriteChangedJobs(&written);
    // On failure the slab is neither listed nor made current. The combined text is thrown to the
    // caller.
    if (!failures.empty()) {
        // The slab's files go first: they free the room the job files need to be put back.
        TSlabBuilder::RemoveSlabFiles(*Slab);
        const std::string stayed = RestoreJobs(states, written);
        AppendLines(failures, TranslateMsg("(__No slab was made and no job was moved.__)"));
        if (!stayed.empty())
            AppendLines(
                failures, TranslateMsg("(__These job files could not be put back as they were:__)") + "\n" + stayed);
        throw std::runtime_error(failures);
    }
    // The slab is listed and made current only after every job file was written.
    FSlabBuilder.ListSlab(Slab.get());
    CurrentSlab = Slab;
    return Slab;
}

TSlabDeletion TLabelCutJobController::CurrentSlabDeletion() const
{
    return FJobManager->SlabDeletion(CurrentSlab.get());
}

bool TLabelCutJobController::DeleteCurrentSlab(const TSlabDeletion& Deletion)
{
    // The deletion must be the one made for the current slab.
    if (!CurrentSlab || Deletion.Slab != CurrentSlab)
        return false;
    TRipFileManager& manager = *FJobManager;
    TRipPackedSlab* next = nullptr;
    for (int index = 0; index < manager.SlabCount(); ++index) {
        if (manager.GetSlab(index) != CurrentSlab.get())
            continue;
        // The slab after the current one becomes current, or else the one before it.
        next = index + 1 < manager.SlabCount() ? manager.GetSlab(index + 1) : manager.GetSlab(index - 1);
        break;
    }
    // Taken as a reference before the deletion, so the next slab stays held through it.
    const TRef<TRipPackedSlab> remembered = next;
    const std::vector<std::string> stayed = manager.DeleteSlab(Deletion);
    CurrentSlab = remembered;
    ReportFailures(DeletionFailures(stayed));
    return true;
}

bool TLabelCutJobController::ViewSlabPrint() const
{
    if (!CurrentSlab || CurrentSlab->PrnFilename.empty())
        return false;
    return ShowFileInExplorer(CurrentSlab->PrnFilename);
}

bool TLabelCutJobController::ShowSlabText() const
{
    return CurrentSlab && OpenFile(CurrentSlab->FileName);
}

TMarqDataMaker::TCutResult TLabelCutJobController::CutJobs() const
{
    return FMarqDataMaker.CutJobs(CurrentSlab.get());
}

float TLabelCutJobController::UsableWidth() const
{
    const TBounds2D& marks = FSlabBuilder.MarkArea;
    // For example, MW 200, LB 2, LM 1 and marks from -5 to 5 give 200 - 2 - 1 - 4 - 1 - 5 - 5 =
    // 182. The result is never below 1.
    const float width = Params.MW - 2 - 1 - 2 * Params.LB - Params.LM - std::fabs(marks.MinX) - std::fabs(marks.MaxX);
    return std::max(width, 1.0f);
}

void TLabelCutJobController::PackBatch()
{
    RunPacking([this] {
        // The settings go to the slab builder before MeasureMarkArea. UsableWidth then reads the
        // MarkArea just measured, so this order must stay.
        TSlabSettings& settings = FSlabBuilder.Settings;
        settings.LeftBleed = Params.LB;
        settings.TopBleed = Params.TB;
        settings.LeftMargin = Params.LM;
        settings.TopMargin = Params.TM;
        settings.BottomMargin = Params.BM;
        settings.DoubleMarks = DoubleMarks;
        FSlabBuilder.MeasureMarkArea();
        FPacker->SetBatch(BatchList);
        FPacker->Width = UsableWidth();
        FPacker->BlockHeight = Params.BH;
        FPacker->Spacing = Params.SP;
        FPacker->SheetHeight = Params.SH;
        FPacker->Pack();
        // Called after Pack, on the packer's result.
        FPacker->RestoreOrientations();
    });
}
