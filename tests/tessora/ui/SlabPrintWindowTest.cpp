#include "PrintWindowRig.h"

#include "DesktopShell.h"
#include "PdfReadBack.h"

#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// The contours of a Marq job file's plot lines, each a pen-up move and its pen-down
// cuts, as their bounds in slab millimetres (the plot lines put the slab's y first).
std::vector<TBounds2D> MarqContourBounds(const std::string& Text)
{
    std::vector<TBounds2D> contours;
    std::istringstream lines(Text);
    std::string line;
    while (std::getline(lines, line, '\r')) {
        if (!line.empty() && line.front() == '\n')
            line.erase(0, 1);
        float y = 0, x = 0;
        if (std::sscanf(line.c_str(), "PU;PA%f,%f;", &y, &x) == 2)
            contours.push_back(MakeBounds2D(x / 40, y / 40, x / 40, y / 40));
        else if (std::sscanf(line.c_str(), "PD%f,%f;", &y, &x) == 2 && !contours.empty())
            contours.back() = Bounds2DUnion(contours.back(), MakeBounds2D(x / 40, y / 40, x / 40, y / 40));
    }
    return contours;
}

bool SameBounds(const TBounds2D& A, const TBounds2D& B, float Tolerance)
{
    return std::fabs(A.MinX - B.MinX) <= Tolerance && std::fabs(A.MinY - B.MinY) <= Tolerance
        && std::fabs(A.MaxX - B.MaxX) <= Tolerance && std::fabs(A.MaxY - B.MaxY) <= Tolerance;
}

// Pixels of the dashed cyan borderline along the top edge of Frame (page millimetres)
// on a page rendered at PixelsPerMM; the thinnest line shows as a pale cyan.
int CyanPixelsAlongTop(const QImage& Page, const TBounds2D& Frame, float PixelsPerMM)
{
    int count = 0;
    const int row = int(std::lround(Frame.MinY * PixelsPerMM));
    for (int y = row - 1; y <= row + 1; ++y)
        for (int x = int((Frame.MinX + 2) * PixelsPerMM); x < int((Frame.MaxX - 2) * PixelsPerMM); ++x) {
            const QColor c = Page.pixelColor(x, y);
            count += c.red() < 220 && c.green() > 240 && c.blue() > 240 ? 1 : 0;
        }
    return count;
}

// The visible dialog titled Title among the application's windows; null when none.
QDialog* VisibleDialog(const QString& Title)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog && dialog->isVisible() && dialog->windowTitle() == Title)
            return dialog;
    return nullptr;
}

} // namespace

// "Include Test Borderlines", checked in the System menu, outlines each copy in the
// printed PDF and cuts the outline in the Marq job file the print writes.
TEST(LabelCutJobGui, IncludeTestBorderlinesOutlinesEachCopyInThePrintAndTheMarqFile)
{
    for (const bool checked : { false, true }) {
        SCOPED_TRACE(checked);
        TPrintWindowRig rig;
        rig.OpenOnSlab();
        TLabelCutJobGui& window = *rig.Window;
        if (checked) {
            window.mSystem->popup(window.mapToGlobal(QPoint(40, 40)));
            ASSERT_TRUE(ProcessEventsUntil([&] { return window.mSystem->isVisible(); }));
            ClickWidget(window.mSystem, window.mSystem->actionGeometry(window.IncludeTestBorderlines1).center());
        }
        ASSERT_EQ(window.IncludeTestBorderlines1->isChecked(), checked);

        const std::string pdf = rig.ClickBuildPrint({ false, false, false }, "slab.pdf");
        EXPECT_TRUE(rig.Dialogs.Texts.empty());
        ASSERT_EQ(rig.Slab().PrnFilename, pdf);
        const TRipPackedSlab& slab = rig.Slab();
        ASSERT_FALSE(slab.Positions.empty());
        const TBounds2D frame = Frame2DBounds(slab.Positions[0].Frame);

        // The page: the frame lies MarkBoundsMM's minimum corner into it.
        const float pixelsPerMM = 4;
        const TPdfReadBack read = ReadBackPdf(pdf, pixelsPerMM * 25.4f);
        ASSERT_TRUE(read.Opened);
        const TBounds2D onPage = MakeBounds2D(frame.MinX + slab.MarkBoundsMM.MinX, frame.MinY + slab.MarkBoundsMM.MinY,
            frame.MaxX + slab.MarkBoundsMM.MinX, frame.MaxY + slab.MarkBoundsMM.MinY);
        const int cyan = CyanPixelsAlongTop(read.Page, onPage, pixelsPerMM);
        if (checked)
            EXPECT_GT(cyan, 40);
        else
            EXPECT_EQ(cyan, 0);

        // The Marq job file: the start stroke, each copy's cut outline and, checked, its frame.
        const std::vector<TBounds2D> contours = MarqContourBounds(
            rig.Jobs.ReadFile(plat::ChangeFileExt(plat::ExtractFileName(slab.FileName), ".MarqData")));
        EXPECT_EQ(contours.size(), 1 + slab.Positions.size() * (checked ? 2 : 1));
        const bool framed = std::any_of(
            contours.begin(), contours.end(), [&](const TBounds2D& Cut) { return SameBounds(Cut, frame, 0.05f); });
        EXPECT_EQ(framed, checked);
    }
}

