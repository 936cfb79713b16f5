#include "MainWindowRig.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>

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

} // namespace

// "Repack" searches every zone for two seconds: meanwhile the window keeps painting
// and shows that it works, the idle packing waits, and the result is the one the search
// gives without a window.
TEST(LabelCutJobGui, RepackKeepsTheWindowPaintingAndPacksAsWithoutIt)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    TLabelCutJobController& controller = window.Controller();
    ASSERT_TRUE(rig.ClickFirstJobOntoTheBatch());
    window.rxQty->setValue(60);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !controller.PackPending && window.dRepack->isEnabled(); }));
    TPackedRipListManager& packer = controller.Packer();
    ASSERT_NE(packer.Result(), nullptr);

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

    packer.SetClock(QuarterSecondSteps());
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
