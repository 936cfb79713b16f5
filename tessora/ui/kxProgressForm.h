#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress dialog of long work, "Processing..": "Please wait...", a line of
// information, the progress bar and "Cancel". Closing it, "Cancel" and Esc all ask the
// work to stop, which the work reads from Cancelled. It is a window of its own, only
// kept above the window it works for, so that it stays usable while that window is
// disabled.
class TProgressDlg : public QDialog {
public:
    explicit TProgressDlg(QWidget* Over = nullptr);

    // A new run: the bar's range 0 .. Maximum at its start, and no stop asked.
    void Start(int Maximum);
    // The bar at Position; at 0 for a position outside its range.
    void SetProgress(int Position);
    bool Cancelled() const { return FCancelled; }

    // Every way of closing the dialog ends here.
    void reject() override;

    QLabel* Label1 = nullptr;
    QLabel* labelInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* dCancel = nullptr;

private:
    bool FCancelled = false;
};
