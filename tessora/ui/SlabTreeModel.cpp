/*
 * Presents the job manager's packed slabs as a flat Qt table, with no data of its own. Each read
 * of data asks the controller's job manager for the slab at that row. Free functions supply the
 * text for the table cells, the slab panel and the delete question. Refresh only resets the model,
 * so views query everything anew.
 */
#include "SlabTreeModel.h"

#include "GlobalUnits.h"
#include "JobTreeModel.h"
#include "LabelCutJobController.h"
#include "NumberText.h"
#include "Paths.h"
#include "TransManClass.h"

#include <QFont>

namespace {

constexpr const char* ColumnTitles[SlabColumnCount] = { "JobID", "Repeats", "Media Size", "Status", "Path" };

QFont BoldFont()
{
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace

const int SlabColumnWidths[SlabColumnCount] = { 80, 70, 160, 180, 68 };
// Position 2 shows scStatus and position 3 shows scMediaSize, so on screen the status column sits
// left of media size.
const int SlabColumnPositions[SlabColumnCount] = { scJobID, scRepeats, scStatus, scMediaSize, scPath };

const char* SlabColumnTitle(int Column)
{
    return Column >= 0 && Column < SlabColumnCount ? ColumnTitles[Column] : "";
}

std::string SlabSizeText(const TRipPackedSlab& Slab)
{
    return WorkSpace().FormatSize(QPointF(Slab.FullBoundsMM.MaxX, Slab.FullBoundsMM.MaxY), 1);
}

double SlabLengthMetres(const TRipPackedSlab& Slab)
{
    // Converting to double before subtracting keeps the arithmetic in floating point. For example,
    // bounds from 0 to 500 mm with 4 copies give 2000/1000 = 2.0 m.
    const double height = double(Slab.FullBoundsMM.MaxY) - Slab.FullBoundsMM.MinY;
    return height * Slab.RepeatCount / 1000;
}

std::string SlabColumnText(const TRipPackedSlab& Slab, int Column)
{
    switch (Column) {
    case scJobID:
        return "Job " + plat::IntToStr(Slab.JobID);
    case scRepeats:
        return plat::IntToStr(Slab.RepeatCount);
    case scMediaSize:
        return SlabSizeText(Slab);
    case scStatus:
        // The status shows only the file name, while the path column shows the full PrnFilename.
        return Slab.PrnFilename.empty() ? "Pending.." : "Printed: " + plat::ExtractFileName(Slab.PrnFilename);
    case scPath:
        return Slab.PrnFilename;
    default:
        return {};
    }
}

TSlabInfo SlabInfoOf(const TRipPackedSlab* Slab)
{
    TSlabInfo info;
    // With no slab, only PageStatus is set, and both enable flags keep their default of false.
    if (!Slab) {
        info.PageStatus = "No File Selected";
        return info;
    }
    const std::string size = SlabSizeText(*Slab);
    const double metres = SlabLengthMetres(*Slab);
    // For example, job 7 with 4 copies covering 2.0 m reads "Job: 7, <size> (x 4 copies) Total
    // Length: 2.00 m".
    info.PageStatus = plat::Format(
        "Job: %d, %s (x %d copies) Total Length: %.2f m", { Slab->JobID, size, Slab->RepeatCount, metres });
    info.SlabID = plat::IntToStr(Slab->JobID);
    info.Prnfile = Slab->PrnFilename;
    info.Qty = plat::IntToStr(Slab->RepeatCount) + " copies     ( " + plat::Format("%.2fm", { metres }) + " )";
    info.Size = size;
    info.PrintEnabled = true;
    info.ViewEnabled = !Slab->PrnFilename.empty();
    return info;
}

std::string DeleteSlabQuestion(const TSlabDeletion& Deletion)
{
    // Deletion.Slab is dereferenced without a check, so it must be set.
    std::string text = TranslateMsgFmt("(__Delete Packed Job: [JOBID]?__)", { plat::IntToStr(Deletion.Slab->JobID) });
    const TSlabFile& print = Deletion.PrintFile;
    // Three cases: the file goes with the slab; it is kept because another slab uses it, which is
    // named; or, when neither holds, no second sentence is added.
    if (print.Goes())
        text += "\n\n" + TranslateMsgFmt("(__The print file [FILE] is deleted with it.__)", { print.Path });
    else if (print.SharedWith)
        text += "\n\n"
            + TranslateMsgFmt("(__The print file [FILE] is kept: Packed Job [JOBID] uses it too.__)",
                { print.Path, plat::IntToStr(print.SharedWith->JobID) });
    return text;
}

TSlabTreeModel::TSlabTreeModel(TLabelCutJobController& Controller, QObject* Parent)
    : QAbstractTableModel(Parent)
    , FController(Controller)
{
}

void TSlabTreeModel::Refresh()
{
    // An empty reset is enough, because rows are read live from the job manager; it must follow
    // any change to the slab list.
    beginResetModel();
    endResetModel();
}

TRipPackedSlab* TSlabTreeModel::SlabOf(const QModelIndex& Index) const
{
    // The row is the slab index, and the column plays no part.
    return Index.isValid() ? FController.JobManager().GetSlab(Index.row()) : nullptr;
}

QModelIndex TSlabTreeModel::IndexOf(const TRipPackedSlab* Slab) const
{
    const TRipFileManager& manager = FController.JobManager();
    // A linear search comparing pointers. A null Slab, or one not found, gives an invalid index.
    for (int row = 0; Slab && row < manager.SlabCount(); ++row)
        if (manager.GetSlab(row) == Slab)
            return index(row, 0);
    return {};
}

int TSlabTreeModel::rowCount(const QModelIndex& Parent) const
{
    // A valid parent has no children, which keeps the model a flat table.
    return Parent.isValid() ? 0 : FController.JobManager().SlabCount();
}

int TSlabTreeModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : SlabColumnCount;
}

QVariant TSlabTreeModel::data(const QModelIndex& Index, int Role) const
{
    const TRipPackedSlab* slab = SlabOf(Index);
    if (!slab)
        return {};
    const bool printed = !slab->PrnFilename.empty();
    switch (Role) {
    case Qt::DisplayRole:
        return QString::fromStdString(SlabColumnText(*slab, Index.column()));
    case Qt::FontRole:
        // Bold applies only to the status cell of a slab that has a print file. Odd rows get
        // OddBatchRowColor, and only the JobID cell carries the slab icon.
        return Index.column() == scStatus && printed ? QVariant(BoldFont()) : QVariant();
    case Qt::BackgroundRole:
        return Index.row() % 2 == 1 ? QVariant(OddBatchRowColor) : QVariant();
    case ImageIndexRole:
        return Index.column() == scJobID ? QVariant(tiSlab) : QVariant();
    default:
        return {};
    }
}

QVariant TSlabTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return QString::fromUtf8(SlabColumnTitle(Section));
}
