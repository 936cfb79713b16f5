#include "PrintWindowRig.h"

#include "DesktopReports.h"

#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <compare>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A clock that moves on a quarter second at every reading.
TMillisecondClock QuarterSecondSteps()
{
    auto now = std::make_shared<double>(0);
    return [now] { return *now += 250; };
}

bool WaitCursorShows()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Counts the paints of every widget while the wait cursor shows.
class TPaintCounter : public QObject {
public:
    TPaintCounter() { QApplication::instance()->installEventFilter(this); }
    ~TPaintCounter() override { QApplication::instance()->removeEventFilter(this); }

    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint && WaitCursorShows())
            ++Paints;
        return false;
    }
};

// Where one copy of a packing lies.
struct TPlace {
    int32_t JobID;
    float X;
    float Y;
    bool Rotated;
    int32_t Zone;
    auto operator<=>(const TPlace&) const = default;
};

std::vector<TPlace> PlacesOf(const TPackedRipList* Packing)
{
    std::vector<TPlace> places;
    if (Packing)
        for (const TRef<TPackedFile>& copy : Packing->Copies())
            places.push_back({ copy->Job->JobID, copy->X, copy->Y, copy->Rotated, copy->Zone });
    return places;
}

// While a packing runs: resizes the window at every fifth turn of the event handling,
// as a hand dragging its frame would, and keeps the places of the packing the view
// draws at each of its resizes and paints.
class TPackingDrawWatch : public QObject {
public:
    explicit TPackingDrawWatch(TLabelCutJobGui& Window)
        : FWindow(Window)
    {
        Window.pb->installEventFilter(this);
        connect(&FResizer, &QTimer::timeout, this, [this] {
            if (!FWindow.Controller().Packing() || ++FTurns % 5 != 0)
                return;
            FWider = !FWider;
            FWindow.resize(FWindow.width() + (FWider ? 40 : -40), FWindow.height());
        });
        FResizer.start(0);
    }

    std::vector<std::vector<TPlace>> Drawn;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        const bool drawing = Event->type() == QEvent::Paint || Event->type() == QEvent::Resize;
        if (drawing && FWindow.Controller().Packing())
            Drawn.push_back(PlacesOf(FWindow.Controller().Packer().Result()));
        return false;
    }

private:
    TLabelCutJobGui& FWindow;
    QTimer FResizer;
    int FTurns = 0;
    bool FWider = false;
};

// A job packed in 60 copies in the main window; the packer's timed searches then run
// on QuarterSecondSteps.
void OpenOnPackedJob(TMainWindowRig& Rig)
{
    Rig.Jobs.WriteJob("A", 1);
    Rig.Open();
    TLabelCutJobGui& window = *Rig.Window;
    TLabelCutJobController& controller = window.Controller();
    ASSERT_TRUE(Rig.ClickFirstJobOntoTheBatch());
    window.rxQty->setValue(60);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !controller.PackPending && window.dRepack->isEnabled(); }));
    ASSERT_NE(controller.Packer().Result(), nullptr);
    controller.Packer().SetClock(QuarterSecondSteps());
}

} // namespace

// While a packing searches, the window is resized and repainted: the view draws the
// whole packing from before until the new one is complete, then the new one.
TEST(LabelCutJobGui, TheViewDrawsThePackingFromBeforeUntilTheNewOneIsComplete)
{
    struct TCase {
        const char* Name;
        std::function<void(TLabelCutJobGui&)> Pack;
    };
    const std::vector<TCase> cases = {
        { "Repack", [](TLabelCutJobGui& Window) { ClickWidget(Window.dRepack); } },
        { "more copies",
            [](TLabelCutJobGui& Window) {
                Window.rxQty->setValue(90);
                EXPECT_TRUE(ProcessEventsUntil([&] { return !Window.Controller().PackPending; }));
                EXPECT_TRUE(ProcessEventsUntil([&] { return !Window.Controller().Packing(); }));
            } },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TMainWindowRig rig;
        OpenOnPackedJob(rig);
        TLabelCutJobGui& window = *rig.Window;
        const std::vector<TPlace> before = PlacesOf(window.Controller().Packer().Result());

        std::vector<std::vector<TPlace>> drawn;
        {
            TPackingDrawWatch watch(window);
            test.Pack(window);
            drawn = std::move(watch.Drawn);
        }

        EXPECT_GT(drawn.size(), 2u);
        size_t fewest = before.size();
        for (const std::vector<TPlace>& places : drawn)
            fewest = std::min(fewest, places.size());
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), before), std::ssize(drawn))
            << "at least once the view drew " << fewest << " of " << before.size() << " copies";
        EXPECT_FALSE(PlacesOf(window.Controller().Packer().Result()).empty());
        EXPECT_TRUE(window.lbStatus->text().contains("Total Media"));
    }
}

