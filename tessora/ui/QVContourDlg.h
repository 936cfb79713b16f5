#pragma once

#include "ArtworkImport.h"

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class TStaticHotBtn;
class TmmNumEdit;

// The view of the import window: paints what the import draws and pans it with
// the left mouse button.
class TImportViewBox : public QWidget {
    Q_OBJECT
public:
    explicit TImportViewBox(TArtworkImport& Import, QWidget* Parent = nullptr);

    TImportTab Shown = ivBoth;
    // The last picture painted.
    const TBitmap32& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    TArtworkImport& FImport;
    TBitmap32 FPicture;
    QPoint FDragFrom;
};

// A ruler strip beside the view.
class TImportRulerBox : public QWidget {
    Q_OBJECT
public:
    TImportRulerBox(TArtworkImport& Import, bool Vertical, QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TArtworkImport& FImport;
    bool FVertical;
};

// The artwork import window: opens the artwork when first shown, lets the user
// choose the cut colour and the size, and writes the job on "Accept" (result 1);
// "Cancel" or artwork that cannot be loaded closes it with result 2. Its logic is
// TArtworkImport's.
class TQVContourFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultWritten = 1;
    static constexpr int ResultCancelled = 2;

    explicit TQVContourFrm(QWidget* Parent = nullptr);

    // Runs the import of FileName into JobsFolder modally; the ".RipJob" written,
    // or empty when none.
    static std::string ImportArtwork(
        QWidget* Parent, const std::string& FileName, const std::string& JobsFolder, int32_t NextJobID);

    // Loads the artwork and fills the controls; closes the window with result 2
    // when it cannot be loaded. Runs once, after the window is first shown.
    void OpenArtwork();

    // FileName, JobsFolder and NextJobID are set before the window is shown;
    // WrittenJobFile is read after it closed.
    TArtworkImport Import;

    QRadioButton* rFillType[4] {};
    QComboBox* cbColor = nullptr;
    QListWidget* lbColor = nullptr;
    QCheckBox* cDrawContour = nullptr;
    TmmNumEdit* eWidth = nullptr;
    TmmNumEdit* eHeight = nullptr;
    QPushButton* bReset = nullptr;
    QLineEdit* eJobName = nullptr;
    QCheckBox* cHighQuality = nullptr;
    QPushButton* bAccept = nullptr;
    QPushButton* bCancel = nullptr;
    QTabBar* tabView = nullptr;
    TImportViewBox* pb = nullptr;
    TImportRulerBox* pbTopRuler = nullptr;
    TImportRulerBox* pbLeftRuler = nullptr;
    TStaticHotBtn* bZoomIn = nullptr;
    TStaticHotBtn* bZoomOut = nullptr;
    TStaticHotBtn* bZoomAll = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void BuildControls();
    void ShowColorLists();
    void ShowState();
    void SizeEntered(TSizeField Field, TmmNumEdit& Edit);
    void Accept();

    bool FOpenPending = true;
    // Events of the fill-type and colour controls do nothing while this is above 0.
    int FChangeLock = 0;
};
