#include "TerminationRequests.h"

#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

using plat::TTerminationRequests;

namespace {

// A window that counts the requests to close it and refuses the first Refusals of them,
// as a window does while its work goes on.
class TCountingWindow : public QWidget {
public:
    int Refusals = 0;
    int Asked = 0;

protected:
    void closeEvent(QCloseEvent* Event) override
    {
        if (++Asked <= Refusals)
            Event->ignore();
        else
            Event->accept();
    }
};

bool HandledByDefault(int Signal)
{
    struct sigaction now { };
    ::sigaction(Signal, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

} // namespace

// Each of the system's requests to end closes the menu and the dialog open over the
// window, as Esc does, then the window through its close event; a window that refuses
// is asked again until it closes. Once the requests are no longer taken, the signals
// end the program again.
TEST(TerminationRequests, ASignalClosesTheDialogsThenTheWindowAsItsUserDoes)
{
    for (const int signal : { SIGTERM, SIGHUP, SIGINT }) {
        SCOPED_TRACE(signal);
        TCountingWindow window;
        window.Refusals = 2;
        window.show();
        {
            const TTerminationRequests requests(window);
            QDialog dialog(&window);
            QMenu menu(&dialog);
            menu.addAction("Item");
            QTimer::singleShot(0, &dialog, [&] {
                menu.popup(dialog.geometry().center());
                ::raise(signal);
            });
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
            EXPECT_FALSE(menu.isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
            EXPECT_EQ(window.Asked, 3);
        }
        EXPECT_TRUE(HandledByDefault(signal));
    }
}

// A window that takes no input, as while a print is written, is closed once it takes
// input again.
TEST(TerminationRequests, AWindowThatTakesNoInputIsClosedOnceItDoes)
{
    TCountingWindow window;
    window.show();
    window.setEnabled(false);
    const TTerminationRequests requests(window);
    ::raise(SIGTERM);
    QTest::qWait(5 * TTerminationRequests::RetryMilliseconds);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Asked, 0);
    window.setEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(window.Asked, 1);
}

// A second request, while the first is still being met, ends the program at once.
TEST(TerminationRequests, ASecondSignalEndsTheProgramAtOnce)
{
    EXPECT_EXIT(
        {
            TCountingWindow window;
            const TTerminationRequests requests(window);
            ::raise(SIGTERM);
            ::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