// "Repack" searches every zone for two seconds: meanwhile the window keeps painting
// and shows that it works, the idle packing waits, and the result is the one the search
// gives without a window.
TEST(LabelCutJobGui, RepackKeepsTheWindowPaintingAndPacksAsWithoutIt)
{
    TMainWindowRig rig;
    OpenOnPackedJob(rig);
    if (HasFatalFailure())
        return;
    TLabelCutJobGui& window = *rig.Window;
    TLabelCutJobController& controller = window.Controller();
    TPackedRipListManager& packer = controller.Packer();

    // The same search without a window, on a clock of its own.
    const TRef<TPackedRipListManager> alone = MakeRef<TPackedRipListManager>(QuarterSecondSteps());
    alone->Width = packer.Width;
    alone->BlockHeight = packer.BlockHeight;
    alone->Spacing = packer.Spacing;
    alone->SheetHeight = packer.SheetHeight;
    alone->SetBatch(packer.Batch());
    alone->Pack();
    alone->RestoreOrientations();
    ASSERT_NE(alone->Result(), nullptr);
    alone->RepackZones(alone->Result(), 2);

    bool waitCursor = false;
    QString status;
    bool idleWaited = false;
    TPaintCounter paints;
    QTimer::singleShot(0, [&] {
        waitCursor = WaitCursorShows();
        status = window.lbStatus->text();
        // The idle handler must not pack inside the search.
        controller.PackPending = true;
        window.OnIdle();
        idleWaited = controller.PackPending;
        controller.PackPending = false;
    });
    const TPackedRipList* before = packer.Result();
    ClickWidget(window.dRepack);

    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(status, "Packing, please wait...");
    EXPECT_GT(paints.Paints, 0);
    EXPECT_TRUE(idleWaited);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.lbStatus->text().contains("Total Media"));
    ASSERT_EQ(packer.Result(), before);
    const TPackedFiles& copies = packer.Result()->Copies();
    const TPackedFiles& expected = alone->Result()->Copies();
    ASSERT_EQ(copies.size(), expected.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copies[i]->X, expected[i]->X);
        EXPECT_EQ(copies[i]->Y, expected[i]->Y);
        EXPECT_EQ(copies[i]->Rotated, expected[i]->Rotated);
        EXPECT_EQ(copies[i]->Zone, expected[i]->Zone);
    }
}

// An opener started before a packing or a print that ends in failure while it runs is
// reported once it has ended: no message box runs inside the search or the print.
TEST(LabelCutJobGui, AnOpenerFailingDuringAPackingOrAPrintIsReportedAfterIt)
{
    struct TCase {
        const char* Name;
        std::function<void(TPrintWindowRig&)> Open;
        std::function<void(TPrintWindowRig&)> Run;
    };
    const std::vector<TCase> cases = {
        { "Repack", [](TPrintWindowRig& Rig) { OpenOnPackedJob(Rig); },
            [](TPrintWindowRig& Rig) { ClickWidget(Rig.Window->dRepack); } },
        { "Build Print", [](TPrintWindowRig& Rig) { Rig.OpenOnSlab(); },
            [](TPrintWindowRig& Rig) {
                Rig.ClickBuildPrint({ true, false, false }, "slab.tif");
            } },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TPrintWindowRig rig;
        test.Open(rig);
        const std::string ran = rig.Prints.Path("ran");
        const std::string opener = WriteDesktopProgram(
            rig.Prints, "opener", ": > '" + ran + "'\necho 'no application knows this file' >&2\nexit 4");
        const TDesktopProgramsScope programs({ "", opener, "lp" });
        const std::string file = rig.Prints.WriteFile("notes.txt", "notes");

        // The opener has ended before the packing or print starts, whose first turn of the
        // event handling learns of it.
        ASSERT_TRUE(OpenFileOrReport(file));
        for (int wait = 0; wait < 500 && !QFile::exists(QString::fromStdString(ran)); ++wait)
            QThread::msleep(10);
        QThread::msleep(300);
        test.Run(rig);

        EXPECT_TRUE(rig.Dialogs.Texts.empty());
        EXPECT_TRUE(ProcessEventsUntil([&] { return !rig.Dialogs.Texts.empty(); }));
        EXPECT_EQ(rig.Dialogs.Texts,
            std::vector<std::string> { "Unable to open " + file + ": no application knows this file" });
    }
}
