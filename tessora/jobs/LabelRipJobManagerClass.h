#pragma once

#include "LabelSlabClass.h"
#include "RipJobClass.h"

#include <cstdint>
#include <string>
#include <vector>

class QTreeWidgetItem;

// The names of the queue folders of the job tree: "Current", "Packing List", "Done",
// "Repeats", "Deleted", and "Folder n" for any other id.
std::string QueueFolderName(int32_t QueueID);

// The jobs folder both programs share: "LabelJobs" beside the program (or in the
// user's data folder), with a trailing delimiter; empty when it cannot be made.
std::string GetJobsFolder();

// A node of the job tree: the root, one of the queue folders, or a job.
class TRipNode : public TRefObj {
public:
    // A job node takes one reference to Job and the job's queue id.
    explicit TRipNode(TRipfileData* Job);
    // A folder node of the given queue id.
    explicit TRipNode(int32_t FolderID);
    // The root: a folder node without an id of its own.
    TRipNode();

    // Appends Node and becomes its parent; a job put under a folder takes the folder's id.
    void AddChild(TRipNode* Node);
    void InsertChild(TRipNode* Node, int Index);
    // Detaches Node without releasing it; the caller holds the reference it returns.
    TRef<TRipNode> RemoveChild(TRipNode* Node);
    int IndexOfChild(const TRipNode* Node) const;
    TRipNode* GetChild(int Index) const;
    int ChildCount() const { return static_cast<int>(Children.size()); }
    // Mode 0 appends the detached nodes of List as children; -1 inserts them into this
    // node's parent just before this node, 1 just after it. Misuse is an assertion failure.
    void InsertNodes(const std::vector<TRipNode*>& List, int Mode);
    // Sorts the children by the tree's sort setting, then their children.
    void SortChildren();

    TRef<TRipfileData> Job;
    QTreeWidgetItem* TreeNode = nullptr;
    int32_t QueueID = 0;
    std::vector<TRef<TRipNode>> Children;
    bool IsFolder = false;
    bool Selected = false;
    TRipNode* Parent = nullptr;
    bool Expanded = false;

    // The sort setting of the whole job tree: a column (0 name, 1 height, 2 copies,
    // 3 job number, 4 date, -1 order in the folder) and a direction (+1 or -1).
    static int SortColumn;
    static int SortDirection;

protected:
    ~TRipNode() override;

private:
    void Adopt(TRipNode* Node);
};

// One entry of the batch list: a job and the copies to pack of it.
class TLabelJob : public TRefObj {
public:
    TLabelJob(int32_t JobID, float Width, float Height, int32_t Quantity);

    // Releases the old node and takes a reference to the new one (null clears).
    void SetNode(TRipNode* NewNode);
    TRipNode* GetNode() const { return Node.get(); }
    // Releases the old preview and takes the given one without a new reference.
    void SetPreview(TJobPreview* Preview);
    TJobPreview* GetPreview() const { return JobPreview.get(); }
    // Swaps Width and Height when their orientation (Height > Width) differs from Value.
    void SetLandscape(bool Value);

    int32_t Quantity = 0;
    int32_t JobID = 0;
    float Width = 0.0f;
    float Height = 0.0f;
    bool Landscape = false;
    int32_t PerRepeat = 0;
    int32_t BatchIndex = 0;

protected:
    ~TLabelJob() override = default;

private:
    TRef<TRipNode> Node;
    TRef<TJobPreview> JobPreview;
};

// A file a slab records, as deleting the slab treats it. Path is empty when the slab
// records none that a deletion removes (an empty name, a file of another kind, a
// preview outside the jobs folder); SharedWith is another slab that records the same
// file, which then stays.
struct TSlabFile {
    std::string Path;
    TRef<TRipPackedSlab> SharedWith;

    bool Goes() const { return !Path.empty() && !SharedWith; }
};

// What deleting a slab does with the files it records, decided once: the question
// asked before names what the deletion then does. The Marq job file always stays.
struct TSlabDeletion {
    TRef<TRipPackedSlab> Slab;
    TSlabFile PrintFile;
    TSlabFile Preview;
};

