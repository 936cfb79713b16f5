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
// controller's state in Changed(). A wizard's step moves the cutter: while it runs no
// other step starts, and Cancel, Esc or closing the window stop it, the dialog closing,
// still modal until then, once the step has ended.
class TCalibrationFrm : public QDialog, protected ICalibrationUI {
    Q_OBJECT
public:
    TCalibrationFrm(const char* Name, QWidget* Parent);

    void reject() override;

protected:
    // Stops the step that runs, as the wizard's own abort does.
    virtual void StopStep() { }

    int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
    void SetBusy(bool Busy) override;
    void ProcessMessages() override;
    int DoubleClickInterval() override;

    // The wizard's bold step title, named TitleName, over its wrapped step text
    // "lbinfo"; returns the step text.
    QLabel* AddWizardTexts(QBoxLayout* Layout, const char* TitleName);
    // The wizard's button row: "Next", the finishing button (FinishText) and "Cancel".
    // Finish runs before the dialog is accepted. A step drives the cutter: a double
    // click on "Next" presses it once.
    void AddWizardButtons(
        QBoxLayout* Layout, const char* FinishText, std::function<void()> Next, std::function<void()> Finish);
    // The wizard's texts and the state of its Next and finishing buttons.
    void ShowWizard(const TWizardTexts& Texts, bool NextVisible, bool NextEnabled, bool FinishVisible);

private:
    void RunStep(const std::function<void()>& Step);
    void ShowWizardButtons(bool NextVisible, bool NextEnabled, bool FinishVisible);

    bool FStepRunning = false;
    bool FCloseWanted = false;
    QLabel* FTitle = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FFinish = nullptr;
};
