/*
 * Lets the user move the detector's laser offset left, right, front or back by a typed number of
 * millimetres, and records how the job run should go on. The controller keeps the logic and
 * reaches the dialog only through ICalibrationUI (InputQuery, MessageDlg, Changed). The dialog
 * passes itself as that UI, builds the arrow pad and the three choice buttons, and redraws the
 * offset label on Changed. Each accepted amount changes LaserOffsetX/Y on the detector at once.
 * Execute runs the dialog modally and returns Controller.Outcome; Esc and the close box give
 * CutNext.
 */
#include "AdjustOffsetDlg.h"

#include "FormWidgets.h"
#include "General_Utils.h"
#include "NeutralFloat.h"
#include "NumberText.h"
#include "StaticBtn.h"
#include "TransManClass.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct TAdjustQuestion {
    const char* Caption;
    const char* Prompt;
    // How the offset moves per millimetre typed.
    float SignX;
    float SignY;
};

const TAdjustQuestion& QuestionFor(TAdjustOffsetController::TDirection Direction)
{
    // Indexed by the enum's value, so the rows must stay in the order Left, Right, Front, Back.
    // For example, Left with 0.5 adds 0.5 to X, and Front with 0.5 takes 0.5 from Y.
    static const TAdjustQuestion Questions[] = {
        { "(__Adjust Offset to the Left__)", "(__Enter the amount to move cutting in the Left direction (mm)__)", 1,
            0 },
        { "(__Adjust Offset to the Right__)", "(__Enter the amount to move cutting in the Right direction (mm)__)", -1,
            0 },
        { "(__Adjust Offset to the Front__)", "(__Enter the amount to move cut towards Front of cutter (mm)__)", 0,
            -1 },
        { "(__Adjust Offset to the Back__)", "(__Enter the amount to move cut towards Back of cutter (mm)__)", 0, 1 },
    };
    return Questions[static_cast<int>(Direction)];
}

} // namespace

TAdjustOffsetController::TAdjustOffsetController(TMarqDetector& Detector, ICalibrationUI& UI)
    : FDetector(Detector)
    , FUI(UI)
{
}

std::string TAdjustOffsetController::CurrentText() const
{
    // Gives a label such as "1.250 , -0.300", with X first.
    return plat::Format("%.3f , %.3f", { FDetector.LaserOffsetX, FDetector.LaserOffsetY });
}

bool TAdjustOffsetController::ParseAmount(const std::string& Text, float& Value)
{
    // Commas become dots, so "0,5" and "0.5" both read as 0.5.
    std::string Neutral = Text;
    for (char& C : Neutral)
        if (C == ',')
            C = '.';
    float Read = 0;
    // A parse that yields infinity or NaN is refused. On any failure Value keeps what it had.
    if (!NeutralTryStrToFloat(Neutral, Read) || !std::isfinite(Read))
        return false;
    Value = Read;
    return true;
}

void TAdjustOffsetController::Adjust(TDirection Direction)
{
    const TAdjustQuestion& Q = QuestionFor(Direction);
    // The prompt starts out filled with 0.1 mm.
    std::string Text = "0.1";
    if (!FUI.InputQuery(TranslateMsg(Q.Caption), TranslateMsg(Q.Prompt), Text))
        return;
    float Amount = 0;
    // Negative amounts within the limit pass and move the other way: -0.2 for Left takes 0.2 from
    // X. A cancelled prompt or a refused amount returns before the offsets change or the label is
    // redrawn.
    if (!ParseAmount(Text, Amount) || IsAlmostZero(Amount) || std::fabs(Amount) > MaxAmount)
        return;
    // Both offsets are updated, and the zero sign leaves the other axis as it was.
    FDetector.LaserOffsetX += Q.SignX * Amount;
    FDetector.LaserOffsetY += Q.SignY * Amount;
    FUI.Changed();
}

