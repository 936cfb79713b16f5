#include "CalibrationFrmClass.h"

#include "FormWidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

TCalibrationFrm::TCalibrationFrm(const char* Name, QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(Name);
}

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
    FStepRunning = true;
    try {
        Step();
    } catch (const std::exception& Error) {
        TransMessageDlgW(Error.what(), TMsgDlgType::mtError, mbOK);
    }
    FStepRunning = false;
    if (FCloseWanted)
        QDialog::reject();
}

int TCalibrationFrm::MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons)
{
    return TransMessageDlgW(Text, Type, Buttons);
}

bool TCalibrationFrm::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    return TransInputQuery(Caption, Prompt, Value);
}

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
    connect(FNext, &QPushButton::clicked, this, [this, Next = std::move(Next)] { RunStep(Next); });
    connect(FFinish, &QPushButton::clicked, this, [this, Finish = std::move(Finish)] {
        Finish();
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCalibrationFrm::ShowWizard(const TWizardTexts& Texts, bool NextVisible, bool NextEnabled, bool FinishVisible)
{
    setWindowTitle(QString::fromStdString(Texts.Caption));
    FTitle->setText(QString::fromStdString(WizLabelText(Texts.Title)));
    FInfo->setText(QString::fromStdString(WizLabelText(Texts.Body)));
    FNext->setVisible(NextVisible);
    FNext->setEnabled(NextEnabled);
    FFinish->setVisible(FinishVisible);
    // Once the step's result is shown, Enter keeps it.
    FFinish->setDefault(FinishVisible);
    if (FinishVisible)
        FFinish->setFocus();
}
