#include "MainWindowRig.h"

#include "../slab/SlabDocuments.h"
#include "ByteStream.h"
#include "QVContourDlg.h"
#include "UserWindowInput.h"
#include "WithoutRootRights.h"
#include "mmNumEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

TEST(LabelCutJobGui, FirstPaintLoadsTheFolderAndResetDefaultsFillsTheEdits)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 130);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    EXPECT_TRUE(window.FirstPaintBox->isHidden());
    EXPECT_EQ(window.Controller().NextJobID, 130);

    window.mmSheetHeight->SetValue(1500);
    window.cDoubleMarks->setChecked(false);
    window.TntPageControl1->setCurrentWidget(window.TabSettings);
    ClickWidget(window.dReset);
    EXPECT_DOUBLE_EQ(window.mmBlockH->Value(), 80);
    EXPECT_DOUBLE_EQ(window.mmMW->Value(), 200);
    EXPECT_DOUBLE_EQ(window.mmSheetHeight->Value(), 1500);
    EXPECT_TRUE(window.cDoubleMarks->isChecked());
    EXPECT_TRUE(window.Controller().PackPending);

    // Closing writes the settings, which the next window reads.
    window.close();
    TLabelCutJobGui again(rig.Jobs.Folder(), rig.Settings.path().toStdString());
    EXPECT_DOUBLE_EQ(again.mmBlockH->Value(), 80);
    EXPECT_DOUBLE_EQ(again.mmSheetHeight->Value(), 1500);
}

TEST(LabelCutJobGui, PagesShowTheirOwnCommands)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    EXPECT_TRUE(window.dRepack->isVisible());
    EXPECT_FALSE(window.dCutJobs->isVisible());
    EXPECT_TRUE(window.cDrawMargins->isEnabled());
    window.TntPageControl1->setCurrentWidget(window.TabSlabList);
    EXPECT_FALSE(window.dRepack->isVisible());
    EXPECT_FALSE(window.stSubmit->isVisible());
    EXPECT_TRUE(window.dPrint->isVisible());
    EXPECT_TRUE(window.dCutJobs->isVisible());
    EXPECT_FALSE(window.CheckBox1->isEnabled());

    EXPECT_TRUE(window.gAdvanced->isHidden());
    window.cShowAdvanced->setChecked(true);
    EXPECT_FALSE(window.gAdvanced->isHidden());
}

TEST(LabelCutJobGui, AboutAndAMissingHelpFileSayWhatTheyShould)
{
    TMainWindowRig rig;
    rig.Open();
    rig.Window->About1->trigger();
    rig.Window->HelpFile1->trigger();
    EXPECT_EQ(rig.Dialogs.Texts, (std::vector<std::string> { "Tessora 2015-04-9", "Unable to locate help file" }));
}

TEST(LabelCutJobGui, TheStatusBarShowsTheJobsFolderInUse)
{
    TMainWindowRig rig;
    rig.Open();
    EXPECT_TRUE(rig.Window->lbJobsFolder->isVisible());
    EXPECT_EQ(rig.Window->lbJobsFolder->text().toStdString(),
        "Jobs folder: " + plat::ExcludeTrailingPathDelimiter(rig.Jobs.Folder()));

    TLabelCutJobGui none("", rig.Settings.path().toStdString());
    EXPECT_EQ(none.lbJobsFolder->text().toStdString(), "No jobs folder: jobs can be neither listed nor written");
}

// A jobs folder that cannot be written stays the one in use: its jobs are listed, the
// status bar says it is read-only, and a job that cannot be written is reported.
TEST(LabelCutJobGui, AJobsFolderThatCannotBeWrittenIsListedAndSaysSo)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    const std::string folder = plat::ExcludeTrailingPathDelimiter(rig.Jobs.Folder());
    ::chmod(folder.c_str(), 0555);
    {
        TWithoutRootRights nobody;
        ASSERT_TRUE(nobody.Holds());
        rig.Open();
        TJobTreeModel& model = rig.Window->JobModel();
        EXPECT_EQ(model.rowCount(model.index(rqCurrent, 0)), 1);
        EXPECT_EQ(rig.Window->lbJobsFolder->text().toStdString(), "Jobs folder (read-only): " + folder);
        rig.ClickFirstJob();
        rig.Dialogs.Input = "B";
        rig.Window->Rename1->trigger();
        rig.Window.reset();
    }
    ::chmod(folder.c_str(), 0700);
    ASSERT_EQ(rig.Dialogs.Texts.size(), 1u);
    EXPECT_NE(rig.Dialogs.Texts[0].find(rig.Jobs.Path("A.RipJob")), std::string::npos) << rig.Dialogs.Texts[0];
    EXPECT_EQ(rig.Jobs.ReadFile("A.RipJob").find("JobName=B"), std::string::npos);
}

