/*
 * Presents the controller's job tree and its batch as Qt item models. TJobTreeModel does not walk
 * the live tree when a view asks: Refresh stores, for each reachable node, its listed children in
 * FRows, and index, parent and rowCount answer from that copy, so Refresh must run after every
 * change to the tree. Each index carries its TRipNode as its internal pointer. TBatchModel keeps
 * nothing and reads the controller's BatchList on each call. Drags carry only an empty marker
 * format, and drops go through the On... callbacks with a target but no dragged items.
 */
#include "JobTreeModel.h"

#include "GlobalUnits.h"
#include "LabelCutJobController.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the TJobColumn value; the order the columns are shown in is kept separately in
// JobColumnPositions.
constexpr const char* ColumnTitles[JobColumnCount] = { "Job Name", "Size", "Qty", "Job No", "Date", "Date Cut" };

// RowsOf returns this by reference for nodes it has no rows for, so it has to outlive every call.
const std::vector<TRipNode*> NoRows;

QFont BoldFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

// Used by both models. Batched rows get bold text in BatchedTextColor; other roles give an empty
// variant, so Qt applies its own defaults.
QVariant JobCellData(const TRipfileData& Job, int Column, int Role, bool Batched)
{
    switch (Role) {
    case Qt::DisplayRole:
        return QString::fromStdString(JobColumnText(Job, Column));
    case Qt::FontRole:
        return Batched ? QVariant(BoldFont()) : QVariant();
    case Qt::ForegroundRole:
        return Batched ? QVariant(BatchedTextColor) : QVariant();
    default:
        return {};
    }
}

QVariant PreviewData(TJobPreview* Preview)
{
    return QVariant::fromValue(Preview);
}

// The done and deleted queues have their own folder images; a folder of any other queue gets the
// plain one.
int FolderImage(const TRipNode& Folder)
{
    switch (Folder.QueueID) {
    case rqDone:
        return tiDoneFolder;
    case rqDeleted:
        return tiDeletedFolder;
    default:
        return tiFolder;
    }
}

// The payload is empty and only the format is set, so a receiver learns what kind of item was
// dragged but not which items. Qt's view takes ownership of the returned object.
QMimeData* MarkerMimeData(const char* Type)
{
    auto* data = new QMimeData;
    data->setData(Type, QByteArray());
    return data;
}

} // namespace

// Shown order: name, job no, size, qty, date, date cut. The job number is the fourth logical
// column but is shown second.
const int JobColumnPositions[JobColumnCount] = { jcName, jcJobNo, jcSize, jcQty, jcDate, jcDateCut };

const char* JobColumnTitle(int Column)
{
    // A section outside the six columns gets an empty title instead of reading past the array.
    return Column >= 0 && Column < JobColumnCount ? ColumnTitles[Column] : "";
}

TJobPreview* JobPreviewOf(TRipfileData& Job)
{
    // Loaded on first use only. LoadJobPreview gives an empty preview when the file fails, so
    // later calls return the stored one and do not read the file again.
    if (!Job.GetPreview())
        Job.SetPreview(LoadJobPreview(Job).Detach());
    return Job.GetPreview();
}

std::string JobDateText(double Date)
{
    // The date counts days since 30 December 1899, with the fraction as the time of day. Values
    // beyond three million days are turned away before they are converted to milliseconds. 3e6
    // days is about 2.6e14 ms, well inside qint64.
    if (!std::isfinite(Date) || std::fabs(Date) > 3.0e6)
        return {};
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    // For example, 1.5 gives 1.5 * 86400000 = 129600000 ms, which is 31 December 1899 at 12:00.
    const QDateTime when = epoch.addMSecs(qint64(std::llround(Date * 86400000.0)));
    if (!when.isValid())
        return {};
    // Shown in the user's locale, in its short format.
    return QLocale().toString(when, QLocale::ShortFormat).toStdString();
}

