#pragma once

#include <QAbstractTableModel>

#include <string>

class TLabelCutJobController;
class TRipPackedSlab;
struct TSlabDeletion;

// The slab queue as a Qt model over the main window's controller: one row per slab
// of the job manager, row index = slab index, holding no data of its own.

enum TSlabColumn { scJobID, scRepeats, scMediaSize, scStatus, scPath, SlabColumnCount };

const char* SlabColumnTitle(int Column);
extern const int SlabColumnWidths[SlabColumnCount];
// The column shown at each position, left to right.
extern const int SlabColumnPositions[SlabColumnCount];

// The slab's size: the maximum corner of its full bounds in the display unit.
std::string SlabSizeText(const TRipPackedSlab& Slab);
// Metres of media all copies of the slab take.
double SlabLengthMetres(const TRipPackedSlab& Slab);
// A slab's text in a column; empty for other columns.
std::string SlabColumnText(const TRipPackedSlab& Slab, int Column);

// What the slab panel shows for a slab, or for none.
struct TSlabInfo {
    std::string PageStatus;
    std::string SlabID;
    std::string Prnfile;
    std::string Qty;
    std::string Size;
    bool PrintEnabled = false;
    bool ViewEnabled = false;
};
TSlabInfo SlabInfoOf(const TRipPackedSlab* Slab);

// The question asked before a slab is deleted; it names its print file and says
// whether the deletion removes it or keeps it for another slab.
std::string DeleteSlabQuestion(const TSlabDeletion& Deletion);

class TSlabTreeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSlabTreeModel(TLabelCutJobController& Controller, QObject* Parent = nullptr);

    // The rows again, one per slab.
    void Refresh();
    // The slab of a row; null when the row has none.
    TRipPackedSlab* SlabOf(const QModelIndex& Index) const;
    // The first cell of the slab's row; invalid when the slab is not listed.
    QModelIndex IndexOf(const TRipPackedSlab* Slab) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
    TLabelCutJobController& FController;
};
