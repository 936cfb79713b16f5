#pragma once

#include "MainWindowRig.h"

#include "ArtworkImport.h"
#include "DesktopShell.h"
#include "PrintOptionDlg.h"

#include <QFile>
#include <QPushButton>
#include <QTabWidget>

#include <string>
#include <utility>
#include <vector>

// The desktop's programs as given for the length of a scope, then as they were.
class TDesktopProgramsScope {
public:
    explicit TDesktopProgramsScope(plat::TDesktopPrograms Programs) { plat::DesktopPrograms() = std::move(Programs); }
    ~TDesktopProgramsScope() { plat::DesktopPrograms() = FInstalled; }
    TDesktopProgramsScope(const TDesktopProgramsScope&) = delete;
    TDesktopProgramsScope& operator=(const TDesktopProgramsScope&) = delete;

private:
    plat::TDesktopPrograms FInstalled = plat::DesktopPrograms();
};

// A shell program Name in Folder running Body, standing in for one of the desktop's.
inline std::string WriteDesktopProgram(const TJobFolderRig& Folder, const std::string& Name, const std::string& Body)
{
    const std::string program = Folder.WriteFile(Name, "#!/bin/sh\n" + Body + "\n");
    QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// The sample label imported as a job, and the main window on it with the label packed,
// submitted as a slab and shown on the slab page, ready for "Build Print". Print files
// go to a folder of their own; the desktop's calls are recorded, not made.
struct TPrintWindowRig : TMainWindowRig {
    TJobFolderRig Prints;
    std::vector<std::string> DesktopCalls;

    void OpenOnSlab()
    {
        TArtworkImport Import;
        Import.FileName = std::string(LABELCUT_TEST_DATA) + "/artwork/label.pdf";
        Import.JobsFolder = Jobs.Folder();
        Import.HighQuality = false;
        ASSERT_TRUE(Import.LoadArtwork());
        ASSERT_TRUE(Import.WriteJobFiles());
        Open();
        TLabelCutJobGui& window = *Window;
        ASSERT_TRUE(ClickFirstJobOntoTheBatch());
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.stSubmit->isEnabled(); }));
        ClickWidget(window.stSubmit);
        ASSERT_TRUE(window.IsSlabPage());
        ASSERT_TRUE(window.Controller().CurrentSlab);
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.dPrint->isVisible() && window.dPrint->isEnabled(); }));
        RecordDesktopCalls();
    }

    // The desktop's calls after a print go to DesktopCalls.
    void RecordDesktopCalls()
    {
        TPrintShell& shell = Window->SlabPrinter().Shell;
        shell.ShowFile = [this](const std::string& Name) { DesktopCalls.push_back("show " + Name); };
        shell.OpenFile = [this](const std::string& Name) { DesktopCalls.push_back("open " + Name); };
        shell.CanPrint = [] { return true; };
        shell.PrintFile = [this](const std::string& Name) { DesktopCalls.push_back("print " + Name); };
    }

    TRipPackedSlab& Slab() const { return *Window->Controller().CurrentSlab; }

    // "Build Print" clicked, its dialogs answered with Choice and the file Name of the
    // print folder; returns the file's path.
    std::string ClickBuildPrint(const TPrintChoice& Choice, const std::string& Name)
    {
        const std::string path = Prints.Path(Name);
        Window->SlabPrinter().AskChoice = [Choice] { return Choice; };
        Window->SlabPrinter().AskFileName = [path](bool, const std::string&) { return path; };
        ClickWidget(Window->dPrint);
        return path;
    }
};
