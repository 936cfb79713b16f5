/*
 * Builds the fixed-size "Print Options" dialog and turns the way it was closed into a print
 * choice. The dialog has two radio groups, print method and page order. Ask creates the form on
 * the stack and runs it with the given runner or exec(). It then passes the form and the result
 * code to ChoiceOf, which reads the radios only when the result is 1, the code Accept closes with.
 */
#include "PrintOptionDlg.h"

#include "StaticBtn.h"
#include "TransManClass.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QRadioButton* AddRadio(QGroupBox* Group, const char* Name, const char* Caption, bool Checked)
{
    auto* Radio = new QRadioButton(Caption, Group);
    Radio->setObjectName(Name);
    Radio->setChecked(Checked);
    // Group->layout() is the QVBoxLayout that AddGroup installs, so only groups made by AddGroup
    // may be passed here. Radios that share a group are sibling widgets, so checking one unchecks
    // the others.
    Group->layout()->addWidget(Radio);
    return Radio;
}

QGroupBox* AddGroup(QWidget* Form, QVBoxLayout* Layout, const char* Name, const char* Caption)
{
    auto* Group = new TStaticGroupBox(Caption, Form);
    Group->setObjectName(Name);
    // Constructing the layout with Group as its parent makes it the group's layout, which AddRadio
    // then looks up.
    new QVBoxLayout(Group);
    Layout->addWidget(Group);
    return Group;
}

QPushButton* AddButton(QWidget* Form, QHBoxLayout* Row, const char* Name, const char* Caption)
{
    auto* Button = new QPushButton(Caption, Form);
    Button->setObjectName(Name);
    Row->addWidget(Button);
    return Button;
}

} // namespace

TPrintOptionFrm::TPrintOptionFrm(QWidget* Parent)
    : QDialog(Parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName("PrintOptionFrm");
    setWindowTitle("Print Options");
    setFixedSize(344, 305);
    auto* Layout = new QVBoxLayout(this);

    QGroupBox* Method = AddGroup(this, Layout, "GroupBox1", "Print Method");
    rSavePDF = AddRadio(Method, "rSavePDF", "Save as PDF file", false);
    rSavePrintPDF = AddRadio(Method, "rSavePrintPDF", "Save and print PDF", true);
    rSaveTif = AddRadio(Method, "rSaveTif", "Save as high res TIF image", false);

    QGroupBox* Options = AddGroup(this, Layout, "GroupBox2", "Print Options");
    rRotate180 = AddRadio(Options, "rRotate180", "Print Bottom first (for direct Roll loading)", true);
    rRotate0 = AddRadio(Options, "rRotate0", "Print Top first (loose sheet mode)", false);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    dAccept = AddButton(this, Buttons, "dAccept", "Accept");
    dCancel = AddButton(this, Buttons, "dCancel", "Cancel");
    Layout->addLayout(Buttons);
    dAccept->setDefault(true);
    // Accept closes with 1, the code ChoiceOf tests for. Cancel and the window's close button
    // reject with 0, which yields no choice.
    connect(dAccept, &QPushButton::clicked, this, [this] { done(1); });
    connect(dCancel, &QPushButton::clicked, this, &QDialog::reject);

    TransMan().TranslateForm(this);
}

std::optional<TPrintChoice> TPrintOptionController::ChoiceOf(const TPrintOptionFrm& Form, int ModalResult)
{
    if (ModalResult != 1)
        return std::nullopt;
    // rSavePDF is not read: with three exclusive method radios, it is the case where neither
    // rSaveTif nor rSavePrintPDF is checked.
    return TPrintChoice { Form.rSaveTif->isChecked(), Form.rSavePrintPDF->isChecked(), Form.rRotate180->isChecked() };
}

std::optional<TPrintChoice> TPrintOptionController::Ask(QWidget* Parent, const TRunDialog& Run)
{
    TPrintOptionFrm Form(Parent);
    // An empty Run falls back to exec(). A test can pass a runner that sets the radios and returns
    // a result without ever showing the form.
    const int Result = Run ? Run(Form) : Form.exec();
    return ChoiceOf(Form, Result);
}
