#pragma once

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TStaticHotBtn;

// Controls made ready for a form, each with its object name: the translation and the
// windows' visibility maps find a control by that name.

// The range, step and shown decimals of a number edit.
struct TFloatEditRange {
    double Min = 0;
    double Max = 0;
    double Step = 0.1;
    int Decimals = 2;
};

QDoubleSpinBox* FloatEdit(QWidget* Parent, const char* Name, const TFloatEditRange& Range, double Value = 0);
QSpinBox* IntEdit(QWidget* Parent, const char* Name, int Min, int Max, int Value = 0);
QLabel* Label(QWidget* Parent, const char* Name, const char* Text = "");
QCheckBox* CheckBox(QWidget* Parent, const char* Name, const char* Text, bool Checked);
// A push button that Enter does not press: the forms have no default button.
QPushButton* Button(QWidget* Parent, const char* Name, const char* Text);
// The same, running Click when pressed.
QPushButton* Button(QWidget* Parent, const char* Name, const char* Text, std::function<void()> Click);
// A tool button showing Text, with its hint made of the tool text's hints. A click
// submits its command, and the form runs Command for it (the forms act only on which
// button fired).
TStaticHotBtn* ToolButton(QWidget* Parent, const char* Name, const char* Text, std::function<void()> Command);
// A read-only text with unwrapped lines, as logs are shown.
QPlainTextEdit* ReadOnlyMemo(QWidget* Parent, const char* Name);
