/*
 * Checks that both calibration windows build their widgets from their controllers. The
 * laser-offset window shows the controller's body text, with Next visible and Finished hidden. The
 * media window's Apply button writes the controller's result sensitivity into the detector and
 * accepts the dialog.
 */
#include "AutoBladeOffsetDlg.h"
#include "CalibrateMediaDlg.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

// The wizard windows show their controller's texts and buttons and finish through
// the controller.

TEST(CalibrationFrm, WizardShowsTheStepAndFinishesThroughTheController)
{
    TMarqDetector Detector;
    TAutoOffsetFrm Offset(Detector, nullptr);
    EXPECT_EQ(Offset.windowTitle(), "Calculate Laser Offset");
    ASSERT_TRUE(Offset.findChild<QLabel*>("lbcaption"));
    EXPECT_EQ(Offset.findChild<QLabel*>("lbcaption")->text(), "Calculate Laser Offset");
    EXPECT_EQ(Offset.findChild<QLabel*>("lbinfo")->text().toStdString(), Offset.Controller.Texts.Body);
    EXPECT_FALSE(Offset.findChild<QPushButton*>("dNext")->isHidden());
    EXPECT_TRUE(Offset.findChild<QPushButton*>("dFinished")->isHidden());

    Detector.SV = 9;
    TCalibrateMediaFrm Media(Detector, nullptr);
    ASSERT_TRUE(Media.findChild<QLabel*>("lbTitle"));
    EXPECT_EQ(Media.findChild<QLabel*>("lbTitle")->text(), "Calibrate Media");
    // The result differs from the detector's starting 9, so the check after the click shows that
    // the value came from the controller and was not left over.
    Media.Controller.ResultSV = 12;
    QPushButton* Apply = Media.findChild<QPushButton*>("dFinished");
    EXPECT_EQ(Apply->text(), "Apply");
    Apply->click();
    EXPECT_EQ(Detector.SV, 12);
    EXPECT_EQ(Media.result(), QDialog::Accepted);
}