std::string JobColumnText(const TRipfileData& Job, int Column)
{
    switch (Column) {
    case jcName:
        return Job.JobName;
    case jcSize: {
        const TGPPointF size = Job.GetSize();
        // The size is shown in the workspace's current unit, followed by that unit's suffix.
        return WorkSpace().FormatSize(QPointF(size.X, size.Y), 0) + " " + WorkSpace().GetUnitSuffix();
    }
    case jcQty:
        // Copies and the done count are shown together only from two done upward. For example,
        // Copies 10 with QtyDone 3 gives "10 / 3", while QtyDone 1 gives "10".
        if (Job.QtyDone >= 2)
            return std::to_string(Job.Copies) + " / " + std::to_string(Job.QtyDone);
        return std::to_string(Job.Copies);
    case jcJobNo:
        return std::to_string(Job.FJobID);
    case jcDate:
        return JobDateText(Job.Date);
    // jcDateCut ends up here, so its cells are empty.
    default:
        return {};
    }
}

TJobTreeModel::TJobTreeModel(TLabelCutJobController& Controller, QObject* Parent)
    : QAbstractItemModel(Parent)
    , FController(Controller)
{
    // The rows are built at once, so a view attached straight after construction already sees the
    // tree.
    Refresh();
}

// Depth-first walk from the root using an explicit stack. Each visited node, leaves included, gets
// an FRows entry holding its listed children. An unlisted child is neither a row nor walked into,
// so nothing below it appears. The reset brackets the rebuild because every cached row list is
// replaced, which makes old indexes meaningless.
void TJobTreeModel::Refresh()
{
    beginResetModel();
    FRows.clear();
    std::vector<const TRipNode*> pending { FController.JobManager().Root() };
    while (!pending.empty()) {
        const TRipNode* node = pending.back();
        pending.pop_back();
        // Without a root the model simply stays empty.
        if (!node)
            continue;
        std::vector<TRipNode*> rows;
        for (const TRef<TRipNode>& child : node->Children) {
            if (!TLabelCutJobController::IsListed(*child))
                continue;
            rows.push_back(child.get());
            pending.push_back(child.get());
        }
        FRows.emplace_back(node, std::move(rows));
    }
    endResetModel();
}

// Linear search over the cached nodes on each call. A node missing from the last Refresh gets the
// shared empty list.
const std::vector<TRipNode*>& TJobTreeModel::RowsOf(const TRipNode* Node) const
{
    for (const auto& [node, rows] : FRows)
        if (node == Node)
            return rows;
    return NoRows;
}

TRipNode* TJobTreeModel::NodeOf(const QModelIndex& Index)
{
    // The pointer was set by createIndex in index or IndexOf. An invalid index stands for the root
    // and gives null.
    return Index.isValid() ? static_cast<TRipNode*>(Index.internalPointer()) : nullptr;
}

// The row is the node's position among its parent's listed rows from the last Refresh, not its
// position in Parent->Children. A node that is unlisted, or was added since then, gets an invalid
// index, and so does the root, since it has no Parent.
QModelIndex TJobTreeModel::IndexOf(const TRipNode* Node) const
{
    if (!Node || !Node->Parent)
        return {};
    const std::vector<TRipNode*>& siblings = RowsOf(Node->Parent);
    const auto it = std::find(siblings.begin(), siblings.end(), Node);
    if (it == siblings.end())
        return {};
    return createIndex(int(it - siblings.begin()), 0, const_cast<TRipNode*>(Node));
}

QModelIndex TJobTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    // An invalid parent means the top level, whose rows are the root's listed children, the queue
    // folders.
    const TRipNode* parent = Parent.isValid() ? NodeOf(Parent) : FController.JobManager().Root();
    const std::vector<TRipNode*>& rows = RowsOf(parent);
    if (Row < 0 || Row >= int(rows.size()) || Column < 0 || Column >= JobColumnCount)
        return {};
    return createIndex(Row, Column, rows[size_t(Row)]);
}

