#include "DoubleClickGuard.h"

#include "UserKeys.h"
#include "UserWindowInput.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// The guard is made by the test main, as by both programs.

namespace {

// A window whose "First" button gives its place to "Second" when clicked.
struct TSwappingButtons {
    QWidget Window;
    QPushButton* First = new QPushButton("First", &Window);
    QPushButton* Second = new QPushButton("Second", &Window);
    int FirstClicks = 0;
    int SecondClicks = 0;

    TSwappingButtons()
    {
        auto* Layout = new QGridLayout(&Window);
        Layout->addWidget(First, 0, 0);
        Layout->addWidget(Second, 0, 0);
        Second->hide();
        QObject::connect(First, &QPushButton::clicked, [this] {
            ++FirstClicks;
            First->hide();
            Second->show();
        });
        QObject::connect(Second, &QPushButton::clicked, [this] { ++SecondClicks; });
        Window.resize(200, 100);
        ShowActive(Window);
    }
};

} // namespace

// The second click of a double click presses nothing that took the first one's place,
// nor takes the focus to it; a later click presses it.
TEST(DoubleClickGuard, TheSecondClickPressesNothingThatTookTheFirstOnesPlace)
{
    TSwappingButtons W;
    QuickDoubleClickOn(W.First);
    EXPECT_EQ(W.FirstClicks, 1);
    EXPECT_EQ(W.SecondClicks, 0);
    EXPECT_FALSE(W.Second->hasFocus());

    LaterClickOn(W.Second);
    EXPECT_EQ(W.SecondClicks, 1);
}

// A quick burst of clicks on "First": every click after the first presses nothing, each
// coming within the double-click time of the click before, let through or dropped.
// Clicks further apart than a double click are no burst: each presses what it lands on.
TEST(DoubleClickGuard, NoClickOfABurstPressesWhatTookTheFirstOnesPlace)
{
    struct TCase {
        const char* Name;
        int Clicks;
        int Gap;
        int SecondClicks;
    };
    const TCase Cases[] = {
        { "a double click", 2, 80, 0 },
        { "three clicks 250 ms apart", 3, 250, 0 },
        { "four clicks 300 ms apart", 4, 300, 0 },
        { "two clicks 450 ms apart", 2, 450, 1 },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TSwappingButtons W;
        QuickClicksOn(W.First, C.Clicks, C.Gap);
        EXPECT_EQ(W.FirstClicks, 1);
        EXPECT_EQ(W.SecondClicks, C.SecondClicks);
    }
}

// Two buttons that touch, as a spin edit's arrows do: a click on the upper one, then
// 200 ms later one 5 px lower on the lower one, which stood beside it all along. Each
// presses its own button.
TEST(DoubleClickGuard, AQuickClickOnANeighbourIsTaken)
{
    QWidget Window;
    auto* Up = new QToolButton(&Window);
    Up->setArrowType(Qt::UpArrow);
    Up->setGeometry(10, 10, 14, 10);
    auto* Down = new QToolButton(&Window);
    Down->setArrowType(Qt::DownArrow);
    Down->setGeometry(10, 20, 14, 10);
    int UpClicks = 0;
    int DownClicks = 0;
    QObject::connect(Up, &QToolButton::clicked, [&] { ++UpClicks; });
    QObject::connect(Down, &QToolButton::clicked, [&] { ++DownClicks; });
    Window.resize(100, 60);
    ShowActive(Window);
    const QPoint UpAt(17, 17);
    const QPoint DownAt = UpAt + QPoint(0, 5);
    ASSERT_EQ(WidgetAt(Window, DownAt), Down);

    THandBurst Hand(200);
    Hand.ClickAt(&Window, UpAt);
    Hand.ClickAt(&Window, DownAt);
    EXPECT_EQ(UpClicks, 1);
    EXPECT_EQ(DownClicks, 1);
}

// A quick click where the widget that took the first press stood presses nothing that
// took its place there, though the first still stands beside: the first shrank and a
// new button took the freed room.
TEST(DoubleClickGuard, AQuickClickWhereTheFirstStoodPressesNothingThatTookItsPlace)
{
    QWidget Window;
    auto* First = new QPushButton("First", &Window);
    First->setGeometry(0, 0, 200, 40);
    auto* Second = new QPushButton("Second", &Window);
    Second->setGeometry(100, 0, 100, 40);
    Second->hide();
    int SecondClicks = 0;
    QObject::connect(First, &QPushButton::clicked, [&] {
        First->setGeometry(0, 0, 100, 40);
        Second->show();
    });
    QObject::connect(Second, &QPushButton::clicked, [&] { ++SecondClicks; });
    Window.resize(200, 40);
    ShowActive(Window);

    THandBurst Hand(80);
    Hand.ClickAt(&Window, QPoint(98, 20));
    ASSERT_EQ(WidgetAt(Window, QPoint(98, 20)), First);
    ASSERT_EQ(WidgetAt(Window, QPoint(102, 20)), Second);
    Hand.ClickAt(&Window, QPoint(102, 20));
    EXPECT_EQ(SecondClicks, 0);
}