// The jobs folder: the jobs as a tree of queue folders, the slabs in queue order,
// and the deletion of their files without removing files that others still use.
class TRipFileManager : public TRefObj {
public:
    // Folder is kept (with a trailing delimiter) only when it exists.
    explicit TRipFileManager(const std::string& Folder);

    const std::string& Folder() const { return FFolder; }
    TRipNode* Root() const { return FRoot.get(); }

    void ScanJobs();
    void ScanSlabs();
    // Five queue folders with the jobs under them, newest job number first; Jobs is
    // emptied. Nothing happens for an empty list.
    void BuildTree(std::vector<TRef<TRipfileData>>& Jobs);
    // Null when the file does not load.
    TRef<TRipfileData> LoadJob(const std::string& Path) const;
    TRef<TRipPackedSlab> LoadSlab(const std::string& Path) const;

    void LoadQueueOrder();
    // Writes the slab numbers in queue order to the queue file when the order differs
    // from the one the last scan found or the last write wrote; false when the file
    // could not be written (the old one then stays as it was). Nothing to write without
    // a folder or a change, so a jobs folder that cannot be written is not written to
    // while nothing changes.
    bool SaveQueueOrder();
    void RenumberSlabs();

    int SlabCount() const { return static_cast<int>(Slabs.size()); }
    // The slab, its ID set to Index, or null when Index is out of range.
    TRipPackedSlab* GetSlab(int Index) const;
    TRipPackedSlab* FindSlabByJobID(int32_t Number) const;
    // Appends a slab, taking a reference.
    void AddSlab(TRipPackedSlab* Slab);

    // Deletes the job's files that no other job in the tree or in a slab uses. Returns
    // the files that were there and could not be removed, for the user to be told.
    std::vector<std::string> DeleteJob(TRipfileData* Job);
    // What deleting the slab would do with its print file and preview: each goes
    // unless another slab of the list records the same file.
    TSlabDeletion SlabDeletion(TRipPackedSlab* Slab) const;
    // The slab leaves the list; the files of its jobs that nothing else uses, its
    // slab file and those of its print file and preview that Deletion lets go are
    // deleted. Returns the files that were there and could not be removed. Nothing
    // happens for a slab that is not listed.
    std::vector<std::string> DeleteSlab(const TSlabDeletion& Deletion);
    std::vector<std::string> DeleteSlab(int Index);
    std::vector<std::string> DeleteSlab(TRipPackedSlab* Slab);

    // Jobs in the tree and in all slabs whose file, source file or full preview is
    // Name (compared without regard to case).
    int CountJobFileUsers(const std::string& Name) const;
    int CountSrcFileUsers(const std::string& Name) const;
    int CountPreviewUsers(const std::string& Name) const;

    std::string QueueFileName() const;

protected:
    ~TRipFileManager() override;

private:
    template <typename Visit> void ForEachJob(Visit&& Visitor) const;
    // The queue file's text for the slabs in their order.
    std::string QueueText() const;
    // Jobs whose stored name in Field resolves to the same file as Resolved.
    int CountResolvedUsers(std::string TRipfileData::*Field, const std::string& Resolved) const;
    void DeleteUnusedJobFile(const TRipfileData& Job, std::string TRipfileData::*Field,
        std::initializer_list<const char*> Extensions, std::vector<std::string>& Stayed);
    bool IsInsideFolder(const std::string& Path) const;
    // The file Path names, and the first other listed slab whose Recorded name names it too.
    TSlabFile RecordedFile(
        const TRipPackedSlab& Slab, const std::string& Path, std::string TRipPackedSlab::*Recorded) const;
    std::vector<std::string> ListFiles(const char* Pattern) const;
    void SortSlabsByZorder();

    std::string FFolder;
    TRef<TRipNode> FRoot;
    std::vector<TRef<TRipPackedSlab>> Slabs;
    // The queue as the folder holds it: in the order the last scan found, or as last written.
    std::string FSavedQueue;
};

// Every job node under Node, depth first, in tree order.
template <typename Visit> void ForEachJobNode(TRipNode* Node, Visit&& Visitor)
{
    if (!Node)
        return;
    for (const TRef<TRipNode>& Child : Node->Children) {
        if (Child->Job)
            Visitor(*Child);
        ForEachJobNode(Child.get(), Visitor);
    }
}
