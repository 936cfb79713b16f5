#pragma once

#include "CalibrationUtils.h"

#include <QDialog>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

// The window side the calibration dialogs share: translated message boxes and
// questions, the hourglass and event processing for their controllers, and the parts
// of a step-by-step wizard. Each dialog lays out its own controls and shows its
// controller's state in Changed().
class TCalibrationFrm : public QDialog, protected ICalibrationUI {
    Q_OBJECT
public:
    TCalibrationFrm(const char* Name, QWidget* Parent);

protected:
    int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
    void SetBusy(bool Busy) override;
    void ProcessMessages() override;

    // The wizard's bold step title, named TitleName, over its wrapped step text
    // "lbinfo"; returns the step text.
    QLabel* AddWizardTexts(QBoxLayout* Layout, const char* TitleName);
    // The wizard's button row: "Next", the finishing button (FinishText) and "Cancel".
    // Finish runs before the dialog is accepted.
    void AddWizardButtons(
        QBoxLayout* Layout, const char* FinishText, std::function<void()> Next, std::function<void()> Finish);
    // The wizard's texts and the state of its Next and finishing buttons.
    void ShowWizard(const TWizardTexts& Texts, bool NextVisible, bool NextEnabled, bool FinishVisible);

private:
    QLabel* FTitle = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FFinish = nullptr;
};
