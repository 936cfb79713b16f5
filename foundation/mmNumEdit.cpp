/*
 * A line edit for a length kept in millimetres (as a float), shown in one of six units and read
 * back when the entry is committed. Pressing Enter or losing focus commits the entry. A bare unit
 * word switches the display unit; any other text is reduced to its number and unit letters,
 * converted to mm, checked against the min/max range, and reported through the OnValidEntry or
 * OnInvalidEntry callbacks. Copy, cut, paste, drops and deleting a selection go through the edit's
 * own routines, which remove separators and step backspaces through the formatted text. THackEdit
 * adds up/down arrow buttons that step the value, and ReplaceWithHackEdit swaps an existing edit
 * for one, carrying over its settings.
 */
#include "mmNumEdit.h"

#include "NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// RowOf indexes FormatRows by the enum's numeric value, so the rows must follow the enumerators'
// order. Each pattern is handed to plat::FormatFloat after dividing the mm value by MMPerUnit.
struct TFormatRow {
    double MMPerUnit;
    const char* Pattern;
};

const std::array<TFormatRow, 6> FormatRows = { {
    { 1, "0.0 mm" },
    { 25.4, "0.000 in" },
    { 10, "0.00 cm" },
    { 1000, "0.000 M" },
    { 914.4, "0.000 Y" },
    { 304.8, "0.000 F" },
} };

const TFormatRow& RowOf(TNumberFormat Format)
{
    return FormatRows[static_cast<size_t>(Format)];
}

// Unit letters of an entry, tried in this order so that a later match wins: "mm"
// after "m", "cm" after both.
struct TUnitLetters {
    const char* Letters;
    double MMPerUnit;
};

const std::array<TUnitLetters, 8> UnitLetters = { {
    { "m", 1000 },
    { "mm", 1 },
    { "i", 25.4 },
    { "'", 25.4 },
    { "cm", 10 },
    { "f", 304.8 },
    { "\"", 304.8 },
    { "y", 914.4 },
} };

QChar DecimalChar()
{
    return QChar(plat::DecimalSeparator());
}

QChar ThousandChar()
{
    return QChar(plat::ThousandSeparator());
}

QString Formatted(const char* Pattern, double Value)
{
    return QString::fromStdString(plat::FormatFloat(Pattern, Value));
}

// The end of the fraction digits that follow the decimal separator at DecimalPos.
qsizetype FractionEnd(const QString& Text, qsizetype DecimalPos)
{
    // For "12.50 mm" with the separator at 2, the digits run from 3 to 4, so the result is 5.
    qsizetype end = DecimalPos + 1;
    while (end < Text.size() && Text[end].isDigit())
        ++end;
    return end;
}

// True only for a position after the decimal separator and, when an 'E' follows, before it. For
// "1.25E3", positions 2 and 3 are in the fraction; 4 and 5 are not.
bool InFraction(const QString& Text, qsizetype Pos)
{
    const qsizetype decimalPos = Text.indexOf(DecimalChar());
    if (decimalPos < 0 || Pos <= decimalPos)
        return false;
    const qsizetype exponentPos = Text.indexOf(QLatin1Char('E'), decimalPos);
    return exponentPos < 0 || Pos < exponentPos;
}

} // namespace

double MMPerUnit(TNumberFormat Format)
{
    return RowOf(Format).MMPerUnit;
}

QString FormatMMValue(double ValueMM, TNumberFormat Format)
{
    const TFormatRow& row = RowOf(Format);
    return Formatted(row.Pattern, ValueMM / row.MMPerUnit);
}

// Four lines joined by CR; SetValue turns the CRs into line breaks for the tooltip.
QString MMValueHint(double ValueMM)
{
    return Formatted("0.0 mm", ValueMM) + QLatin1Char('\r') + Formatted("0.000 inches", ValueMM / 25.4)
        + QLatin1Char('\r') + Formatted("0.000 feet", ValueMM / 304.8) + QLatin1Char('\r')
        + Formatted("0.000 Yards", ValueMM / 914.4);
}

// Matches only when the entry is nothing but a unit word, ignoring case: "MM" switches the unit,
// but "5 mm" is a number. Here "'" means inches and '"' means feet.
std::optional<TNumberFormat> UnitWordFormat(const QString& Text)
{
    const QString word = Text.toLower();
    if (word == "mm")
        return TNumberFormat::umm;
    if (word == "in" || word == "i" || word == "'")
        return TNumberFormat::uin;
    if (word == "cm")
        return TNumberFormat::ucm;
    if (word == "m")
        return TNumberFormat::um;
    if (word == "y")
        return TNumberFormat::uy;
    if (word == "f" || word == "ft" || word == "\"")
        return TNumberFormat::uf;
    return std::nullopt;
}

