/*
 * Builds the progress dialog in code, a vertical column of two labels, the bar and a right-aligned
 * Cancel, then translates it. A run calls Start to set the range and clear the stop flag, moves
 * the bar with SetProgress, and polls Cancelled, which reject sets.
 */
#include "kxProgressForm.h"

#include "TransManClass.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

TProgressDlg::TProgressDlg(QWidget* Over)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("ProgressDlg");
    setWindowTitle("Processing..");
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel("Please wait...", this);
    Label1->setObjectName("Label1");
    labelInfo = new QLabel(this);
    labelInfo->setObjectName("labelInfo");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    dCancel = new QPushButton("Cancel", this);
    dCancel->setObjectName("dCancel");
    layout->addWidget(Label1);
    layout->addWidget(labelInfo);
    layout->addWidget(ProgressBar1);
    layout->addWidget(dCancel, 0, Qt::AlignRight);
    connect(dCancel, &QPushButton::clicked, this, &TProgressDlg::reject);
    setMinimumWidth(320);
    // Not a child of Over: a disabled window disables its children, and the dialog must
    // stay usable while the work keeps Over disabled.
    if (Over) {
        // winId() creates the native window now, so windowHandle() is not null when the transient
        // parent is set.
        winId();
        if (QWindow* window = windowHandle())
            window->setTransientParent(Over->window()->windowHandle());
    }
    // Runs last, once every child exists and carries its object name.
    TransMan().TranslateForm(this);
}

void TProgressDlg::Start(int Maximum)
{
    ProgressBar1->setRange(0, Maximum);
    ProgressBar1->setValue(0);
    FCancelled = false;
}

void TProgressDlg::SetProgress(int Position)
{
    // With a range of 0..100, a Position of 150 or -1 shows the bar at 0.
    const bool inRange = Position >= ProgressBar1->minimum() && Position <= ProgressBar1->maximum();
    ProgressBar1->setValue(inRange ? Position : 0);
}

void TProgressDlg::reject()
{
    FCancelled = true;
    QDialog::reject();
}
