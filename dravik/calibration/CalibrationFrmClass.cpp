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
    Title_ = Label(this, TitleName);
    QFont Bold = Title_->font();
    Bold.setBold(true);
    Title_->setFont(Bold);
    Info_ = Label(this, "lbinfo");
    Info_->setWordWrap(true);
    Info_->setMinimumWidth(360);
    Layout->addWidget(Title_);
    Layout->addWidget(Info_);
    return Info_;
}

void TCalibrationFrm::AddWizardButtons(
    QBoxLayout* Layout, const char* FinishText, std::function<void()> Next, std::function<void()> Finish)
{
    Next_ = new QPushButton("Next", this);
    Next_->setObjectName("dNext");
    Finish_ = new QPushButton(FinishText, this);
    Finish_->setObjectName("dFinished");
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("dCancel");
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(Next_);
    Buttons->addWidget(Finish_);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    connect(Next_, &QPushButton::clicked, this, std::move(Next));
    connect(Finish_, &QPushButton::clicked, this, [this, Finish = std::move(Finish)] {
        Finish();
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCalibrationFrm::ShowWizard(const TWizardTexts& Texts, bool NextVisible, bool NextEnabled, bool FinishVisible)
{
    setWindowTitle(QString::fromStdString(Texts.Caption));
    Title_->setText(QString::fromStdString(WizLabelText(Texts.Title)));
    Info_->setText(QString::fromStdString(WizLabelText(Texts.Body)));
    Next_->setVisible(NextVisible);
    Next_->setEnabled(NextEnabled);
    Finish_->setVisible(FinishVisible);
    // Once the step's result is shown, Enter keeps it.
    Finish_->setDefault(FinishVisible);
    if (FinishVisible)
        Finish_->setFocus();
}