QModelIndex TJobTreeModel::parent(const QModelIndex& Index) const
{
    const TRipNode* node = NodeOf(Index);
    // Top-level folders have the root as their parent, and the root has no index of its own, so
    // their parent index is invalid.
    if (!node || node->Parent == FController.JobManager().Root())
        return {};
    return IndexOf(node->Parent);
}

int TJobTreeModel::rowCount(const QModelIndex& Parent) const
{
    // Only column 0 has children, as Qt's tree views expect.
    if (Parent.column() > 0)
        return 0;
    return int(RowsOf(Parent.isValid() ? NodeOf(Parent) : FController.JobManager().Root()).size());
}

int TJobTreeModel::columnCount(const QModelIndex&) const
{
    return JobColumnCount;
}

QVariant TJobTreeModel::data(const QModelIndex& Index, int Role) const
{
    TRipNode* node = NodeOf(Index);
    if (!node)
        return {};
    // Every row is 26 pixels high; the -1 leaves the width to the view.
    if (Role == Qt::SizeHintRole)
        return QSize(-1, 26);
    if (node->Job) {
        // Linear search of BatchList for each cell and role asked for.
        const bool batched = FController.BatchEntryOf(node) != nullptr;
        if (Role == Qt::BackgroundRole)
            return batched ? QVariant(BatchedRowColor) : QVariant();
        // The image and the preview are only in the name column. The preview is loaded on the
        // first paint through JobPreviewOf.
        if (Role == ImageIndexRole || Role == PreviewRole) {
            if (Index.column() != jcName)
                return {};
            return Role == ImageIndexRole ? QVariant(tiJob) : PreviewData(JobPreviewOf(*node->Job));
        }
        return JobCellData(*node->Job, Index.column(), Role, batched);
    }
    // Folder rows show only in the name column, as the translated queue name in bold folder
    // colour.
    if (Index.column() != jcName)
        return {};
    switch (Role) {
    case Qt::DisplayRole:
        return QString::fromStdString(QueueFolderName(node->QueueID));
    case Qt::FontRole:
        return BoldFont();
    case Qt::ForegroundRole:
        return FolderTextColor;
    case ImageIndexRole:
        return FolderImage(*node);
    default:
        return {};
    }
}

QVariant TJobTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return QString::fromUtf8(JobColumnTitle(Section));
}

