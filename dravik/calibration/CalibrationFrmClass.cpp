/*
 * Implements the shared base of the calibration dialogs. reject() closes the dialog at once when
 * no step runs; during a step it records that a close was asked for and calls StopStep().
 * RunStep() marks the step as running and refreshes the window. It then runs the step, showing any
 * std::exception in an error box, and afterwards either closes or refreshes again. The
 * ICalibrationUI methods forward to the translated dialogs and to QApplication. AddWizardTexts()
 * and AddWizardButtons() create the labels and buttons that ShowWizard() dereferences, so they
 * must be called first.
 */
#include "CalibrationFrmClass.h"

#include "DoubleClickGuard.h"
#include "FormWidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleHints>

TCalibrationFrm::TCalibrationFrm(const char* Name, QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(Name);
}

// Cancel, Esc and the window's close box all arrive here. While a step runs they only ask the step
// to stop, and the close itself waits until RunStep() returns.
void TCalibrationFrm::reject()
{
    if (!FStepRunning) {
        QDialog::reject();
        return;
    }
    FCloseWanted = true;
    StopStep();
}

void TCalibrationFrm::RunStep(const std::function<void()>& Step)
{
    // The events handled while the step waits for the cutter may bring another click
    // or key for a button: it starts nothing.
    if (FStepRunning)
        return;
    // The flag is set before Changed(), so the subclass's ShowWizard() already sees the step as
    // running and disables "Next" and the finishing button.
    FStepRunning = true;
    Changed();
    // The error is caught and shown here so that the flag below is still cleared; otherwise every
    // later step would be refused.
    try {
        Step();
    } catch (const std::exception& Error) {
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
    }
    FStepRunning = false;
    // A close asked for during the step happens now; the refresh is skipped because the dialog is
    // going away.
    if (FCloseWanted) {
        QDialog::reject();
        return;
    }
    Changed();
}

int TCalibrationFrm::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return TransMessageDlgW(Text, Type, Buttons);
}

bool TCalibrationFrm::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    return TransInputQuery(Caption, Prompt, Value);
}

// Qt stacks override cursors, so each SetBusy(true) needs a matching SetBusy(false) to bring the
// normal cursor back.
void TCalibrationFrm::SetBusy(bool Busy)
{
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TCalibrationFrm::ProcessMessages()
{
    QApplication::processEvents();
}

int TCalibrationFrm::DoubleClickInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

QLabel* TCalibrationFrm::AddWizardTexts(QBoxLayout* Layout, const char* TitleName)
{
    FTitle = Label(this, TitleName);
    QFont Bold = FTitle->font();
    Bold.setBold(true);
    FTitle->setFont(Bold);
    FInfo = Label(this, "lbinfo");
    FInfo->setWordWrap(true);
    FInfo->setMinimumWidth(360);
    Layout->addWidget(FTitle);
    Layout->addWidget(FInfo);
    return FInfo;
}

void TCalibrationFrm::AddWizardButtons(
    QBoxLayout* Layout, const char* FinishText, std::function<void()> Next, std::function<void()> Finish)
{
    FNext = new QPushButton("Next", this);
    FNext->setObjectName("dNext");
    plat::ActsOncePerBurst({ FNext });
    FFinish = new QPushButton(FinishText, this);
    FFinish->setObjectName("dFinished");
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("dCancel");
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(FNext);
    Buttons->addWidget(FFinish);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // "Next" runs through RunStep(), which guards against overlapping steps. The finishing button
    // instead refuses while a step runs, and runs Finish before accept() closes the dialog.
    connect(FNext, &QPushButton::clicked, this, [this, Next = std::move(Next)] { RunStep(Next); });
    connect(FFinish, &QPushButton::clicked, this, [this, Finish = std::move(Finish)] {
        if (FStepRunning)
            return;
        Finish();
        accept();
    });
    // "Cancel" goes through the reject() override, so it also stops a running step instead of
    // closing under it.
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCalibrationFrm::ShowWizard(const TWizardTexts& Texts, bool NextVisible, bool NextEnabled, bool FinishVisible)
{
    setWindowTitle(QString::fromStdString(Texts.Caption));
    FTitle->setText(QString::fromStdString(WizLabelText(Texts.Title)));
    FInfo->setText(QString::fromStdString(WizLabelText(Texts.Body)));
    ShowWizardButtons(NextVisible, NextEnabled, FinishVisible);
}

void TCalibrationFrm::ShowWizardButtons(bool NextVisible, bool NextEnabled, bool FinishVisible)
{
    // While a step runs no button but "Cancel" can be pressed. The keyboard focus leaves
    // the wizard's buttons for the dialog itself, not for "Cancel", so that Enter or
    // the space bar pressed again stops nothing; "Next" takes it back after the step.
    QWidget* Focus = focusWidget();
    if (FStepRunning && (Focus == FNext || Focus == FFinish))
        setFocus();
    FNext->setVisible(NextVisible);
    FNext->setEnabled(NextEnabled && !FStepRunning);
    FFinish->setVisible(FinishVisible);
    FFinish->setEnabled(!FStepRunning);
    // Once the step's result is shown, Enter keeps it.
    FFinish->setDefault(FinishVisible);
    if (FStepRunning)
        return;
    // "Next" gets the focus back only when it had been parked on the dialog itself; a focus the
    // user moved elsewhere stays where it is.
    if (FinishVisible)
        FFinish->setFocus();
    else if (Focus == this && NextVisible && NextEnabled)
        FNext->setFocus();
}