// Only the minus sign, digits and the decimal separator are kept. With '.' as the decimal
// separator and ',' as the thousands separator, "1,234.5 mm" becomes "1234.5". A minus in the
// middle, as in "1-2", fails to convert and gives nullopt. Text with no digits counts as 0.
std::optional<float> ParseEntryMM(const QString& Text, TNumberFormat Format)
{
    std::string number;
    for (const QChar c : Text)
        if (c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == DecimalChar())
            number += c.toLatin1();
    if (number.empty())
        number = "0";
    double value = 0;
    if (!plat::TryStrToFloat(number, value))
        return std::nullopt;
    // The current unit applies unless a unit letter is found. The letter search is case-sensitive,
    // unlike UnitWordFormat, so "2 IN" uses the current unit while "2 in" matches "i": 2 × 25.4 =
    // 50.8 mm. For "3cm", both "m" and "cm" match, and "cm" is checked last, so the factor is 10.
    double factor = MMPerUnit(Format);
    for (const TUnitLetters& unit : UnitLetters)
        if (Text.contains(QLatin1String(unit.Letters)))
            factor = unit.MMPerUnit;
    return static_cast<float>(value * factor);
}

// Removes thousands separators, spaces and lowercase 'm' (so "0.0 mm" becomes "0.0"). Nothing left
// becomes "0" and a lone "-" becomes "-0". Used for copying and for counting deletion steps.
QString CleanedText(const QString& Text)
{
    QString cleaned;
    for (const QChar c : Text)
        if (c != ThousandChar() && c != QLatin1Char(' ') && c != QLatin1Char('m'))
            cleaned += c;
    if (cleaned.isEmpty())
        return QStringLiteral("0");
    if (cleaned == QLatin1String("-"))
        return QStringLiteral("-0");
    return cleaned;
}

// Performs one backspace on formatted text at Edit.Caret and leaves the caret at the deleted spot.
// Filler is the number of characters after the caret to select: 1 when a digit was replaced by a
// placeholder 0. A separator or 'E' just before the caret is stepped over, so the character before
// it is deleted instead.
void BackspaceStep(TEditText& Edit, int Decimals)
{
    QString& text = Edit.Text;
    if (Edit.Caret <= 0 || Edit.Caret > text.size())
        return;
    Edit.Filler = 0;
    qsizetype target = Edit.Caret - 1;
    const QChar before = text[target];
    if (before == QLatin1Char('E') || before == ThousandChar() || before == DecimalChar())
        --target;
    if (target < 0)
        return;
    Edit.Caret = static_cast<int>(target);
    // In the fraction, the digit is removed and, when Decimals > 0, a 0 is added at the fraction's
    // end to keep its length. With "12.50" and caret 4: "12.0" becomes "12.00", and the caret
    // moves to 3.
    if (InFraction(text, target)) {
        text.remove(target, 1);
        if (Decimals > 0)
            text.insert(FractionEnd(text, text.indexOf(DecimalChar())), QLatin1Char('0'));
        return;
    }
    // At position 0, in a text that contains a minus, the first character is dropped. An emptied
    // text becomes a selected "0".
    if (target == 0 && text.contains(QLatin1Char('-'))) {
        text.remove(0, 1);
        if (text.isEmpty()) {
            text = QStringLiteral("0");
            Edit.Filler = 1;
        }
        return;
    }
    // A leading digit that stands alone or directly before the decimal separator or 'E' is
    // replaced by a selected 0 rather than removed, so "5.25" becomes "0.25".
    const bool keepsPlace =
        target == 0 && (text.size() == 1 || text[1] == DecimalChar() || text[1] == QLatin1Char('E'));
    if (keepsPlace) {
        text[0] = QLatin1Char('0');
        Edit.Filler = 1;
    } else {
        text.remove(target, 1);
    }
}

// ---- TmmNumEdit ------------------------------------------------------------------

TmmNumEdit::TmmNumEdit(QWidget* Parent)
    : QLineEdit(Parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(100, sizeHint().height());
    // Fires for every text change, typed or set by ShowValue.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(*this);
    });
    SetValue(0);
    ShowValue();
}

void TmmNumEdit::ShowValue()
{
    // setText is skipped when the text is unchanged, so neither textChanged nor OnChange fires for
    // nothing.
    const QString shown = FormatMMValue(FValue, FNumberFormat);
    if (text() != shown)
        setText(shown);
}

