/*
 * Keeps the jobs folder's two collections: a tree of queue folders holding jobs loaded from
 * .RipJob files, and the packed slabs from .PackedSlab files, ordered by the queue file. Tree
 * nodes share ownership of their children, and a job placed under a folder takes that folder's
 * queue ID. A job's or slab's files are deleted only when they lie in the jobs folder, carry the
 * expected extension and no reachable job records them, so callers take the job out of the tree
 * and the slabs first. Each delete returns the files that could not be removed.
 */
#include "LabelRipJobManagerClass.h"

#include "Assertion.h"
#include "FileText.h"
#include "NumberText.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Folders 0 to 4, one per queue ID, are built by BuildTree; GetChild(ID) relies on folder i
// sitting at child index i.
constexpr int32_t QueueFolderCount = 5;
// The queue file in the jobs folder holds one slab JobID per line.
constexpr const char* QueueFile = "~PackedQueueList.tmp";

template <typename T> int Sign(T Value)
{
    // Gives -1, 0 or 1 for negative, zero and positive values.
    return (Value > T(0)) - (Value < T(0));
}

// Negative when A goes before B under the tree's sort setting.
int CompareNodes(const TRipNode& A, const TRipNode& B)
{
    // A folder on either side makes the comparison use queue IDs only.
    if (A.IsFolder || B.IsFolder)
        return Sign(A.QueueID - B.QueueID);
    // Nodes without a job compare equal, so the stable sort leaves them where they are.
    if (!A.Job || !B.Job)
        return 0;
    const TRipfileData& JA = *A.Job;
    const TRipfileData& JB = *B.Job;
    int Key = 0;
    switch (TRipNode::SortColumn) {
    case 0:
        // The names are compared case-sensitively.
        Key = Sign(JA.JobName.compare(JB.JobName));
        break;
    case 1:
        Key = Sign(JA.GetHeight() - JB.GetHeight());
        break;
    case 2:
        // Widened to 64 bits so the difference cannot overflow, as 2147483647 - (-1) would in 32
        // bits.
        Key = Sign(static_cast<int64_t>(JA.Copies) - JB.Copies);
        break;
    case 3:
        Key = Sign(static_cast<int64_t>(JA.FJobID) - JB.FJobID);
        break;
    case 4:
        Key = Sign(JA.Date - JB.Date);
        break;
    case -1:
        Key = Sign(static_cast<int64_t>(JA.FZOrder) - JB.FZOrder);
        break;
    // Unknown columns compare equal and keep the current order.
    default:
        break;
    }
    // SortDirection -1 reverses the order and 1 keeps it.
    return Key * TRipNode::SortDirection;
}

bool HasExtension(const std::string& Path, std::initializer_list<const char*> Extensions)
{
    // The extension is compared ignoring case, so ".JPG" matches ".jpg".
    const std::string Ext = plat::ExtractFileExt(Path);
    return std::any_of(Extensions.begin(), Extensions.end(), [&](const char* E) { return plat::SameText(Ext, E); });
}

// Deletes the file when it is there; one that is there and cannot be removed joins Stayed.
void DeleteFileIfExists(const std::string& Path, std::vector<std::string>& Stayed)
{
    if (Path.empty() || !plat::FileExists(Path))
        return;
    // A failed remove counts only if the file is still there afterwards.
    if (!QFile::remove(QString::fromStdString(Path)) && plat::FileExists(Path))
        Stayed.push_back(Path);
}

// One spelling of the file a path names: links, "." and ".." resolved where the file
// exists, the plain absolute path where it does not.
QString FileIdentity(const std::string& Path)
{
    const QFileInfo Info(QString::fromStdString(Path));
    // canonicalFilePath is empty for a file that does not exist, so the cleaned absolute path is
    // used then.
    const QString Canonical = Info.canonicalFilePath();
    return Canonical.isEmpty() ? QDir::cleanPath(Info.absoluteFilePath()) : Canonical;
}

// Whether two recorded names stand for one file. Case is ignored, as it is for the jobs'
// files: a file that might be another slab's stays.
bool SameFile(const std::string& A, const std::string& B)
{
    // Empty names never match, not even each other.
    return !A.empty() && !B.empty() && FileIdentity(A).compare(FileIdentity(B), Qt::CaseInsensitive) == 0;
}

} // namespace