// A button that starts another program or a long piece of work acts once for a quick
// burst of clicks on it, and once for each click further apart; one that does not acts
// for every click.
TEST(DoubleClickGuard, AButtonActingOncePerBurstActsOnceForADoubleClick)
{
    struct TCase {
        const char* Name;
        bool Once;
        int Clicks;
        int Gap;
        int Acted;
    };
    const TCase Cases[] = {
        { "a double click", true, 2, 80, 1 },
        { "three clicks 250 ms apart", true, 3, 250, 1 },
        { "two clicks 450 ms apart", true, 2, 450, 2 },
        { "a double click on a button acting for every click", false, 2, 80, 2 },
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        QWidget Window;
        auto* Start = new QPushButton("Start", &Window);
        Start->setGeometry(0, 0, 200, 40);
        if (C.Once)
            plat::ActsOncePerBurst({ Start });
        int Acted = 0;
        QObject::connect(Start, &QPushButton::clicked, [&] { ++Acted; });
        Window.resize(200, 40);
        ShowActive(Window);
        QuickClicksOn(Start, C.Clicks, C.Gap);
        EXPECT_EQ(Acted, C.Acted);
    }
}

namespace {

// A window with a "View" menu, and a button beside the menu's place that counts its
// clicks.
struct TMenuWindow {
    QMainWindow Window;
    QMenu* View = Window.menuBar()->addMenu("View");
    QPushButton* Button = new QPushButton("Zoom In");
    int Clicks = 0;

    TMenuWindow()
    {
        View->addAction("Zoom All");
        View->addAction("Zoom Out");
        auto* Central = new QWidget;
        auto* Layout = new QGridLayout(Central);
        Layout->setColumnMinimumWidth(0, 200);
        Layout->addWidget(Button, 0, 1);
        Window.setCentralWidget(Central);
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        Window.resize(400, 200);
        ShowActive(Window);
    }

    void OpenMenu()
    {
        QMenuBar* Bar = Window.menuBar();
        ClickAt(&Window, WindowPoint(Bar, Bar->actionGeometry(View->menuAction()).center()));
    }
};

} // namespace

// The press that closes an open menu goes to the menu's own window, and is no first
// click: the click 150 ms later presses the button beside the menu's place. Where Qt
// gives the closing press once more to the button, the two clicks press it twice, as a
// double click does without the menu.
TEST(DoubleClickGuard, APressThatClosesAMenuIsNoFirstClick)
{
    for (const bool Replayed : { false, true }) {
        SCOPED_TRACE(Replayed ? "the closing press given again to the window" : "");
        TMenuWindow W;
        W.OpenMenu();
        ASSERT_TRUE(W.View->isVisible());
        const QPoint At = WindowPoint(W.Button, W.Button->rect().center());
        ASSERT_FALSE(W.View->geometry().contains(W.Window.mapToGlobal(At)));

        THandBurst Hand(150);
        Hand.ClickClosingPopupAt(W.View, &W.Window, At, Replayed);
        EXPECT_FALSE(W.View->isVisible());
        EXPECT_EQ(W.Clicks, Replayed ? 1 : 0);
        Hand.ClickAt(&W.Window, At);
        EXPECT_EQ(W.Clicks, Replayed ? 2 : 1);
    }
}

// A dialog opened by the first click, with its button where the pointer stands, takes
// nothing from the second.
TEST(DoubleClickGuard, TheSecondClickPressesNothingInADialogTheFirstOpened)
{
    QWidget Window;
    auto* Open = new QPushButton("Open", &Window);
    Open->setGeometry(0, 0, 200, 100);
    Window.resize(200, 100);
    ShowActive(Window);
    const QPoint Pointer = Open->mapToGlobal(Open->rect().center());

    const int FirstClickTime = HandTime();
    bool Shown = false;
    int DialogClicks = 0;
    QObject::connect(Open, &QPushButton::clicked, [&] {
        QDialog Dialog(&Window);
        auto* Button = new QPushButton("Yes", &Dialog);
        Button->setGeometry(0, 0, 100, 60);
        QObject::connect(Button, &QPushButton::clicked, [&] { ++DialogClicks; });
        Dialog.setGeometry(QRect(Pointer - QPoint(50, 30), QSize(100, 60)));
        QTimer::singleShot(0, &Dialog, [&] {
            Shown = Dialog.isVisible() && Dialog.childAt(Dialog.mapFromGlobal(Pointer)) == Button;
            QuickSecondClickAt(&Dialog, Dialog.mapFromGlobal(Pointer), FirstClickTime);
            Dialog.reject();
        });
        Dialog.exec();
    });
    ClickOn(Open);
    ASSERT_TRUE(Shown) << "the dialog's button lies under the pointer";
    EXPECT_EQ(DialogClicks, 0);
}

