/*
 * Checks the helpers that build named child widgets on a form. FloatEdit and IntEdit set up spin
 * boxes from a range. CheckBox, Label and Button create controls later found by object name.
 * ToolButton makes a TStaticHotBtn sized to its caption that runs a callback when clicked, and its
 * size follows caption and layout changes.
 */
#include "FormWidgets.h"
#include "StaticBtn.h"

#include "UserWindowInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

TEST(FormWidgets, NumberEditsKeepTheirDecimalsAndRange)
{
    QWidget Form;
    struct TCase {
        TFloatEditRange Range;
        double Value;
        double Shown;
    };
    const TCase Cases[] = {
        { { -100, 100, 0.1, 3 }, 1.2346, 1.235 },
        { { 0, 100000 }, 0.204, 0.2 },
        { { 0, 200, 5, 1 }, 60, 60 },
        { { 0, 2, 0.01, 2 }, 7, 2 },
        { { 0, 5, 0.5, 2 }, -1, 0 },
    };
    // Values are rounded to the edit's decimals, so 1.2346 shows as 1.235 with 3 of them. They are
    // also clamped into the range: 7 becomes 2 and -1 becomes 0.
    for (const TCase& C : Cases) {
        QDoubleSpinBox* Edit = FloatEdit(&Form, "rxEdit", C.Range, C.Value);
        EXPECT_EQ(Edit->objectName(), "rxEdit");
        EXPECT_EQ(Edit->decimals(), C.Range.Decimals);
        EXPECT_DOUBLE_EQ(Edit->singleStep(), C.Range.Step);
        EXPECT_DOUBLE_EQ(Edit->value(), C.Shown);
    }
    // The edit starts at 1, the first of its two bounds.
    QSpinBox* Count = IntEdit(&Form, "rxSV", 1, 30);
    EXPECT_EQ(Count->value(), 1);
    EXPECT_EQ(Count->maximum(), 30);
}

TEST(FormWidgets, ControlsAreFoundByTheirNames)
{
    QWidget Form;
    CheckBox(&Form, "cLive", "Live", true);
    Label(&Form, "lbstatus", "Idle.");
    int Clicks = 0;
    Button(&Form, "dStart", "Start", [&Clicks] { ++Clicks; });
    ASSERT_TRUE(Form.findChild<QCheckBox*>("cLive"));
    EXPECT_TRUE(Form.findChild<QCheckBox*>("cLive")->isChecked());
    ASSERT_TRUE(Form.findChild<QLabel*>("lbstatus"));
    EXPECT_EQ(Form.findChild<QLabel*>("lbstatus")->text(), "Idle.");
    auto* Start = Form.findChild<QPushButton*>("dStart");
    ASSERT_TRUE(Start);
    // Enter in a dialog must not start a run.
    EXPECT_FALSE(Start->autoDefault());
    Start->click();
    EXPECT_EQ(Clicks, 1);
}

TEST(FormWidgets, AToolButtonFitsItsCaptionAndRunsItsCommandWhenClicked)
{
    QWidget Form;
    auto* Row = new QHBoxLayout(&Form);
    int Commands = 0;
    TStaticHotBtn* Load = ToolButton(&Form, "stOpen", "Load Marq File", [&Commands] { ++Commands; });
    Row->addWidget(Load);
    Row->addStretch();
    // The button must be shown for the layout to size it and for the simulated click to reach it.
    ShowActive(Form);
    EXPECT_EQ(Form.findChild<TStaticHotBtn*>("stOpen"), Load);
    EXPECT_EQ(Load->ToolText().Caption(), "Load Marq File");
    const QFontMetrics Metrics(Load->font());
    // Width is the caption advance plus 16. Height is the larger of 25 and the font height plus
    // 10.
    EXPECT_EQ(Load->width(), Metrics.horizontalAdvance("Load Marq File") + 16);
    EXPECT_EQ(Load->height(), std::max(25, Metrics.height() + 10));

    EXPECT_EQ(UserClickOn(Load), Load);
    EXPECT_EQ(Commands, 1);

    // A translated caption takes the room it needs.
    Load->ToolText().SetCaption("Charger le fichier Marq");
    // The caption change reaches the button through posted events, and the layout resizes it only
    // once activated.
    QApplication::sendPostedEvents();
    Form.layout()->activate();
    EXPECT_EQ(Load->width(), Metrics.horizontalAdvance("Charger le fichier Marq") + 16);
}

TEST(FormWidgets, AToolButtonWithoutCaptionKeepsItsCreatedSize)
{
    TStaticHotBtn Bare;
    EXPECT_EQ(Bare.sizeHint(), QSize(25, 25));
    TMultiStateIcon Icon;
    QImage Picture(32, 32, QImage::Format_ARGB32);
    Picture.fill(Qt::red);
    Icon.SetPic(Picture);
    Bare.SetToolIcon(Icon);
    Bare.SetLayout(THotButtonLayout::blGlyphTop);
    Bare.ToolText().SetCaption("Zoom");
    const QFontMetrics Metrics(Bare.font());
    // With the glyph on top, width is the wider of the caption and the 32-pixel icon, plus 16.
    // Height stacks the icon, the gap, one text line and 10.
    EXPECT_EQ(Bare.sizeHint(),
        QSize(std::max(Metrics.horizontalAdvance("Zoom"), 32) + 16, 32 + Bare.Gap() + Metrics.height() + 10));
}