// Default sort: job ID, descending.
int TRipNode::SortColumn = 3;
int TRipNode::SortDirection = -1;

std::string QueueFolderName(int32_t QueueID)
{
    switch (QueueID) {
    case rqCurrent:
        return "Current";
    case rqPackingList:
        return "Packing List";
    case rqDone:
        return "Done";
    case rqRepeats:
        return "Repeats";
    case rqDeleted:
        return "Deleted";
    default:
        // Any other ID is named "Folder" plus its number, e.g. "Folder 7".
        return "Folder " + plat::IntToStr(QueueID);
    }
}

std::string GetJobsFolder()
{
    return plat::FolderBesideProgram("LabelJobs");
}

// A job node starts in its job's queue; a null job gives queue 0.
TRipNode::TRipNode(TRipfileData* NodeJob)
    : Job(NodeJob)
    , QueueID(NodeJob != nullptr ? NodeJob->RipQueID : 0)
{
}

TRipNode::TRipNode(int32_t FolderID)
    : QueueID(FolderID)
    , IsFolder(true)
{
}

TRipNode::TRipNode() = default;

TRipNode::~TRipNode()
{
    // Children can outlive this node through other references, so their Parent pointers are
    // cleared rather than left pointing at it.
    for (const TRef<TRipNode>& Child : Children)
        Child->Parent = nullptr;
}

void TRipNode::Adopt(TRipNode* Node)
{
    Node->Parent = this;
    // Only a folder rewrites the queue: both the job data and the node take the folder's ID, which
    // is how moving a job between folders changes its queue.
    if (IsFolder && Node->Job) {
        Node->Job->RipQueID = QueueID;
        Node->QueueID = QueueID;
    }
}

void TRipNode::AddChild(TRipNode* Node)
{
    Children.emplace_back(Node);
    Adopt(Node);
}

void TRipNode::InsertChild(TRipNode* Node, int Index)
{
    // The index is clamped to 0..ChildCount, so -5 inserts first and 100 appends.
    Index = std::clamp(Index, 0, ChildCount());
    Children.emplace(Children.begin() + Index, Node);
    Adopt(Node);
}

TRef<TRipNode> TRipNode::RemoveChild(TRipNode* Node)
{
    const int Index = IndexOfChild(Node);
    if (Index < 0)
        return {};
    // The reference is taken before the erase so the node outlives its removal; a node that is not
    // a child gives an empty reference.
    TRef<TRipNode> Held = Children[Index];
    Children.erase(Children.begin() + Index);
    Node->Parent = nullptr;
    return Held;
}

int TRipNode::IndexOfChild(const TRipNode* Node) const
{
    for (int I = 0; I < ChildCount(); ++I) {
        if (Children[I].get() == Node)
            return I;
    }
    return -1;
}

TRipNode* TRipNode::GetChild(int Index) const
{
    return Index >= 0 && Index < ChildCount() ? Children[Index].get() : nullptr;
}

void TRipNode::InsertNodes(const std::vector<TRipNode*>& List, int Mode)
{
    // Every node must be detached before it is inserted.
    for (const TRipNode* Node : List)
        plat::Assert(Node != nullptr && Node->Parent == nullptr, "LabelRipJobManagerClass", __LINE__);
    // Mode 0 appends the nodes as children; -1 and 1 put them before or after this node among its
    // siblings; any other mode does nothing.
    if (Mode == 0) {
        for (TRipNode* Node : List)
            AddChild(Node);
        return;
    }
    if (Mode != -1 && Mode != 1)
        return;
    plat::Assert(Parent != nullptr, "LabelRipJobManagerClass", __LINE__);
    // The index advances per node so the list keeps its order: with this node at index 2 and Mode
    // 1, nodes A and B go to 3 and 4.
    int Index = Parent->IndexOfChild(this) + (Mode == 1 ? 1 : 0);
    for (TRipNode* Node : List)
        Parent->InsertChild(Node, Index++);
}

