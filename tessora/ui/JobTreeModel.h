#pragma once

#include <QAbstractItemModel>
#include <QColor>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TJobPreview;
class TLabelCutJobController;
class TLabelJob;
class TRipNode;
class TRipfileData;

// The job tree and the batch as Qt models over the main window's controller: the
// queue folders with their jobs, and one row per batch entry. Both show the same six
// columns of a job; drags between them and within the job tree are reported to the
// window, which decides what they do.

enum TJobColumn { jcName, jcSize, jcQty, jcJobNo, jcDate, jcDateCut, JobColumnCount };

// The column titles, and the order the columns show in.
const char* JobColumnTitle(int Column);
extern const int JobColumnPositions[JobColumnCount];

// A job's text in a column.
std::string JobColumnText(const TRipfileData& Job, int Column);
// The date text of a stored date (days since 30 December 1899); empty when it is no date.
std::string JobDateText(double Date);
// The job's preview, read from its preview file at the first use; null without one.
TJobPreview* JobPreviewOf(TRipfileData& Job);

// Colours of the trees.
inline const QColor FolderTextColor { 0, 64, 192 };
inline const QColor BatchedTextColor { 0, 0, 180 };
inline const QColor BatchedRowColor { 245, 245, 245 };
inline const QColor OddBatchRowColor { 248, 248, 248 };

// What the trees' painting asks the models for beyond Qt's own roles: the index of
// a cell's image (column 0 of the job tree and the slab tree, every batch cell), and
// the TJobPreview* a job row shows in column 0.
enum TTreeRole { ImageIndexRole = Qt::UserRole + 1, PreviewRole };
// The rows' images.
enum TTreeImage { tiJob = 0, tiFolder = 1, tiDeletedFolder = 2, tiDoneFolder = 3, tiSlab = 11 };

// The drag formats: jobs dragged from the job tree, entries from the batch.
constexpr const char* JobNodesMimeType = "application/x-tessora-job-nodes";
constexpr const char* BatchEntriesMimeType = "application/x-tessora-batch-entries";

// Where a drop lands in the job tree: before (-1), into (0) or after (1) Target.
struct TJobDrop {
    TRipNode* Target = nullptr;
    int Mode = 0;
};

class TJobTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TJobTreeModel(TLabelCutJobController& Controller, QObject* Parent = nullptr);

    // Builds the rows again from the controller's tree.
    void Refresh();
    QModelIndex IndexOf(const TRipNode* Node) const;
    static TRipNode* NodeOf(const QModelIndex& Index);
    // Where a drop at (Row, Parent) lands, as the view reports it; no target when it
    // may not land there.
    TJobDrop DropTarget(int Row, const QModelIndex& Parent) const;

    // Called for a drop: jobs dragged within the tree, or batch entries dragged here.
    std::function<void(const TJobDrop& Drop)> OnDropJobs;
    std::function<void()> OnDropBatch;

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Index) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    bool canDropMimeData(
        const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent) const override;
    bool dropMimeData(
        const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent) override;

private:
    const std::vector<TRipNode*>& RowsOf(const TRipNode* Node) const;

    TLabelCutJobController& FController;
    // The listed children of every node, by node.
    std::vector<std::pair<const TRipNode*, std::vector<TRipNode*>>> FRows;
};

class TBatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TBatchModel(TLabelCutJobController& Controller, QObject* Parent = nullptr);

    void Refresh();
    TLabelJob* EntryOf(const QModelIndex& Index) const;

    // Called when jobs of the job tree are dropped here.
    std::function<void()> OnDropJobs;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& Indexes) const override;
    bool canDropMimeData(
        const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent) const override;
    bool dropMimeData(
        const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent) override;

private:
    TLabelCutJobController& FController;
};
