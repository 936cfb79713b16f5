#pragma once

#include "PrintChoice.h"

#include <QDialog>

#include <functional>
#include <optional>

class QPushButton;
class QRadioButton;

// "Print Options": collects the choice only; TPrintOptionController reads it.
class TPrintOptionFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintOptionFrm(QWidget* Parent = nullptr);

    QRadioButton* rSavePDF = nullptr;
    QRadioButton* rSavePrintPDF = nullptr;
    QRadioButton* rSaveTif = nullptr;
    QRadioButton* rRotate180 = nullptr;
    QRadioButton* rRotate0 = nullptr;
    QPushButton* dAccept = nullptr;
    QPushButton* dCancel = nullptr;
};

class TPrintOptionController {
public:
    // Runs the dialog modally; the default runs exec(), tests run it their own way.
    using TRunDialog = std::function<int(TPrintOptionFrm&)>;

    // The choice when the dialog was closed with "Accept", nothing otherwise.
    static std::optional<TPrintChoice> ChoiceOf(const TPrintOptionFrm& Form, int ModalResult);
    static std::optional<TPrintChoice> Ask(QWidget* Parent, const TRunDialog& Run = {});
};