// A double click that both clicks give to one widget goes through: a list's item, a
// button that stays where it is.
TEST(DoubleClickGuard, ADoubleClickOnOneWidgetGoesThrough)
{
    QWidget Window;
    auto* List = new QListWidget(&Window);
    List->addItems({ "one", "two" });
    List->setGeometry(0, 0, 200, 100);
    auto* Stays = new QPushButton("Stays", &Window);
    Stays->setGeometry(0, 100, 200, 40);
    int DoubleClicked = 0;
    int StaysClicks = 0;
    QObject::connect(List, &QListWidget::itemDoubleClicked, [&](QListWidgetItem* Item) {
        DoubleClicked += Item->text() == "two";
    });
    QObject::connect(Stays, &QPushButton::clicked, [&] { ++StaysClicks; });
    Window.resize(200, 140);
    ShowActive(Window);

    QuickDoubleClickAt(&Window, WindowPoint(List->viewport(), List->visualItemRect(List->item(1)).center()));
    EXPECT_EQ(DoubleClicked, 1);

    QuickDoubleClickOn(Stays);
    EXPECT_EQ(StaysClicks, 2);
}

// The file dialog's own double click on a folder opens it, also while the completer of
// a typed name is shown: the press that closes the completer's list is no first click.
// Where Qt does not give that press again to the folder, the double click's second
// click is taken: it selects the folder.
TEST(DoubleClickGuard, TheFileDialogsDoubleClickOpensAFolder)
{
    enum class TCompleter { None, ClosedByThePress, ClosedByThePressGivenAgain };
    const std::pair<TCompleter, const char*> Cases[] = {
        { TCompleter::None, "no completer" },
        { TCompleter::ClosedByThePress, "the completer closed by the first press" },
        { TCompleter::ClosedByThePressGivenAgain, "the completer closed by the first press, given again" },
    };
    for (const auto& [Completer, Name] : Cases) {
        SCOPED_TRACE(Name);
        QTemporaryDir Root;
        ASSERT_TRUE(QDir(Root.path()).mkdir("inner"));
        QFileDialog Dialog(nullptr, "Open", Root.path());
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        ShowActive(Dialog);
        QAbstractItemView* View = nullptr;
        QModelIndex Inner;
        QElapsedTimer Waited;
        Waited.start();
        while (!Inner.isValid() && Waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (auto* Candidate : Dialog.findChildren<QAbstractItemView*>()) {
                // The folder's only entry, in the first row.
                const QModelIndex Found = Candidate->indexAt(QPoint(5, 5));
                if (Candidate->isVisible() && Found.isValid() && Found.data().toString() == "inner") {
                    View = Candidate;
                    Inner = Found;
                }
            }
        }
        ASSERT_TRUE(Inner.isValid()) << "the dialog lists the folder";
        const QPoint At = WindowPoint(View->viewport(), View->visualRect(Inner).center());

        THandBurst Hand(QuickDoubleClickGap);
        if (Completer == TCompleter::None) {
            Hand.ClickAt(&Dialog, At);
        } else {
            auto* FileName = Dialog.findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(FileName, nullptr);
            TypeInto(FileName, "in");
            QWidget* Popup = FileName->completer()->popup();
            Waited.restart();
            while (!Popup->isVisible() && Waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_TRUE(Popup->isVisible()) << "the completer shows";
            ASSERT_FALSE(Popup->geometry().contains(Dialog.mapToGlobal(At)));
            Hand.ClickClosingPopupAt(Popup, &Dialog, At, Completer == TCompleter::ClosedByThePressGivenAgain);
        }
        QCoreApplication::processEvents();
        Hand.ClickAt(&Dialog, At);
        if (Completer == TCompleter::ClosedByThePress) {
            EXPECT_EQ(View->currentIndex(), Inner);
            continue;
        }
        EXPECT_EQ(Dialog.directory().dirName().toStdString(), "inner");
    }
}