void TRipNode::SortChildren()
{
    // A stable sort, so equal keys keep their previous order, recursing through every level.
    std::stable_sort(Children.begin(), Children.end(),
        [](const TRef<TRipNode>& A, const TRef<TRipNode>& B) { return CompareNodes(*A, *B) < 0; });
    for (const TRef<TRipNode>& Child : Children)
        Child->SortChildren();
}

// Landscape is true when the height exceeds the width.
TLabelJob::TLabelJob(int32_t NewJobID, float NewWidth, float NewHeight, int32_t NewQuantity)
    : Quantity(NewQuantity)
    , JobID(NewJobID)
    , Width(NewWidth)
    , Height(NewHeight)
    , Landscape(NewHeight > NewWidth)
{
}

void TLabelJob::SetNode(TRipNode* NewNode)
{
    Node = TRef<TRipNode>(NewNode);
}

void TLabelJob::SetPreview(TJobPreview* Preview)
{
    // Passing the preview already held changes nothing; any other one is adopted in place of the
    // old.
    if (Preview != JobPreview.get())
        JobPreview = TRef<TJobPreview>::Adopt(Preview);
}

void TLabelJob::SetLandscape(bool Value)
{
    // Swaps the sides when their orientation differs from Value, so 100 x 50 with Value true
    // becomes 50 x 100.
    if ((Height > Width) != Value)
        std::swap(Width, Height);
}

TRipFileManager::TRipFileManager(const std::string& Folder)
    : FRoot(MakeRef<TRipNode>())
{
    // A missing folder leaves FFolder empty, which turns off file listing and the queue file.
    if (!Folder.empty() && plat::DirectoryExists(Folder))
        FFolder = plat::IncludeTrailingPathDelimiter(Folder);
}

TRipFileManager::~TRipFileManager()
{
    // The window's end has written the queue already and told of a failure.
    SaveQueueOrder();
}

std::string TRipFileManager::QueueFileName() const
{
    return FFolder.empty() ? std::string() : FFolder + QueueFile;
}

std::vector<std::string> TRipFileManager::ListFiles(const char* Pattern) const
{
    std::vector<std::string> Files;
    if (FFolder.empty() || !plat::DirectoryExists(FFolder))
        return Files;
    const QDir Dir(QString::fromStdString(FFolder));
    // Hidden and system files are included, sorted by name and returned as full paths.
    const QStringList Names = Dir.entryList({ Pattern }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& Name : Names)
        Files.push_back(FFolder + Name.toStdString());
    return Files;
}

TRef<TRipfileData> TRipFileManager::LoadJob(const std::string& Path) const
{
    TRef<TRipfileData> Job = MakeRef<TRipfileData>();
    try {
        // A false return and an exception both give an empty reference, so ScanJobs skips
        // unreadable files.
        return Job->LoadFromFile(Path) ? Job : TRef<TRipfileData>();
    } catch (const std::exception&) {
        return {};
    }
}

TRef<TRipPackedSlab> TRipFileManager::LoadSlab(const std::string& Path) const
{
    if (!plat::FileExists(Path))
        return {};
    TRef<TRipPackedSlab> Slab = MakeRef<TRipPackedSlab>();
    try {
        return Slab->LoadFromFile(Path) ? Slab : TRef<TRipPackedSlab>();
    } catch (const std::exception&) {
        return {};
    }
}

void TRipFileManager::ScanJobs()
{
    // A fresh root comes first, so with no jobs the tree is an empty root without folders.
    FRoot = MakeRef<TRipNode>();
    std::vector<TRef<TRipfileData>> Jobs;
    for (const std::string& Path : ListFiles("*.RipJob")) {
        if (TRef<TRipfileData> Job = LoadJob(Path))
            Jobs.push_back(Job);
    }
    BuildTree(Jobs);
}

