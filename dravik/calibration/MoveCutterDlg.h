#pragma once

#include "CutterPictureBox.h"
#include "ScanMarkUtilsV2.h"

#include <QDialog>

#include <string>

class QLabel;

// Jogging the sensor over the peeled square by hand, when the offset wizard cannot
// find it: each button or cursor key moves the head 5 mm.
class TMoveCutterController {
public:
    TMoveCutterController(TMarqDetector& Detector, TGPPointF Start);

    enum class TKey { Escape, Left, Up, Right, Down, Other };

    float X = 0;
    float Y = 0;
    bool Accepted = false;
    // lbCurrOS: empty until the first move.
    std::string CurrentText;

    // The buttons dLeftg, dRight, dUp and dDown.
    void LeftClick() { Move(5, 0, "%.1f , %.1f"); }
    void RightClick() { Move(-5, 0, "%.1f , %.1f"); }
    void UpClick() { Move(0, 5, "%.1f , %.1f"); }
    void DownClick() { Move(0, -5, "%.1f , %.1f"); }
    // The cursor keys move like the buttons; Esc asks to close. True when the key is
    // consumed.
    bool KeyPressed(TKey Key, bool& Close);

private:
    void Move(float DX, float DY, const char* Pattern);

    TMarqDetector& FDetector;
};

// "Position Laser in box center".
class TMoveCutterFrm : public QDialog {
    Q_OBJECT
public:
    TMoveCutterFrm(TMarqDetector& Detector, TGPPointF Start, TCutterPictures Pictures = {}, QWidget* Parent = nullptr);

    TMoveCutterController Controller;

    // Shows the dialog modally; true, with the chosen position, when the user accepts.
    static bool PositionLaser(
        TMarqDetector& Detector, TGPPointF& Position, TCutterPictures Pictures = {}, QWidget* Parent = nullptr);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // True when the key was one of the dialog's.
    bool HandleKey(QKeyEvent* Event);
    void ShowPosition();

    QLabel* lbCurrOS = nullptr;
};