void TmmNumEdit::SetValue(double Value)
{
    // The value is stored as a float, and the hint is built from that rounded value.
    FValue = static_cast<float>(Value);
    FHint = MMValueHint(FValue);
    setToolTip(QString(FHint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    ShowValue();
}

void TmmNumEdit::SetMinValue(double Value)
{
    // A minimum above the current maximum is ignored. With both at 0, setting the minimum to 10
    // does nothing until the maximum is raised first.
    if (Value != FMinValue && Value <= FMaxValue)
        FMinValue = Value;
}

void TmmNumEdit::SetMaxValue(double Value)
{
    if (Value != FMaxValue && Value >= FMinValue)
        FMaxValue = Value;
}

void TmmNumEdit::SetNumberFormat(TNumberFormat Format)
{
    FNumberFormat = Format;
    ShowValue();
}

void TmmNumEdit::SetDecimals(int Decimals)
{
    // With a length limit, decimals are capped at limit - 2; a maxLength of 8 allows at most 6.
    Decimals = std::clamp(Decimals, -1, 14);
    // QLineEdit's largest length stands for "no limit".
    const int limit = maxLength();
    if (limit > 0 && limit < 32767)
        Decimals = std::min(Decimals, limit - 2);
    FDecimals = Decimals;
    // The decimals change how the value is shown, never the value: parsing the shown
    // text back would round it.
    ShowValue();
}

void TmmNumEdit::SetTextAlignment(Qt::Alignment Alignment)
{
    setAlignment(Alignment | Qt::AlignVCenter);
}

// Empty text restores the shown value. A unit word only changes the unit, and the value stays as
// it is.
void TmmNumEdit::Commit(bool FromEnter)
{
    const QString entry = text();
    if (entry.isEmpty()) {
        ShowValue();
        return;
    }
    if (const std::optional<TNumberFormat> format = UnitWordFormat(entry)) {
        SetNumberFormat(*format);
        return;
    }
    // A number that does not convert keeps the stored length as it is (it is a
    // length in mm, so no unit factor applies to it).
    const float length = ParseEntryMM(entry, FNumberFormat).value_or(FValue);
    // Bounds of 0 and 0 mean no range check.
    const bool noRange = FMinValue == 0 && FMaxValue == 0;
    if (!noRange && (length < FMinValue || length > FMaxValue)) {
        InvalidEntry();
        return;
    }
    const float previous = FValue;
    SetValue(length);
    // Small changes are silent unless Enter was pressed. A value of 10 changed to 10.05 on leaving
    // the edit is stored, but OnValidEntry is not called.
    if ((std::fabs(length - previous) >= 0.1f || FromEnter) && OnValidEntry)
        OnValidEntry(*this);
}

// The entry is discarded in both branches. With a handler, the old value is shown again and the
// handler is told. Without one, the old value is clamped into the range, the edit beeps and takes
// the focus back.
void TmmNumEdit::InvalidEntry()
{
    if (OnInvalidEntry) {
        ShowValue();
        OnInvalidEntry(*this);
        return;
    }
    SetValue(std::clamp<double>(FValue, FMinValue, FMaxValue));
    QApplication::beep();
    if (isEnabled() && isVisible())
        setFocus();
}

void TmmNumEdit::DeleteSelection()
{
    if (!hasSelectedText())
        return;
    const QString selected = selectedText();
    // When all the text is selected, it is replaced by zero in the current unit, left selected so
    // that typing overwrites it.
    if (selected == text()) {
        setText(FormatMMValue(0, FNumberFormat));
        selectAll();
        return;
    }
    // One backspace per cleaned character, minus one when the selection holds the decimal
    // separator, because BackspaceStep steps over it along with a digit. A selection that is only
    // spaces and 'm' still counts one step, since CleanedText returns "0".
    int steps = static_cast<int>(CleanedText(selected).size());
    if (selected.contains(DecimalChar()))
        --steps;
    // Backspacing starts from the end of the selection.
    TEditText edit { text(), selectionStart() + static_cast<int>(selected.size()) };
    for (int i = 0; i < steps; ++i)
        BackspaceStep(edit, FDecimals);
    setText(edit.Text);
    if (edit.Filler > 0)
        setSelection(edit.Caret, edit.Filler);
    else
        setCursorPosition(edit.Caret);
}

void TmmNumEdit::CopySelection()
{
    // Separators, spaces and 'm' are left out of the copied text.
    if (hasSelectedText())
        QApplication::clipboard()->setText(CleanedText(selectedText()));
}

void TmmNumEdit::CutSelection()
{
    if (isReadOnly() || !hasSelectedText())
        return;
    CopySelection();
    DeleteSelection();
}

void TmmNumEdit::PasteClipboard()
{
    PasteText(QApplication::clipboard()->text());
}

void TmmNumEdit::PasteSelection()
{
    const QClipboard* clipboard = QApplication::clipboard();
    // Only on platforms with a primary selection; elsewhere a middle click pastes nothing.
    if (clipboard->supportsSelection())
        PasteText(clipboard->text(QClipboard::Selection));
}

void TmmNumEdit::PasteText(const QString& Text)
{
    if (isReadOnly())
        return;
    // The selection is removed by the backspace rules first, then the text is inserted one
    // character at a time.
    DeleteSelection();
    for (const QChar c : Text)
        insert(QString(c));
}

void TmmNumEdit::keyPressEvent(QKeyEvent* Event)
{
    // A read-only edit swallows every key, including copy.
    if (isReadOnly()) {
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        Event->accept();
        // The commit comes before OnEnterPress, so that handler sees the committed value.
        Commit(true);
        if (OnEnterPress)
            OnEnterPress(*this);
        return;
    }
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        // Escape shows the stored value again without committing.
        ShowValue();
        return;
    }
    if (Event->matches(QKeySequence::Copy))
        CopySelection();
    else if (Event->matches(QKeySequence::Cut))
        CutSelection();
    else if (Event->matches(QKeySequence::Paste))
        PasteClipboard();
    else
        QLineEdit::keyPressEvent(Event);
}

void TmmNumEdit::focusInEvent(QFocusEvent* Event)
{
    QLineEdit::focusInEvent(Event);
    // A left click that brings the focus is remembered, so mousePressEvent can select the text
    // again after the base edit places the caret.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        FFocusClick = true;
    if (FAutoSelect)
        selectAll();
}

void TmmNumEdit::focusOutEvent(QFocusEvent* Event)
{
    QLineEdit::focusOutEvent(Event);
    // A pop-up menu of the edit itself does not end the entry.
    if (Event->reason() != Qt::PopupFocusReason)
        Commit(false);
}

void TmmNumEdit::mousePressEvent(QMouseEvent* Event)
{
    // The plain edit would move the caret to the pointer and give up the selection the
    // paste is to replace.
    if (Event->button() == Qt::MiddleButton) {
        Event->accept();
        return;
    }
    QLineEdit::mousePressEvent(Event);
    // The base press has just moved the caret and dropped the selection; selecting all again keeps
    // auto-select working for focus clicks.
    if (FFocusClick && Event->button() == Qt::LeftButton) {
        FFocusClick = false;
        if (FAutoSelect)
            selectAll();
    }
}

void TmmNumEdit::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::MiddleButton) {
        QLineEdit::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
    // A middle click pastes the primary selection on release.
    PasteSelection();
}

