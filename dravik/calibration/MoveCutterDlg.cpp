/*
 * Lets the user jog the head by hand. The controller keeps the current X and Y, sends each new
 * position to the detector and formats it for the label. The dialog routes the four arrow buttons
 * and the cursor keys to the controller and refreshes the label after each move. PositionLaser()
 * runs the dialog modally and writes the position back only when "OK" set Accepted.
 */
#include "MoveCutterDlg.h"

#include "FormWidgets.h"
#include "NumberText.h"
#include "StaticBtn.h"
#include "TransManClass.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMoveCutterController::TMoveCutterController(TMarqDetector& Detector, TGPPointF Start)
    : X(Start.X)
    , Y(Start.Y)
    , FDetector(Detector)
{
}

// Moves add up from Start, and the absolute position is sent each time. For example, Start (100,
// 50) followed by two "Left" presses sends (110, 50).
void TMoveCutterController::Move(float DX, float DY, const char* Pattern)
{
    X += DX;
    Y += DY;
    // The buttons format with "%.1f" and the keys with "%.0f", so the same position reads "110.0 ,
    // 50.0" after a click but "110 , 50" after a key.
    CurrentText = plat::Format(Pattern, { X, Y });
    FDetector.MoveTo(X, Y);
}

bool TMoveCutterController::KeyPressed(TKey Key, bool& Close)
{
    Close = false;
    switch (Key) {
    case TKey::Escape:
        // Like the cursor keys, Esc shows and sends the position before it closes.
        Move(0, 0, "%.0f , %.0f");
        Close = true;
        return true;
    case TKey::Left:
        Move(5, 0, "%.0f , %.0f");
        return true;
    case TKey::Up:
        Move(0, 5, "%.0f , %.0f");
        return true;
    case TKey::Right:
        Move(-5, 0, "%.0f , %.0f");
        return true;
    case TKey::Down:
        Move(0, -5, "%.0f , %.0f");
        return true;
    // Keys that are not the dialog's return false, so the event goes on to normal handling.
    case TKey::Other:
        break;
    }
    return false;
}

TMoveCutterFrm::TMoveCutterFrm(TMarqDetector& Detector, TGPPointF Start, TCutterPictures Pictures, QWidget* Parent)
    : QDialog(Parent)
    , Controller(Detector, Start)
{
    setObjectName("MoveCutterFrm");
    setWindowTitle("Position Laser in box center");
    auto* Layout = new QVBoxLayout(this);
    auto* Info = new QLabel("Please use the arrow buttons (or the cursor keys on your keyboard) to position the laser "
                            "dot in the middle of the white square. Press \"OK\" when the red laser dot is in the "
                            "middle of the white area.",
        this);
    Info->setObjectName("lbInfo");
    Info->setWordWrap(true);
    Layout->addWidget(Info);
    auto* pb = new TCutterPictureBox(std::move(Pictures), this);
    // A dark rectangle in box pixels, drawn between the base picture and the head picture.
    pb->SetFills({ { QRect(75, 170, 150, 60), QColor::fromRgba(0xff303030) } });
    Layout->addWidget(pb);

    auto* Pad = new QGridLayout;
    auto Arrow = [this, Pad](
                     const char* Name, const char* Text, int Row, int Col, void (TMoveCutterController::*Step)()) {
        TStaticHotBtn* B = ToolButton(this, Name, Text, [this, Step] {
            (Controller.*Step)();
            ShowPosition();
        });
        // Enter presses "OK", as the dialog asks, also while an arrow holds the focus.
        B->SetEnterClicks(false);
        Pad->addWidget(B, Row, Col);
    };
    Arrow("dUp", "Up", 0, 1, &TMoveCutterController::UpClick);
    Arrow("dLeftg", "Left", 1, 0, &TMoveCutterController::LeftClick);
    Arrow("dRight", "Right", 1, 2, &TMoveCutterController::RightClick);
    Arrow("dDown", "Down", 2, 1, &TMoveCutterController::DownClick);
    Layout->addLayout(Pad);

    lbCurrOS = new QLabel(this);
    lbCurrOS->setObjectName("lbCurrOS");
    Layout->addWidget(lbCurrOS);

    auto* OK = new QPushButton("OK", this);
    OK->setObjectName("dOK");
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("dCancel");
    connect(OK, &QPushButton::clicked, this, [this] {
        Controller.Accepted = true;
        accept();
    });
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(OK);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
    // The filter goes on every child that exists at this point, labels included; widgets created
    // later are not filtered.
    for (QWidget* Child : findChildren<QWidget*>())
        Child->installEventFilter(this);
    TransMan().TranslateForm(this);
}

void TMoveCutterFrm::ShowPosition()
{
    lbCurrOS->setText(QString::fromStdString(Controller.CurrentText));
}

bool TMoveCutterFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The buttons would take the cursor keys to move the focus: the dialog sees them first.
    if (Event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(Event)))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TMoveCutterFrm::keyPressEvent(QKeyEvent* Event)
{
    // Used when the dialog itself has the focus, since the filter only watches the children.
    if (!HandleKey(Event))
        QDialog::keyPressEvent(Event);
}

bool TMoveCutterFrm::HandleKey(QKeyEvent* Event)
{
    using TKey = TMoveCutterController::TKey;
    TKey Key = TKey::Other;
    switch (Event->key()) {
    case Qt::Key_Escape:
        Key = TKey::Escape;
        break;
    case Qt::Key_Left:
        Key = TKey::Left;
        break;
    case Qt::Key_Up:
        Key = TKey::Up;
        break;
    case Qt::Key_Right:
        Key = TKey::Right;
        break;
    case Qt::Key_Down:
        Key = TKey::Down;
        break;
    default:
        break;
    }
    bool Close = false;
    if (!Controller.KeyPressed(Key, Close))
        return false;
    Event->accept();
    ShowPosition();
    // Esc closes through reject(), so Accepted stays false and PositionLaser() reports a cancel,
    // even though the head has already been sent to the position.
    if (Close)
        reject();
    return true;
}

bool TMoveCutterFrm::PositionLaser(
    TMarqDetector& Detector, TGPPointF& Position, TCutterPictures Pictures, QWidget* Parent)
{
    TMoveCutterFrm Dialog(Detector, Position, std::move(Pictures), Parent);
    Dialog.exec();
    // Only "OK" sets Accepted. Cancel, Esc and closing the window leave Position unchanged,
    // although the head may have moved.
    if (!Dialog.Controller.Accepted)
        return false;
    Position = { Dialog.Controller.X, Dialog.Controller.Y };
    return true;
}