void TRipFileManager::BuildTree(std::vector<TRef<TRipfileData>>& Jobs)
{
    if (Jobs.empty())
        return;
    std::stable_sort(Jobs.begin(), Jobs.end(),
        [](const TRef<TRipfileData>& A, const TRef<TRipfileData>& B) { return A->RipQueID < B->RipQueID; });
    FRoot = MakeRef<TRipNode>();
    for (int32_t ID = 0; ID < QueueFolderCount; ++ID)
        FRoot->AddChild(MakeRef<TRipNode>(ID).get());
    FRoot->GetChild(rqCurrent)->Expanded = true;
    for (const TRef<TRipfileData>& Job : Jobs) {
        // Queue IDs outside rqPackingList..rqDeleted go to Current; Adopt then rewrites the job's
        // RipQueID to the folder it landed in.
        const int32_t Queue = Job->RipQueID >= rqPackingList && Job->RipQueID <= rqDeleted ? Job->RipQueID : rqCurrent;
        FRoot->GetChild(Queue)->AddChild(MakeRef<TRipNode>(Job.get()).get());
    }
    // The first order is always job ID descending; the user's sort setting is put back afterwards.
    const int Column = TRipNode::SortColumn;
    const int Direction = TRipNode::SortDirection;
    TRipNode::SortColumn = 3;
    TRipNode::SortDirection = -1;
    FRoot->SortChildren();
    TRipNode::SortColumn = Column;
    TRipNode::SortDirection = Direction;
    Jobs.clear();
}

void TRipFileManager::ScanSlabs()
{
    Slabs.clear();
    for (const std::string& Path : ListFiles("*.PackedSlab")) {
        if (TRef<TRipPackedSlab> Slab = LoadSlab(Path)) {
            // IDs follow load order here and are renumbered if the queue file applies.
            Slab->SetID(SlabCount());
            Slabs.push_back(Slab);
        }
    }
    SortSlabsByZorder();
    LoadQueueOrder();
    // The loaded order is remembered, so SaveQueueOrder writes only after it changes.
    FSavedQueue = QueueText();
}

void TRipFileManager::SortSlabsByZorder()
{
    std::stable_sort(Slabs.begin(), Slabs.end(),
        [](const TRef<TRipPackedSlab>& A, const TRef<TRipPackedSlab>& B) { return A->Zorder < B->Zorder; });
}

void TRipFileManager::LoadQueueOrder()
{
    const std::string Path = QueueFileName();
    // There is nothing to order with fewer than two slabs or without a queue file.
    if (Path.empty() || !plat::FileExists(Path) || SlabCount() <= 1)
        return;
    std::string Text;
    if (!plat::ReadWholeFile(Path, Text))
        return;
    const std::vector<std::string> Lines = plat::SplitLines(Text);
    if (Lines.empty())
        return;
    // Unlisted slabs get 1000 plus their position, placing them after every listed one, since line
    // numbers are capped at 999, in their present order.
    for (int I = 0; I < SlabCount(); ++I)
        Slabs[I]->Zorder = I + 1000;
    // Each slab takes the number of the line naming its JobID. Slabs 7, 8, 9 and the lines "9",
    // "7" give Zorders 0, 1 and 1001, so the order 9, 7, 8. Lines that are not numbers still
    // count, and a JobID named twice keeps its last line.
    for (size_t Line = 0; Line < Lines.size(); ++Line) {
        int32_t Number = 0;
        if (!plat::TryStrToInt(plat::TrimText(Lines[Line]), Number))
            continue;
        auto It = std::find_if(Slabs.begin(), Slabs.end(), [&](const auto& S) { return S->JobID == Number; });
        if (It != Slabs.end())
            (*It)->Zorder = static_cast<int32_t>(std::min<size_t>(Line, 999));
    }
    SortSlabsByZorder();
    // Zorder and ID become the positions 0, 1, 2 and so on.
    RenumberSlabs();
}

std::string TRipFileManager::QueueText() const
{
    std::string Text;
    for (const TRef<TRipPackedSlab>& Slab : Slabs)
        Text += plat::IntToStr(Slab->JobID) + "\r\n";
    return Text;
}

bool TRipFileManager::SaveQueueOrder()
{
    const std::string Path = QueueFileName();
    std::string Text = QueueText();
    // No folder, or no change since the last load or save, counts as saved without writing.
    if (Path.empty() || Text == FSavedQueue)
        return true;
    if (!plat::WriteFileAtomically(Path, Text))
        return false;
    // Remembered only after a successful write, so a failed save is tried again next time.
    FSavedQueue = std::move(Text);
    return true;
}

void TRipFileManager::RenumberSlabs()
{
    for (int I = 0; I < SlabCount(); ++I) {
        Slabs[I]->SetID(I);
        Slabs[I]->Zorder = I;
    }
}