void TmmNumEdit::contextMenuEvent(QContextMenuEvent* Event)
{
    QMenu* menu = createStandardContextMenu();
    // The menu is non-blocking and frees itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    RouteClipboardActions(*menu);
    menu->popup(Event->globalPos());
}

bool TmmNumEdit::TakesDrop(const QDropEvent& Event) const
{
    return !isReadOnly() && Event.mimeData()->hasText();
}

void TmmNumEdit::dragEnterEvent(QDragEnterEvent* Event)
{
    // The plain edit moves its caret on entering as on moving.
    dragMoveEvent(Event);
}

void TmmNumEdit::dragMoveEvent(QDragMoveEvent* Event)
{
    // The plain edit would move the caret to the pointer and give up the selection the
    // drop is to replace.
    if (TakesDrop(*Event))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TmmNumEdit::dropEvent(QDropEvent* Event)
{
    if (!TakesDrop(*Event)) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    // Entering the edit selects its whole text; a window that is not active, as drops
    // from other programs find it, would give the edit the focus only when activated.
    if (!hasFocus()) {
        setFocus(Qt::MouseFocusReason);
        if (FAutoSelect)
            selectAll();
    }
    // A drop inside the selection keeps it, so the pasted text replaces it. A drop anywhere else
    // moves the caret there, which clears the selection.
    const int at = cursorPositionAt(Event->position().toPoint());
    if (!hasSelectedText() || at < selectionStart() || at > selectionEnd())
        setCursorPosition(at);
    PasteText(Event->mimeData()->text());
}

void TmmNumEdit::RouteClipboardActions(QMenu& Menu)
{
    // The standard items are known by their captions, which carry their shortcuts
    // after a tab.
    const std::array<std::pair<QString, void (TmmNumEdit::*)()>, 3> routes = { {
        { QLineEdit::tr("Cu&t"), &TmmNumEdit::CutSelection },
        { QLineEdit::tr("&Copy"), &TmmNumEdit::CopySelection },
        { QLineEdit::tr("&Paste"), &TmmNumEdit::PasteClipboard },
    } };
    for (QAction* action : Menu.actions()) {
        const QString caption = action->text().section(QLatin1Char('\t'), 0, 0);
        for (const auto& [routeCaption, handler] : routes) {
            if (caption != routeCaption)
                continue;
            // Connections of the action's triggered signal to this edit are removed before the
            // routed handler is connected, so among this edit's slots only the handler runs.
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, handler);
        }
    }
}