TEST(LabelCutJobGui, TheAdminMenuNeedsTheMarkerOrADebugger)
{
    EXPECT_FALSE(AdminMenuVisible("/usr/bin/", false));
    EXPECT_TRUE(AdminMenuVisible("/home/me/build~dev/", false));
    EXPECT_TRUE(AdminMenuVisible("/usr/bin/", true));
}

TEST(LabelCutJobGui, JobsGoOnTheBatchAndArePackedWhenIdle)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Jobs.WriteJob("B", 2);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TJobTreeModel& model = window.JobModel();
    const QModelIndex current = model.index(rqCurrent, 0);
    ASSERT_EQ(model.rowCount(current), 2);
    EXPECT_EQ(model.data(current, Qt::DisplayRole).toString(), "Current");
    EXPECT_TRUE(window.Tree1->isExpanded(current));

    // A click on job 1's row, the idle sync, then "Add Logo".
    const QModelIndex job1 = model.index(1, 0, current);
    ClickWidget(window.Tree1->viewport(), window.Tree1->visualRect(job1).center());
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.lbJobName->text() == "A"; }));
    EXPECT_TRUE(window.stAdd->isEnabled());
    EXPECT_EQ(window.lbStatus->text(), "No Items Packed");
    ClickWidget(window.stAdd);
    EXPECT_EQ(window.BatchModel().rowCount(), 1);
    EXPECT_EQ(model.rowCount(model.index(rqPackingList, 0)), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.lbStatus->text().contains("Total Media"); }));
    EXPECT_TRUE(window.dRepack->isEnabled());
    EXPECT_TRUE(window.stSubmit->isEnabled());

    // Job 2 dragged onto "Done" moves there and is written so.
    const QModelIndex job2 = model.index(0, 0, current);
    window.Tree1->selectionModel()->select(job2, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMimeData* drag = model.mimeData({ job2 });
    model.dropMimeData(drag, Qt::MoveAction, -1, 0, model.index(rqDone, 0));
    delete drag;
    EXPECT_EQ(model.rowCount(model.index(rqDone, 0)), 1);
    EXPECT_NE(rig.Jobs.ReadFile("B.RipJob").find("RipQueID=2"), std::string::npos);
}

// The Copies edit takes a typed quantity at Enter, not at every digit; its arrows
// take theirs at once.
TEST(LabelCutJobGui, TheCopiesEditSetsTheQuantityAtEnterAndArrows)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    const QModelIndex job = rig.ClickFirstJob();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.rxQty->isEnabled() && window.rxQty->value() == 10; }));
    const TRipfileData& data = *TJobTreeModel::NodeOf(job)->Job;

    const auto press = [&](int Key, const QString& Text = {}) {
        QKeyEvent down(QEvent::KeyPress, Key, Qt::NoModifier, Text);
        QKeyEvent up(QEvent::KeyRelease, Key, Qt::NoModifier, Text);
        QApplication::sendEvent(window.rxQty, &down);
        QApplication::sendEvent(window.rxQty, &up);
    };
    window.rxQty->selectAll();
    press(Qt::Key_2, "2");
    press(Qt::Key_5, "5");
    EXPECT_EQ(data.Copies, 10);
    press(Qt::Key_Return);
    EXPECT_EQ(data.Copies, 25);
    EXPECT_TRUE(data.Changed);
    press(Qt::Key_Up);
    EXPECT_EQ(data.Copies, 26);
}

// The job panel's preview box renders the one selected job's artwork, fitted and
// centred on white.
TEST(LabelCutJobGui, ThePreviewBoxShowsTheSelectedJobsArtwork)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1); // 40 x 30 mm
    {
        // Red over the job's top-left 20 x 10 mm.
        plat::TFileStream file(rig.Jobs.Path("A.cmf"), plat::TFileMode::Create);
        ASSERT_TRUE(TcmfWriter().WriteDocument(FilledDocument(0xFF0000).get(), file));
    }
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    window.PreviewBox->setFixedSize(160, 200);
    const QModelIndex job = rig.ClickFirstJob();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.lbJobName->text() == "A"; }));

    // 4 pixels per mm: a 160 x 120 picture from y = 40.
    const QImage shown = window.PreviewBox->grab().toImage();
    EXPECT_EQ(shown.pixel(40, 60), 0xFFFF0000u);
    EXPECT_EQ(shown.pixel(120, 120), 0xFFFFFFFFu);
    EXPECT_EQ(TJobTreeModel::NodeOf(job)->Job->SrcDoc, nullptr);
}