TRipPackedSlab* TRipFileManager::GetSlab(int Index) const
{
    if (Index < 0 || Index >= SlabCount())
        return nullptr;
    // Refreshes the slab's ID to its current index, which erases and additions can shift.
    Slabs[Index]->SetID(Index);
    return Slabs[Index].get();
}

TRipPackedSlab* TRipFileManager::FindSlabByJobID(int32_t Number) const
{
    for (int I = 0; I < SlabCount(); ++I) {
        // The first slab with that JobID wins.
        if (Slabs[I]->JobID == Number)
            return GetSlab(I);
    }
    return nullptr;
}

void TRipFileManager::AddSlab(TRipPackedSlab* Slab)
{
    // The list takes a reference to the slab; its ID is set on the next GetSlab.
    Slabs.emplace_back(Slab);
}

template <typename Visit> void TRipFileManager::ForEachJob(Visit&& Visitor) const
{
    // Depth-first over the whole tree with an explicit stack, root and folders included, then each
    // job of each slab; a job in both is visited twice.
    std::vector<const TRipNode*> Pending { FRoot.get() };
    while (!Pending.empty()) {
        const TRipNode* Node = Pending.back();
        Pending.pop_back();
        if (Node->Job)
            Visitor(*Node->Job);
        for (const TRef<TRipNode>& Child : Node->Children)
            Pending.push_back(Child.get());
    }
    for (const TRef<TRipPackedSlab>& Slab : Slabs) {
        for (int I = 0; I < Slab->JobCount(); ++I) {
            if (const TRipfileData* Job = Slab->GetJob(I))
                Visitor(*Job);
        }
    }
}

int TRipFileManager::CountJobFileUsers(const std::string& Name) const
{
    int Count = 0;
    // File names are compared ignoring case, over the tree and every slab.
    ForEachJob([&](const TRipfileData& Job) { Count += plat::SameText(Job.FileName, Name) ? 1 : 0; });
    return Count;
}

int TRipFileManager::CountSrcFileUsers(const std::string& Name) const
{
    int Count = 0;
    ForEachJob([&](const TRipfileData& Job) { Count += plat::SameText(Job.SrcFile, Name) ? 1 : 0; });
    return Count;
}

int TRipFileManager::CountPreviewUsers(const std::string& Name) const
{
    int Count = 0;
    ForEachJob([&](const TRipfileData& Job) { Count += plat::SameText(Job.FullPrev, Name) ? 1 : 0; });
    return Count;
}

int TRipFileManager::CountResolvedUsers(std::string TRipfileData::*Field, const std::string& Resolved) const
{
    int Count = 0;
    ForEachJob([&](const TRipfileData& Job) {
        const std::string& Stored = Job.*Field;
        // A job counts when its stored name or its resolved path equals Resolved, ignoring case.
        Count += plat::SameText(Stored, Resolved) || plat::SameText(Job.ResolvePath(Stored), Resolved) ? 1 : 0;
    });
    return Count;
}

bool TRipFileManager::IsInsideFolder(const std::string& Path) const
{
    if (FFolder.empty())
        return false;
    // Only files directly in the jobs folder count, not those in its subfolders; a folder that
    // cannot be resolved gives false.
    const QString Folder = QFileInfo(QString::fromStdString(FFolder)).canonicalFilePath();
    const QString FileFolder = QFileInfo(QString::fromStdString(Path)).absoluteDir().canonicalPath();
    return !Folder.isEmpty() && Folder == FileFolder;
}

void TRipFileManager::DeleteUnusedJobFile(const TRipfileData& Job, std::string TRipfileData::*Field,
    std::initializer_list<const char*> Extensions, std::vector<std::string>& Stayed)
{
    const std::string Resolved = Job.ResolvePath(Job.*Field);
    // Files without an expected extension or outside the jobs folder are left alone.
    if (Resolved.empty() || !HasExtension(Resolved, Extensions) || !IsInsideFolder(Resolved))
        return;
    // A file that any reachable job still records stays.
    if (CountResolvedUsers(Field, Resolved) > 0)
        return;
    DeleteFileIfExists(Resolved, Stayed);
}

