#include "DoubleClickGuard.h"

#include "UserWindowInput.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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

// The file dialog's own double click on a folder opens it.
TEST(DoubleClickGuard, TheFileDialogsDoubleClickOpensAFolder)
{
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

    QuickDoubleClickAt(&Dialog, WindowPoint(View->viewport(), View->visualRect(Inner).center()));
    EXPECT_EQ(Dialog.directory().dirName().toStdString(), "inner");
}