bool TAdjustOffsetController::AbortClick()
{
    // Only a Yes answer sets AbortJob. Any other answer leaves Outcome unchanged, and the dialog
    // stays open.
    if (FUI.MessageDlg(
            TranslateMsg("(__Are you sure you want to abort this job?__)"), TMsgDlgType::mtConfirmation, mbYes | mbNo)
        != idYes)
        return false;
    Outcome = AbortJob;
    return true;
}

// The dialog

TAdjustOffsetFrm::TAdjustOffsetFrm(TMarqDetector& Detector, TCutterPictures Pictures, QWidget* Parent)
    : TCalibrationFrm("AdjustOffsetFrm", Parent)
    , Controller(Detector, *this)
{
    setWindowTitle("Adjust Laser Offset");
    auto* Layout = new QVBoxLayout(this);
    auto* Group = new TStaticGroupBox("Manual Offset Adjust", this);
    Group->setObjectName("gbAdjust");
    auto* GroupLayout = new QVBoxLayout(Group);
    auto* pb = new TCutterPictureBox(std::move(Pictures), Group);
    pb->SetFills({ { QRect(75, 150, 150, 60), Qt::white } });
    GroupLayout->addWidget(pb);
    auto* Info = Label(Group, "lbInfo", "Use the arrows to move the cut in that direction by the amount you enter.");
    Info->setWordWrap(true);
    GroupLayout->addWidget(Info);
    auto* Pad = new QGridLayout;
    using TDirection = TAdjustOffsetController::TDirection;
    // Each button captures its own Direction by value. The grid forms a cross: Back on top, Left
    // and Right in the middle row, Front below.
    auto Arrow = [this, Group, Pad](const char* Name, const char* Text, int Row, int Col, TDirection Direction) {
        Pad->addWidget(ToolButton(Group, Name, Text, [this, Direction] { Controller.Adjust(Direction); }), Row, Col);
    };
    Arrow("dUp", "Back", 0, 1, TDirection::Back);
    Arrow("dLeftg", "Left", 1, 0, TDirection::Left);
    Arrow("dRight", "Right", 1, 2, TDirection::Right);
    Arrow("dDown", "Front", 2, 1, TDirection::Front);
    GroupLayout->addLayout(Pad);
    lbCurrOS = Label(Group, "lbCurrOS");
    GroupLayout->addWidget(lbCurrOS);
    Layout->addWidget(Group);

    auto* Buttons = new QHBoxLayout;
    auto Choice = [this, Buttons](const char* Name, const char* Text, std::function<void()> Click) {
        Buttons->addWidget(Button(this, Name, Text, std::move(Click)));
    };
    // Cut Next and Cut All set Outcome before accept(), so Execute reads the choice once exec()
    // returns.
    Choice("dNext", "Cut Next...", [this] {
        Controller.Outcome = TAdjustOffsetController::CutNext;
        accept();
    });
    Choice("dCutAll", "Cut All", [this] {
        Controller.Outcome = TAdjustOffsetController::CutAll;
        accept();
    });
    Choice("dAbort", "Abort Job", [this] {
        if (Controller.AbortClick())
            accept();
    });
    Layout->addLayout(Buttons);
    TransMan().TranslateForm(this);
    // Fills lbCurrOS with the starting offsets. This needs the label created above, since Changed
    // dereferences it.
    Changed();
}

void TAdjustOffsetFrm::reject()
{
    // Esc and the close box go on with the next contour.
    Controller.Outcome = TAdjustOffsetController::CutNext;
    QDialog::reject();
}

void TAdjustOffsetFrm::Changed()
{
    lbCurrOS->setText(QString::fromStdString(Controller.CurrentText()));
}

int TAdjustOffsetFrm::Execute(TMarqDetector& Detector, TCutterPictures Pictures, QWidget* Parent)
{
    TAdjustOffsetFrm Dialog(Detector, std::move(Pictures), Parent);
    Dialog.exec();
    // Outcome is read after exec() returns and before the stack dialog is destroyed. It is CutNext
    // unless a button set it otherwise.
    return Dialog.Controller.Outcome;
}