std::vector<std::string> TRipFileManager::DeleteJob(TRipfileData* Job)
{
    std::vector<std::string> Stayed;
    // Nothing is deleted while a reachable job records this .RipJob, and that includes the job
    // itself if it is still in the tree or a slab.
    if (Job == nullptr || Job->FileName.empty() || CountJobFileUsers(Job->FileName) > 0)
        return Stayed;
    DeleteUnusedJobFile(*Job, &TRipfileData::FullPrev, { ".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff" }, Stayed);
    DeleteUnusedJobFile(*Job, &TRipfileData::SrcFile, { ".cmf" }, Stayed);
    DeleteUnusedJobFile(*Job, &TRipfileData::Preview, { ".jpg" }, Stayed);
    DeleteUnusedJobFile(*Job, &TRipfileData::CutGeo, { ".kxgeo" }, Stayed);
    // The .RipJob goes last, after the files it records.
    if (HasExtension(Job->FileName, { ".RipJob" }) && IsInsideFolder(Job->FileName))
        DeleteFileIfExists(Job->FileName, Stayed);
    return Stayed;
}

TSlabFile TRipFileManager::RecordedFile(
    const TRipPackedSlab& Slab, const std::string& Path, std::string TRipPackedSlab::*Recorded) const
{
    TSlabFile File { Path, {} };
    // Finds the first other slab that records the same file in the same field, compared by
    // FileIdentity ignoring case.
    auto Other = std::find_if(Slabs.begin(), Slabs.end(),
        [&](const TRef<TRipPackedSlab>& S) { return S.get() != &Slab && SameFile((*S).*Recorded, Path); });
    if (Other != Slabs.end())
        File.SharedWith = *Other;
    return File;
}

TSlabDeletion TRipFileManager::SlabDeletion(TRipPackedSlab* Slab) const
{
    TSlabDeletion Deletion;
    Deletion.Slab = Slab;
    if (!Slab)
        return Deletion;
    // The print file lies wherever the user saved it: only a print file is deleted there.
    if (HasExtension(Slab->PrnFilename, { ".pdf", ".tif", ".tiff" }))
        Deletion.PrintFile = RecordedFile(*Slab, Slab->PrnFilename, &TRipPackedSlab::PrnFilename);
    // The preview is deleted only from the jobs folder.
    if (HasExtension(Slab->PrevFilename, { ".jpg" }) && IsInsideFolder(Slab->PrevFilename))
        Deletion.Preview = RecordedFile(*Slab, Slab->PrevFilename, &TRipPackedSlab::PrevFilename);
    return Deletion;
}

std::vector<std::string> TRipFileManager::DeleteSlab(const TSlabDeletion& Deletion)
{
    std::vector<std::string> Stayed;
    // The slab must be in the list. It is erased before its jobs are deleted, so their files no
    // longer count as used through this slab.
    auto It = std::find(Slabs.begin(), Slabs.end(), Deletion.Slab);
    if (!Deletion.Slab || It == Slabs.end())
        return Stayed;
    Slabs.erase(It);
    const TRipPackedSlab& Slab = *Deletion.Slab;
    for (int I = 0; I < Slab.JobCount(); ++I) {
        const std::vector<std::string> JobStayed = DeleteJob(Slab.GetJob(I));
        Stayed.insert(Stayed.end(), JobStayed.begin(), JobStayed.end());
    }
    // The preview and print file are deleted only when Goes() holds for them in the plan
    // SlabDeletion made.
    for (const TSlabFile* File : { &Deletion.Preview, &Deletion.PrintFile }) {
        if (File->Goes())
            DeleteFileIfExists(File->Path, Stayed);
    }
    // The slab file goes last, and only from the jobs folder.
    if (HasExtension(Slab.FileName, { ".PackedSlab" }) && IsInsideFolder(Slab.FileName))
        DeleteFileIfExists(Slab.FileName, Stayed);
    return Stayed;
}

std::vector<std::string> TRipFileManager::DeleteSlab(int Index)
{
    // Builds the deletion plan first, then carries it out.
    return DeleteSlab(SlabDeletion(GetSlab(Index)));
}

std::vector<std::string> TRipFileManager::DeleteSlab(TRipPackedSlab* Slab)
{
    return DeleteSlab(SlabDeletion(Slab));
}
