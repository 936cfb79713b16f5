/*
 * Checks the print options dialog's captions, defaults and fixed size, and the choice
 * TPrintOptionController::Ask gives back after clicks and keys sent as synthetic events. Hand
 * wraps each action in a zero-delay timer so it runs inside the modal loop that exec starts, and
 * exec's result then reaches Ask. Accepting yields a filled optional, and cancelling in any way
 * yields an empty one.
 */
#include "PrintOptionDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A left click on a control, as a hand would give it: buttons in their middle, radio
// buttons on their round mark at the left, whatever room the layout gave them.
void Click(QWidget* Widget)
{
    QPointF At = QRectF(Widget->rect()).center();
    if (qobject_cast<QRadioButton*>(Widget))
        At.setX(8);
    const QPointF Global = Widget->mapToGlobal(At);
    QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The release carries Qt::NoButton as its button state because no button is still held once it
    // is let go.
    QMouseEvent Release(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &Press);
    QApplication::sendEvent(Widget, &Release);
}

void Key(QWidget* Widget, int Code)
{
    QKeyEvent Press(QEvent::KeyPress, Code, Qt::NoModifier);
    QApplication::sendEvent(Widget, &Press);
}

// Runs the dialog modally and lets the hand act once it shows.
TPrintOptionController::TRunDialog Hand(std::function<void(TPrintOptionFrm&)> Act)
{
    return [Act](TPrintOptionFrm& Form) {
        // The timer fires only after exec has entered its event loop, so Act works on a dialog
        // that is showing. Capturing Form by reference holds because exec blocks until the dialog
        // closes.
        QTimer::singleShot(0, &Form, [&Form, Act] { Act(Form); });
        return Form.exec();
    };
}

} // namespace

TEST(PrintOptionDlg, ShowsItsChoicesWithTheirDefaults)
{
    TPrintOptionFrm Form;
    EXPECT_EQ(Form.windowTitle(), "Print Options");
    EXPECT_EQ(Form.size(), QSize(344, 305));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    const struct {
        QRadioButton* Radio;
        const char* Caption;
        bool Checked;
    } Radios[] = {
        { Form.rSavePDF, "Save as PDF file", false },
        { Form.rSavePrintPDF, "Save and print PDF", true },
        { Form.rSaveTif, "Save as high res TIF image", false },
        { Form.rRotate180, "Print Bottom first (for direct Roll loading)", true },
        { Form.rRotate0, "Print Top first (loose sheet mode)", false },
    };
    for (const auto& R : Radios) {
        EXPECT_EQ(R.Radio->text(), R.Caption);
        EXPECT_EQ(R.Radio->isChecked(), R.Checked) << R.Caption;
    }
    EXPECT_EQ(Form.dAccept->text(), "Accept");
    EXPECT_EQ(Form.dCancel->text(), "Cancel");
    Form.show();
    const QImage Drawn = Form.grab().toImage();
    // grab returns device pixels, so the expected logical size is scaled by the same ratio.
    EXPECT_EQ(Drawn.size(), QSize(344, 305) * Drawn.devicePixelRatio());
}

TEST(PrintOptionDlg, AcceptingUntouchedSavesAndPrintsBottomFirst)
{
    const auto Choice = TPrintOptionController::Ask(nullptr, Hand([](TPrintOptionFrm& F) { Click(F.dAccept); }));
    ASSERT_TRUE(Choice.has_value());
    EXPECT_FALSE(Choice->SaveTif);
    EXPECT_TRUE(Choice->PrintPDF);
    EXPECT_TRUE(Choice->BottomFirst);
}

TEST(PrintOptionDlg, ClickedChoicesReachTheCaller)
{
    const auto Tif = TPrintOptionController::Ask(nullptr, Hand([](TPrintOptionFrm& F) {
        Click(F.rSaveTif);
        Click(F.rRotate0);
        Click(F.dAccept);
    }));
    ASSERT_TRUE(Tif.has_value());
    EXPECT_TRUE(Tif->SaveTif);
    EXPECT_FALSE(Tif->PrintPDF);
    EXPECT_FALSE(Tif->BottomFirst);

    const auto Pdf = TPrintOptionController::Ask(nullptr, Hand([](TPrintOptionFrm& F) {
        Click(F.rSavePDF);
        // Return with nothing else pressed must accept, as the filled result below shows.
        Key(&F, Qt::Key_Return);
    }));
    ASSERT_TRUE(Pdf.has_value());
    EXPECT_FALSE(Pdf->SaveTif);
    EXPECT_FALSE(Pdf->PrintPDF);
    // BottomFirst keeps its default because rotation was not touched; neither TIF nor print is
    // set, which leaves PDF saving only.
    EXPECT_TRUE(Pdf->BottomFirst);
}

TEST(PrintOptionDlg, CancelEscapeAndClosingGiveNoChoice)
{
    const std::function<void(TPrintOptionFrm&)> Ways[] = {
        [](TPrintOptionFrm& F) { Click(F.dCancel); },
        [](TPrintOptionFrm& F) { Key(&F, Qt::Key_Escape); },
        [](TPrintOptionFrm& F) { F.close(); },
    };
    for (const auto& Way : Ways)
        EXPECT_FALSE(TPrintOptionController::Ask(nullptr, Hand([Way](TPrintOptionFrm& F) {
            // Changing a choice first shows that a changed choice is still dropped when the dialog
            // is not accepted.
            Click(F.rSaveTif);
            Way(F);
        })).has_value());
}
