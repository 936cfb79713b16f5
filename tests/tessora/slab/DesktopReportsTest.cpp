#include "DesktopReports.h"

#include "RecordingDialogs.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The file each report names, in the order the reports showed.
std::vector<std::string> ReportedFiles(const std::vector<std::string>& Texts)
{
    const std::string lead = "Unable to print ";
    std::vector<std::string> files;
    for (const std::string& text : Texts) {
        EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
        files.push_back(text.substr(lead.size(), text.find(':') - lead.size()));
    }
    return files;
}

// Message boxes recorded without a display; while the first one shows, the event
// loop its box runs may bring another report.
class TEventLoopDialogs : public TRecordingDialogs {
public:
    int MessageBox(const std::string& Text, const std::string& Caption, TMessageBoxButtons Buttons,
        TMessageBoxIcon Icon) override
    {
        const int answer = TRecordingDialogs::MessageBox(Text, Caption, Buttons, Icon);
        if (Texts.size() == 1 && WhileFirstShows)
            WhileFirstShows();
        return answer;
    }

    std::function<void()> WhileFirstShows;
};

void RunEventLoop()
{
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
}

} // namespace

// Reports held by a packing or a print show after it in the order they came, also
// with a report that comes once the hold has ended but before the held ones show, or
// while the first of them is on screen.
TEST(DesktopReports, HeldReportsShowInTheOrderTheyCame)
{
    struct TCase {
        const char* Name;
        bool LateWhileFirstShows; // else between the hold's end and the delivery
    };
    for (const TCase& test : { TCase { "after the hold", false }, TCase { "while the first shows", true } }) {
        SCOPED_TRACE(test.Name);
        TEventLoopDialogs dialogs;
        if (test.LateWhileFirstShows)
            dialogs.WhileFirstShows = [] { ReportNoPrintCommand("late.pdf"); };
        {
            const TDesktopReportHold hold;
            ReportNoPrintCommand("first.pdf");
            ReportNoPrintCommand("second.pdf");
            EXPECT_TRUE(dialogs.Texts.empty());
        }
        if (!test.LateWhileFirstShows)
            ReportNoPrintCommand("late.pdf");
        EXPECT_TRUE(dialogs.Texts.empty());
        RunEventLoop();
        EXPECT_EQ(ReportedFiles(dialogs.Texts), (std::vector<std::string> { "first.pdf", "second.pdf", "late.pdf" }));
    }
}

TEST(DesktopReports, AReportWithoutAHoldShowsAtOnce)
{
    TRecordingDialogs dialogs;
    ReportNoPrintCommand("now.pdf");
    EXPECT_EQ(ReportedFiles(dialogs.Texts), std::vector<std::string> { "now.pdf" });
}
