#pragma once

#include "LabelCutterGuiDlg.h"
#include "StaticBtn.h"
#include "TransDialogs.h"

#include "../jobs/JobFolderRig.h"
#include "../slab/SlabDocuments.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Message boxes answered by the test: every text is kept, questions get Answer.
class TScriptedDialogs : public IUserDialogs {
public:
    TScriptedDialogs() { SetUserDialogs(this); }
    ~TScriptedDialogs() override { SetUserDialogs(nullptr); }

    int MessageBox(const std::string& Text, const std::string&, TMessageBoxButtons Buttons, TMessageBoxIcon) override
    {
        Texts.push_back(Text);
        return Buttons == TMessageBoxButtons::YesNo || Buttons == TMessageBoxButtons::YesNoCancel ? Answer : idOK;
    }
    int MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override
    {
        Texts.push_back(Text);
        return (Buttons & mbYes) ? Answer : idOK;
    }
    void ShowMessage(const std::string& Text) override { Texts.push_back(Text); }
    bool InputQuery(const std::string&, const std::string&, std::string& Value) override
    {
        if (Input.empty())
            return false;
        Value = Input;
        return true;
    }

    std::vector<std::string> Texts;
    int Answer = idYes;
    std::string Input;
};

// A left click in the middle of a widget, as a hand would give it.
inline void ClickWidget(QWidget* Widget, QPoint At = {})
{
    if (At.isNull())
        At = Widget->rect().center();
    const QPointF Global = Widget->mapToGlobal(QPointF(At));
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(At), Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &Press);
    QApplication::sendEvent(Widget, &Release);
}

// Handles events until Done holds or Milliseconds have passed. The default is generous:
// a loaded machine running the sanitized build can take seconds for a window's paints.
template <typename Condition> bool ProcessEventsUntil(Condition&& Done, int Milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < Milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// A jobs folder, a settings root and the main window on them, shown offscreen with
// its folder loaded by the first paint.
struct TMainWindowRig {
    TJobFolderRig Jobs;
    QTemporaryDir Settings;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TLabelCutJobGui> Window;

    // A job as WriteJob writes it, with artwork that loads: red over its top-left
    // 20 x 10 mm.
    void WriteJobWithArtwork(const std::string& Name, int32_t JobID) const
    {
        Jobs.WriteJob(Name, JobID);
        WriteFilledDocument(Jobs.Path(Name + ".cmf"), 0xFF0000);
    }

    void Open()
    {
        Window = std::make_unique<TLabelCutJobGui>(Jobs.Folder(), Settings.path().toStdString());
        Window->show();
        // A busy machine may take a while over the first paints of the sanitized build.
        EXPECT_TRUE(ProcessEventsUntil([this] { return Window->Controller().FolderLoaded; }));
    }

    // A click on the first job of "Current"; its row.
    QModelIndex ClickFirstJob() const
    {
        TJobTreeModel& model = Window->JobModel();
        const QModelIndex job = model.index(0, 0, model.index(rqCurrent, 0));
        ClickWidget(Window->Tree1->viewport(), Window->Tree1->visualRect(job).center());
        return job;
    }

    // The first job of "Current" clicked and put on the batch with "Add Logo"; true once
    // the batch is packed.
    bool ClickFirstJobOntoTheBatch() const
    {
        ClickFirstJob();
        if (!ProcessEventsUntil([this] { return Window->stAdd->isEnabled(); }))
            return false;
        ClickWidget(Window->stAdd);
        return ProcessEventsUntil([this] { return Window->Controller().Packer().Result() != nullptr; });
    }
};
