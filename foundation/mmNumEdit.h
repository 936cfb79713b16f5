#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QDropEvent;
class QMenu;
class QToolButton;

// A one-line edit whose value is a length in millimetres, shown in one of six
// units ("12.5 mm", "0.492 in"). Typed numbers may carry a unit word; the entry is
// converted to millimetres when the edit is left or Enter is pressed, checked
// against an optional range and reported through events.

enum class TNumberFormat { umm, uin, ucm, um, uy, uf };

// Millimetres per unit of a format.
double MMPerUnit(TNumberFormat Format);
// The value (mm) shown in a format with its pattern and the current separator.
QString FormatMMValue(double ValueMM, TNumberFormat Format);
// The four-line hint of a value: mm, inches, feet and yards, lines ended by CR.
QString MMValueHint(double ValueMM);
// The format a whole entry names when it is only a unit word ("mm", "in", ...).
std::optional<TNumberFormat> UnitWordFormat(const QString& Text);
// The length (mm, single precision) an entry means in an edit showing Format: the
// number made of its sign, digits and decimal separator times the factor of the
// last unit letters found in it. An entry whose number does not convert gives
// nothing.
std::optional<float> ParseEntryMM(const QString& Text, TNumberFormat Format);
// The text the clipboard receives for a selection: no thousands separators,
// blanks or "m"; "0" for nothing and "-0" for a lone "-".
QString CleanedText(const QString& Text);

// The editing state the deletion rules work on. Filler counts the characters at the
// caret that stand in for deleted ones (the "0" left of a lone integer digit).
struct TEditText {
    QString Text;
    int Caret = 0;
    int Filler = 0;
};

// One backspace at the caret, keeping the number's shape: separators are skipped,
// fraction digits are replaced by a trailing zero when Decimals > 0, and a lone
// integer digit becomes "0", the filler.
void BackspaceStep(TEditText& Edit, int Decimals);

class TmmNumEdit : public QLineEdit {
    Q_OBJECT
public:
    using TNotify = std::function<void(TmmNumEdit& Sender)>;

    explicit TmmNumEdit(QWidget* Parent = nullptr);

    double Value() const { return FValue; }
    void SetValue(double Value);
    double MinValue() const { return FMinValue; }
    void SetMinValue(double Value);
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double Value);
    TNumberFormat NumberFormat() const { return FNumberFormat; }
    void SetNumberFormat(TNumberFormat Format);
    int Decimals() const { return FDecimals; }
    void SetDecimals(int Decimals);
    void SetTextAlignment(Qt::Alignment Alignment);
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool AutoSelect) { FAutoSelect = AutoSelect; }
    // The hint with its lines ended by CR, as set with the value.
    const QString& Hint() const { return FHint; }
    bool FocusClick() const { return FFocusClick; }
    static QString Version() { return QStringLiteral("2.50.00.00"); }

    // Converts the entry to millimetres and stores it, or treats it as invalid.
    void Commit(bool FromEnter);
    // Deletes the selection as cut and paste do before their own work. What stands in
    // for the deleted characters (the formatted zero of a whole text, a "0" kept in
    // place of an integer) is left selected, so that pasted characters replace it.
    void DeleteSelection();
    void CopySelection();
    void CutSelection();
    void PasteClipboard();
    // The X11 selection, pasted with the middle button; nothing where the platform
    // has no selection.
    void PasteSelection();

    TNotify OnChange;
    TNotify OnValidEntry;
    TNotify OnInvalidEntry;
    TNotify OnEnterPress;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    // The middle button pastes the X11 selection as Ctrl+V pastes the clipboard: over
    // the edit's own selection, where it leaves the caret, by the paste rules.
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // The standard menu, with its Cut, Copy and Paste going through the edit's own
    // clipboard rules.
    void contextMenuEvent(QContextMenuEvent* Event) override;
    // Dropped text is pasted by the paste rules: a drop on the selection takes its
    // place, one elsewhere goes in where it lands. A drop enters the edit as a click
    // does, so the dropped number replaces the selected text and leaving the edit
    // commits it.
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void ShowValue();

private:
    void InvalidEntry();
    // Deletes the selection, then feeds the characters one by one as if typed.
    void PasteText(const QString& Text);
    void RouteClipboardActions(QMenu& Menu);
    // Text, on an edit that may be written.
    bool TakesDrop(const QDropEvent& Event) const;

    float FValue = 0;
    double FMinValue = 0;
    double FMaxValue = 0;
    TNumberFormat FNumberFormat = TNumberFormat::umm;
    int FDecimals = -1;
    bool FAutoSelect = true;
    bool FFocusClick = false;
    QString FHint;
};

// The same edit with an up/down button that steps the value by 5 mm in metric
// units and by 6.35 mm (a quarter inch) in imperial ones.
class THackEdit : public TmmNumEdit {
    Q_OBJECT
public:
    explicit THackEdit(QWidget* Parent = nullptr);

    bool FireOnSpin = false;
    static constexpr double MetricStep = 5;
    // The step in metric units; imperial ones always step by ImperialStep.
    double MetricSpinStep = MetricStep;
    static constexpr double ImperialStep = 6.35;

    void SpinUp();
    void SpinDown();
    QToolButton* UpButton() const { return FUp; }
    QToolButton* DownButton() const { return FDown; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    double Step() const;
    void SpinTo(double Value);

    QWidget* FSpin = nullptr;
    QToolButton* FUp = nullptr;
    QToolButton* FDown = nullptr;
};

// Swaps an edit on a form for a THackEdit that takes over its handlers, unit,
// range, decimals, value, parent, name and bounds; the old edit is deleted and
// Edit points to the new one. A null edit is left alone.
void ReplaceWithHackEdit(TmmNumEdit*& Edit, bool FireOnSpin);