// ---- THackEdit -------------------------------------------------------------------

namespace {

// Width of the arrow column on the right; the text margin keeps the text out of it.
constexpr int SpinWidth = 13;

QToolButton* SpinArrow(QWidget* Parent, Qt::ArrowType Arrow)
{
    auto* button = new QToolButton(Parent);
    button->setArrowType(Arrow);
    // Holding a button repeats its clicks. NoFocus keeps the focus in the edit, so clicking an
    // arrow does not cause the focus-out commit.
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

THackEdit::THackEdit(QWidget* Parent)
    : TmmNumEdit(Parent)
    , FSpin(new QWidget(this))
    , FUp(SpinArrow(FSpin, Qt::UpArrow))
    , FDown(SpinArrow(FSpin, Qt::DownArrow))
{
    setTextMargins(0, 0, SpinWidth, 0);
    connect(FUp, &QToolButton::clicked, this, &THackEdit::SpinUp);
    connect(FDown, &QToolButton::clicked, this, &THackEdit::SpinDown);
}

double THackEdit::Step() const
{
    // Metric units step by MetricSpinStep; inches, yards and feet by ImperialStep.
    switch (NumberFormat()) {
    case TNumberFormat::umm:
    case TNumberFormat::ucm:
    case TNumberFormat::um:
        return MetricSpinStep;
    default:
        return ImperialStep;
    }
}

void THackEdit::SpinTo(double Value)
{
    SetValue(Value);
    // The value always changes, and OnChange fires through textChanged; OnValidEntry is called
    // only when FireOnSpin is set.
    if (FireOnSpin && OnValidEntry)
        OnValidEntry(*this);
}

void THackEdit::SpinUp()
{
    double value = THackEdit::Value() + Step();
    // The value is clamped only when there is a real range. With MaxValue not above MinValue,
    // stepping is unbounded.
    if (MaxValue() > MinValue())
        value = std::min(value, MaxValue());
    SpinTo(value);
}

void THackEdit::SpinDown()
{
    double value = THackEdit::Value() - Step();
    if (MaxValue() > MinValue())
        value = std::max(value, MinValue());
    SpinTo(value);
}

void THackEdit::resizeEvent(QResizeEvent* Event)
{
    TmmNumEdit::resizeEvent(Event);
    const int h = height();
    // The up arrow gets the upper half and the down arrow the rest: a height of 21 gives 10 and
    // 11.
    FSpin->setGeometry(width() - SpinWidth, 0, SpinWidth, h);
    FUp->setGeometry(0, 0, SpinWidth, h / 2);
    FDown->setGeometry(0, h / 2, SpinWidth, h - h / 2);
}

// The new edit is created in the old one's parent, takes its name, callbacks, unit, range,
// decimals and value, and ends with left-aligned text. The old edit is deleted and the caller's
// pointer is moved to the new one. The new edit is shown only when the old one was not hidden.
void ReplaceWithHackEdit(TmmNumEdit*& Edit, bool FireOnSpin)
{
    if (Edit == nullptr)
        return;
    auto* hack = new THackEdit(Edit->parentWidget());
    hack->setObjectName(Edit->objectName());
    hack->OnChange = Edit->OnChange;
    hack->OnValidEntry = Edit->OnValidEntry;
    hack->OnInvalidEntry = Edit->OnInvalidEntry;
    hack->SetNumberFormat(Edit->NumberFormat());
    hack->SetTextAlignment(Edit->alignment());
    // The maximum first, so that a positive minimum is accepted.
    hack->SetMaxValue(Edit->MaxValue());
    hack->SetMinValue(Edit->MinValue());
    hack->SetDecimals(Edit->Decimals());
    // The value is set after the unit and range, so it is shown in the copied unit.
    hack->SetValue(Edit->Value());
    hack->SetTextAlignment(Qt::AlignLeft);
    hack->setGeometry(Edit->geometry());
    hack->FireOnSpin = FireOnSpin;
    if (!Edit->isHidden())
        hack->show();
    delete Edit;
    Edit = hack;
}
