#include "DebugPage.h"

#include "MainWindowRig.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

TEST(DebugPage, ShowsThroughTheAdminMenuAndDoPackListsThePacking)
{
    TMainWindowRig rig;
    rig.Jobs.WriteJob("A", 1);
    rig.Open();
    TLabelCutJobGui& window = *rig.Window;
    QTabWidget& pages = *window.TntPageControl1;
    const int debugIndex = pages.indexOf(window.TabDebug);
    EXPECT_FALSE(pages.isTabVisible(debugIndex));
    window.ShowHideDebug1->trigger();
    ASSERT_TRUE(pages.isTabVisible(debugIndex));
    pages.setCurrentIndex(debugIndex);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.DebugPage->isVisible(); }));

    TLabelCutJobController& controller = window.Controller();
    TRef<TLabelJob> entry = MakeRef<TLabelJob>(1, 40, 30, 2);
    entry->SetNode(controller.FindJobNode(1));
    controller.BatchList.push_back(entry);
    ClickWidget(window.DebugPage->Button1);
    // Two 40 x 30 copies side by side, printed once.
    EXPECT_EQ(window.DebugPage->Memo2->toPlainText(), "Sheet Height : 30.00\nRepeatCount 1\nTotal Len 30.00");

    window.ShowHideDebug1->trigger();
    EXPECT_FALSE(pages.isTabVisible(debugIndex));
}