Qt::ItemFlags TJobTreeModel::flags(const QModelIndex& Index) const
{
    const TRipNode* node = NodeOf(Index);
    // The empty area below the rows takes drops. canDropMimeData still turns away job drags there,
    // because DropTarget finds no node, so only batch entries land there.
    if (!node)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Folders can be selected and dropped onto but not dragged.
    if (node->Job)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions TJobTreeModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

// Drags out of the tree only offer a move.
Qt::DropActions TJobTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList TJobTreeModel::mimeTypes() const
{
    return { JobNodesMimeType, BatchEntriesMimeType };
}

QMimeData* TJobTreeModel::mimeData(const QModelIndexList&) const
{
    return MarkerMimeData(JobNodesMimeType);
}

// For example, take a folder with three job rows: Row 1 gives before rows[1], and Row 3 gives
// after rows[2]. Dropping between the top-level folders has an invalid Parent, so it has no
// target.
TJobDrop TJobTreeModel::DropTarget(int Row, const QModelIndex& Parent) const
{
    TRipNode* parent = NodeOf(Parent);
    if (!parent)
        return {};
    if (Row < 0)
        return parent->IsFolder ? TJobDrop { parent, 0 } : TJobDrop {};
    // Between rows: next to the job row below the point, else after the one above.
    const std::vector<TRipNode*>& rows = RowsOf(parent);
    if (Row < int(rows.size()))
        return TJobDrop { rows[size_t(Row)], -1 };
    if (!rows.empty())
        return TJobDrop { rows.back(), 1 };
    return parent->IsFolder ? TJobDrop { parent, 0 } : TJobDrop {};
}

bool TJobTreeModel::canDropMimeData(
    const QMimeData* Data, Qt::DropAction, int Row, int, const QModelIndex& Parent) const
{
    if (Data->hasFormat(BatchEntriesMimeType))
        return true;
    if (!Data->hasFormat(JobNodesMimeType))
        return false;
    const TJobDrop drop = DropTarget(Row, Parent);
    // Into (0) only onto folders, before or after (-1, 1) only beside jobs; the same rule
    // MoveSelectedNodes applies. Batch entries are taken anywhere.
    return drop.Target && (drop.Mode == 0) == drop.Target->IsFolder;
}

bool TJobTreeModel::dropMimeData(
    const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent)
{
    // Checked again so that a drop reaching here without the check changes nothing.
    if (!canDropMimeData(Data, Action, Row, Column, Parent))
        return false;
    // A batch drop ignores where it landed.
    if (Data->hasFormat(BatchEntriesMimeType)) {
        if (OnDropBatch)
            OnDropBatch();
    } else if (OnDropJobs) {
        OnDropJobs(DropTarget(Row, Parent));
    }
    // The window has moved the nodes itself; the view must not remove any rows.
    return false;
}

TBatchModel::TBatchModel(TLabelCutJobController& Controller, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FController(Controller)
{
}

// The model holds no rows of its own. A reset after every BatchList change is what makes views ask
// for the rows again.
void TBatchModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

TLabelJob* TBatchModel::EntryOf(const QModelIndex& Index) const
{
    // Guards against a row past the end of the list, which happens when the list shrank without a
    // Refresh.
    if (!Index.isValid() || Index.row() >= int(FController.BatchList.size()))
        return nullptr;
    return FController.BatchList[size_t(Index.row())].get();
}

int TBatchModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : int(FController.BatchList.size());
}

int TBatchModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : JobColumnCount;
}

QVariant TBatchModel::data(const QModelIndex& Index, int Role) const
{
    TLabelJob* entry = EntryOf(Index);
    if (!entry)
        return {};
    // Batch rows are 32 pixels high, taller than the job tree's 26.
    if (Role == Qt::SizeHintRole)
        return QSize(-1, 32);
    // Every second row, from row 1 on, is tinted.
    if (Role == Qt::BackgroundRole)
        return Index.row() % 2 == 1 ? QVariant(OddBatchRowColor) : QVariant();
    // Every cell gets the job image, but only the name column shows the preview.
    if (Role == ImageIndexRole)
        return tiJob;
    if (Role == PreviewRole)
        return Index.column() == jcName ? PreviewData(entry->GetPreview()) : QVariant();
    TRipNode* node = entry->GetNode();
    // An entry whose node is gone keeps its image and preview but shows no text.
    if (!node || !node->Job)
        return {};
    // Batch rows are never bold, unlike batched rows in the job tree.
    return JobCellData(*node->Job, Index.column(), Role, false);
}

QVariant TBatchModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return QString::fromUtf8(JobColumnTitle(Section));
}

Qt::ItemFlags TBatchModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::ItemIsDropEnabled;
    // Rows are not drop targets themselves; the empty area below them is.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions TBatchModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QStringList TBatchModel::mimeTypes() const
{
    // Only job-tree drags are taken, so reordering entries by dragging them within the batch is
    // not.
    return { JobNodesMimeType };
}

QMimeData* TBatchModel::mimeData(const QModelIndexList&) const
{
    return MarkerMimeData(BatchEntriesMimeType);
}

bool TBatchModel::canDropMimeData(const QMimeData* Data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return Data->hasFormat(JobNodesMimeType);
}

bool TBatchModel::dropMimeData(
    const QMimeData* Data, Qt::DropAction Action, int Row, int Column, const QModelIndex& Parent)
{
    if (!canDropMimeData(Data, Action, Row, Column, Parent))
        return false;
    if (OnDropJobs)
        OnDropJobs();
    // As in the job tree, false tells the view that no rows were moved.
    return false;
}
