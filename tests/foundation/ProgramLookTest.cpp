#include "ProgramLook.h"
#include "XPMenu.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

// The desktop's style decides the drawer: the classic "windows" style keeps the stock
// drawer, any other style (Fusion, a desktop theme) takes the themed one. Either way
// every menu takes the menu theme's style, and freeing the look puts both back.
TEST(ProgramLook, PicksTheDrawerFromTheDesktopStyleAndGivesMenusTheMenuStyle)
{
    const QString testStyle = QApplication::style()->name();
    const struct {
        const char* Style;
        bool Themed;
    } cases[] = { { "windows", false }, { "fusion", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Style);
        QApplication::setStyle(c.Style);
        const TRef<IBtnDrawer> before = BtnDrawer();
        {
            TProgramLook look;
            ASSERT_NE(GUI_Server(), nullptr);
            EXPECT_EQ(dynamic_cast<TThemedBtnDrawer*>(BtnDrawer().get()) != nullptr, c.Themed);
            const auto* menuStyle = dynamic_cast<const TXPMenuStyle*>(QApplication::style());
            ASSERT_NE(menuStyle, nullptr);
            EXPECT_EQ(menuStyle->baseStyle()->name(), c.Style);
            // The menu style over the desktop's style still counts as that style.
            EXPECT_EQ(VisualStylesActive(), c.Themed);
        }
        EXPECT_EQ(BtnDrawer(), before);
        EXPECT_EQ(GUI_Server(), nullptr);
        EXPECT_EQ(QApplication::style()->name(), c.Style);
    }
    QApplication::setStyle(testStyle);
}