// The progress dialog of a print, "Processing..", stays usable while the main window is
// disabled: its "Cancel", Esc or closing it stops the print, and the old print file
// stays as it was.
TEST(LabelCutJobGui, TheProgressDialogStopsThePrintAndKeepsTheOldFile)
{
    struct TCase {
        const char* Name;
        std::function<void(QDialog&)> Stop;
    };
    const std::vector<TCase> cases = {
        { "Cancel",
            [](QDialog& Dialog) {
                for (QPushButton* button : Dialog.findChildren<QPushButton*>())
                    if (button->text() == "Cancel")
                        ClickWidget(button);
            } },
        { "Esc",
            [](QDialog& Dialog) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&Dialog, &escape);
            } },
        { "close", [](QDialog& Dialog) { Dialog.close(); } },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TPrintWindowRig rig;
        rig.OpenOnSlab();
        TLabelCutJobGui& window = *rig.Window;
        const std::string old = rig.Prints.WriteFile("slab.tif", "old print");
        rig.Slab().PrnFilename = old;

        // At the print's first turn of the event pump: the dialog as the user sees it.
        QStringList seen;
        bool waitCursor = false;
        bool windowDisabled = false;
        QTimer::singleShot(0, [&] {
            QDialog* dialog = VisibleDialog("Processing..");
            if (!dialog)
                return;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                seen.push_back(label->text());
            waitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            windowDisabled = !window.isEnabled();
            test.Stop(*dialog);
        });
        rig.ClickBuildPrint({ true, false, false }, "slab.tif");

        EXPECT_TRUE(seen.contains("Please wait...")) << seen.join('|').toStdString();
        EXPECT_TRUE(waitCursor);
        EXPECT_TRUE(windowDisabled);
        EXPECT_TRUE(rig.Prints.ReadFile("slab.tif") == "old print");
        EXPECT_EQ(rig.Slab().PrnFilename, old);
        EXPECT_TRUE(rig.Dialogs.Texts.empty());
        EXPECT_TRUE(rig.DesktopCalls.empty());
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(VisibleDialog("Processing.."), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// A print command or a file opener that cannot be started, or that ends in failure, is
// reported in a message box, after "Build Print" and after "View".
TEST(LabelCutJobGui, APrintOrOpenerThatFailsIsReported)
{
    TPrintWindowRig rig;
    rig.OpenOnSlab();
    TLabelCutJobGui& window = *rig.Window;
    window.SlabPrinter().Shell = TPrintShell::Desktop();
    // A print command that refuses, as the system's does without a printer, and no opener.
    const std::string lp =
        WriteDesktopProgram(rig.Prints, "lp", "echo 'lp: Error - no default destination available.' >&2\nexit 1");
    const TDesktopProgramsScope programs({ "", rig.Prints.Path("no-opener"), lp });
    const auto reported = [&](const std::string& Start, const std::string& Part) {
        return std::any_of(rig.Dialogs.Texts.begin(), rig.Dialogs.Texts.end(),
            [&](const std::string& Text) { return Text.starts_with(Start) && Text.find(Part) != std::string::npos; });
    };

    // "Save and print PDF": the file is written and recorded; showing it and printing it fail.
    const std::string pdf = rig.ClickBuildPrint({ false, true, false }, "slab.pdf");
    EXPECT_EQ(rig.Slab().PrnFilename, pdf);
    EXPECT_TRUE(ProcessEventsUntil([&] { return rig.Dialogs.Texts.size() >= 2; }));
    EXPECT_TRUE(reported("Unable to print " + pdf, "no default destination available"));
    EXPECT_TRUE(reported("Unable to show " + pdf, "no-opener"));

    // "Save as PDF file": opening it fails.
    rig.Dialogs.Texts.clear();
    rig.ClickBuildPrint({ false, false, false }, "slab.pdf");
    EXPECT_TRUE(ProcessEventsUntil([&] { return rig.Dialogs.Texts.size() >= 2; }));
    EXPECT_TRUE(reported("Unable to open " + pdf, "no-opener"));

    // "View".
    rig.Dialogs.Texts.clear();
    ASSERT_TRUE(window.stViewPrn->isEnabled());
    ClickWidget(window.stViewPrn);
    EXPECT_TRUE(ProcessEventsUntil([&] { return !rig.Dialogs.Texts.empty(); }));
    EXPECT_TRUE(reported("Unable to show " + pdf, "no-opener"));
}

// "Save and print PDF" where the system has no print command: the file is opened
// instead, and a message box says that nothing was printed. No box claims the file was
// opened: an opener that fails says so in a box of its own.
TEST(LabelCutJobGui, SaveAndPrintWithoutAPrintCommandOpensTheFileAndSaysSo)
{
    for (const bool openerFails : { false, true }) {
        SCOPED_TRACE(openerFails ? "failing opener" : "opener");
        TPrintWindowRig rig;
        rig.OpenOnSlab();
        rig.Window->SlabPrinter().Shell = TPrintShell::Desktop();
        const std::string opener = WriteDesktopProgram(rig.Prints, "opener",
            "echo \"$1\" >> '" + rig.Prints.Path("opened") + "'"
                + (openerFails ? "\necho 'opener: no program for this file' >&2\nexit 4" : ""));
        const TDesktopProgramsScope programs({ "", opener, rig.Prints.Path("lp") });

        const std::string pdf = rig.ClickBuildPrint({ false, true, false }, "slab.pdf");
        EXPECT_EQ(rig.Slab().PrnFilename, pdf);
        const std::string url = QUrl::fromLocalFile(QString::fromStdString(pdf)).toString().toStdString();
        EXPECT_TRUE(ProcessEventsUntil([&] { return rig.Prints.ReadFile("opened").find(url) != std::string::npos; }));
        const std::string notPrinted = "Unable to print " + pdf + ": there is no print command ("
            + rig.Prints.Path("lp") + "), so nothing was printed";
        if (!openerFails) {
            EXPECT_TRUE(ProcessEventsUntil([&] { return !rig.Dialogs.Texts.empty(); }));
            EXPECT_EQ(rig.Dialogs.Texts, std::vector<std::string> { notPrinted });
            continue;
        }
        // The folder's showing and the file's opening fail too.
        EXPECT_TRUE(ProcessEventsUntil([&] { return rig.Dialogs.Texts.size() >= 3; }));
        const auto shown = [&](const std::string& Text) {
            return std::find(rig.Dialogs.Texts.begin(), rig.Dialogs.Texts.end(), Text) != rig.Dialogs.Texts.end();
        };
        EXPECT_TRUE(shown(notPrinted));
        EXPECT_TRUE(shown("Unable to open " + pdf + ": opener: no program for this file"));
        for (const std::string& text : rig.Dialogs.Texts)
            EXPECT_EQ(text.find("opened"), std::string::npos) << text;
    }
}