// Answers each modal window as it opens: the file dialog with the label PDF, the
// import dialog with Accept once it has opened the artwork.
TEST(LabelCutJobGui, LoadArtworkImportsAPdfAndSelectsTheNewJob)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("J1", 1);
    rig.Open();
    const int before = rig.Window->Controller().NextJobID;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            files->selectFile(QString(LABELCUT_TEST_DATA) + "/artwork/label.pdf");
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* import = qobject_cast<TQVContourFrm*>(modal)) {
            import->cHighQuality->setChecked(false);
            if (import->bAccept->isEnabled())
                ClickWidget(import->bAccept);
        }
    });
    answer.start();
    ClickWidget(rig.Window->stLoadJob);
    answer.stop();

    TLabelCutJobController& c = rig.Window->Controller();
    EXPECT_EQ(c.NextJobID, before + 1);
    std::vector<int> selected;
    for (TRipNode* node : c.SelectedJobNodes())
        selected.push_back(node->Job->FJobID);
    EXPECT_EQ(selected, (std::vector<int> { before + 1 }));
    const QModelIndexList rows = rig.Window->Tree1->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().data().toString(), "label");
}

// A double click on a job puts it on the batch, and one on its batch entry takes it off
// again: both clicks of each land on the same tree.
TEST(LabelCutJobGui, DoubleClicksPutAJobOnTheBatchAndTakeItOff)
{
    TMainWindowRig rig;
    rig.WriteJobWithArtwork("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ShowActive(window);
    TJobTreeModel& model = window.JobModel();
    const QModelIndex job = model.index(0, 0, model.index(rqCurrent, 0));
    QuickDoubleClickAt(&window, WindowPoint(window.Tree1->viewport(), window.Tree1->visualRect(job).center()));
    ASSERT_EQ(window.Controller().BatchList.size(), 1u);

    QTreeView* batch = window.PackingTree;
    const QModelIndex entry = batch->model()->index(0, 0);
    QuickDoubleClickAt(&window, WindowPoint(batch->viewport(), batch->visualRect(entry).center()));
    EXPECT_TRUE(window.Controller().BatchList.empty());
}

// After the "View" menu was opened, a double click on "Zoom In" zooms in twice, as it
// does without the menu, where Qt gives the press that closes the menu once more to the
// window under the pointer; where it does not, the double click's second click still
// zooms in. The press that closes the menu, which the window system gives to the menu's
// own window, is no first click.
TEST(LabelCutJobGui, ADoubleClickOnZoomInAfterTheViewMenuZoomsIn)
{
    enum class TMenu { None, ClosedByThePress, ClosedByThePressGivenAgain };
    const std::pair<TMenu, const char*> cases[] = {
        { TMenu::None, "no menu" },
        { TMenu::ClosedByThePress, "the menu closed by the first press" },
        { TMenu::ClosedByThePressGivenAgain, "the menu closed by the first press, given again" },
    };
    for (const auto& [menu, name] : cases) {
        SCOPED_TRACE(name);
        TMainWindowRig rig;
        rig.Open();
        TLabelCutJobGui& window = *rig.Window;
        ShowActive(window);
        TViewTransform expected = window.pb->View;
        ZoomIn(expected, window.pb->width(), window.pb->height());
        if (menu != TMenu::ClosedByThePress)
            ZoomIn(expected, window.pb->width(), window.pb->height());
        const QPoint zoomInAt = WindowPoint(window.stZoomIn, window.stZoomIn->rect().center());
        if (menu != TMenu::None) {
            QMenuBar* bar = window.menuBar();
            ClickAt(&window, WindowPoint(bar, bar->actionGeometry(window.mView->menuAction()).center()));
            ASSERT_TRUE(window.mView->isVisible());
            ASSERT_FALSE(window.mView->geometry().contains(window.mapToGlobal(zoomInAt)));
        }

        THandBurst hand(QuickDoubleClickGap);
        if (menu == TMenu::None)
            hand.ClickAt(&window, zoomInAt);
        else
            hand.ClickClosingPopupAt(window.mView, &window, zoomInAt, menu == TMenu::ClosedByThePressGivenAgain);
        EXPECT_FALSE(window.mView->isVisible());
        hand.ClickAt(&window, zoomInAt);
        EXPECT_FLOAT_EQ(window.pb->View.Zoom, expected.Zoom);
    }
}

// On the Settings page, a click on Media Width's up arrow and 200 ms later one 5 px
// lower on its down arrow, which touches it: the width goes up a step and down again.
TEST(LabelCutJobGui, AQuickClickOnTheOtherSpinArrowIsTaken)
{
    TMainWindowRig rig;
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    ShowActive(window);
    window.TntPageControl1->setCurrentWidget(window.TabSettings);
    auto* width = dynamic_cast<THackEdit*>(window.mmMW);
    ASSERT_NE(width, nullptr);
    ASSERT_FLOAT_EQ(width->Value(), 200);
    QToolButton* up = width->UpButton();
    const QPoint upAt = WindowPoint(up, QPoint(up->width() / 2, up->height() - 2));
    const QPoint downAt = upAt + QPoint(0, 5);
    ASSERT_EQ(WidgetAt(window, downAt), width->DownButton());

    THandBurst hand(200);
    hand.ClickAt(&window, upAt);
    EXPECT_FLOAT_EQ(width->Value(), 205);
    hand.ClickAt(&window, downAt);
    EXPECT_FLOAT_EQ(width->Value(), 200);
}
