/*
 * Builds the form controls: each function allocates a Qt widget with Parent as its Qt parent,
 * which then owns and deletes it, sets the object name and the requested starting state, and
 * returns the widget. The two Button overloads share one setup, the second only adding a click
 * connection, and ToolButton turns a submitted command into a plain call.
 */
#include "FormWidgets.h"

#include "StaticBtn.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

QDoubleSpinBox* FloatEdit(QWidget* Parent, const char* Name, const TFloatEditRange& Range, double Value)
{
    auto* Edit = new QDoubleSpinBox(Parent);
    Edit->setObjectName(Name);
    // The decimals first: changing them rounds the range and the value already set.
    Edit->setDecimals(Range.Decimals);
    Edit->setRange(Range.Min, Range.Max);
    Edit->setSingleStep(Range.Step);
    Edit->setValue(Value);
    return Edit;
}

QSpinBox* IntEdit(QWidget* Parent, const char* Name, int Min, int Max, int Value)
{
    auto* Edit = new QSpinBox(Parent);
    Edit->setObjectName(Name);
    Edit->setRange(Min, Max);
    Edit->setValue(Value);
    return Edit;
}

QLabel* Label(QWidget* Parent, const char* Name, const char* Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(Name);
    return L;
}

QCheckBox* CheckBox(QWidget* Parent, const char* Name, const char* Text, bool Checked)
{
    auto* Box = new QCheckBox(Text, Parent);
    Box->setObjectName(Name);
    Box->setChecked(Checked);
    return Box;
}

QPushButton* Button(QWidget* Parent, const char* Name, const char* Text)
{
    auto* B = new QPushButton(Text, Parent);
    B->setObjectName(Name);
    B->setAutoDefault(false);
    return B;
}

QPushButton* Button(QWidget* Parent, const char* Name, const char* Text, std::function<void()> Click)
{
    QPushButton* B = Button(Parent, Name, Text);
    // B is the connection's context object, so the connection, and Click with it, goes away when
    // the button is destroyed; the lambda takes no arguments, so the checked flag that clicked
    // sends is dropped.
    QObject::connect(B, &QPushButton::clicked, B, std::move(Click));
    return B;
}

TStaticHotBtn* ToolButton(QWidget* Parent, const char* Name, const char* Text, std::function<void()> Command)
{
    auto* B = new TStaticHotBtn(Parent);
    B->setObjectName(Name);
    B->ToolText().SetCaption(Text);
    B->Loaded();
    // Command is moved into the closure, so the button keeps it alive; the submitted command and
    // its context are ignored.
    B->OnSubmitData = [Command = std::move(Command)](const TRef<IUserCmd>&, TCmdContext) { Command(); };
    return B;
}

QPlainTextEdit* ReadOnlyMemo(QWidget* Parent, const char* Name)
{
    auto* Memo = new QPlainTextEdit(Parent);
    Memo->setObjectName(Name);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    return Memo;
}
