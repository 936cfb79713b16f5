/*
 * Reads and writes the translatable texts and layout values of Qt components for a translation
 * step. PropAccessTable pairs each text property with a matcher and a getter/setter for one kind
 * of component. FindPropAccess takes the first matching entry, and GetTextProp, SetTextProp and
 * TextPropsOf all go through it, so the order of the table decides which kind of component wins.
 * Tool buttons expose only their TToolText strings. The tool-panel helpers measure buttons, pack
 * the panel's direct children left to right, and move each child horizontally only.
 */
#include "TransCompUtils.h"

#include "NumberText.h"
#include "StaticBtn.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The tab widget and index of a page, when the widget is a tab page.
std::pair<QTabWidget*, int> TabOfPage(const QObject* component)
{
    // A QTabWidget keeps its pages in an inner QStackedWidget, so a page is recognised by that
    // two-level parent chain.
    const auto* page = qobject_cast<const QWidget*>(component);
    const auto* stack = page ? qobject_cast<const QStackedWidget*>(page->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return { nullptr, -1 };
    // indexOf gives -1 when the widget is not one of the tab widget's pages.
    return { tabs, tabs->indexOf(const_cast<QWidget*>(page)) };
}

std::string ItemsText(const QStringList& items)
{
    std::string text;
    for (const QString& item : items)
        text += item.toStdString() + "\r\n";
    return text;
}

// Splits a list text at CR LF, CR or LF; a final line break ends the last item.
QStringList ItemsOf(const std::string& text)
{
    QString normalised = Q(text);
    // Example: "a\r\nb\rc\n" becomes "a\nb\nc\n", which splits into "a", "b", "c" once the empty
    // tail is removed.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList items = normalised.split(u'\n');
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

// The texts of items 0 to count - 1.
template <typename TextOf> QStringList ItemTexts(int count, TextOf textOf)
{
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << textOf(i);
    return items;
}

QStringList ComboItems(const QComboBox& combo)
{
    return ItemTexts(combo.count(), [&](int i) { return combo.itemText(i); });
}

void SetComboItems(QComboBox& combo, const QStringList& items)
{
    // A new text for the same choice is no change of the user's selection.
    const QSignalBlocker quiet(&combo);
    const int selected = combo.currentIndex();
    combo.clear();
    combo.addItems(items);
    // The old index is kept when it still exists among the new items, otherwise nothing is
    // selected. With the signals blocked, no change is reported either way.
    combo.setCurrentIndex(selected < combo.count() ? selected : -1);
}

QStringList ListItems(const QListWidget& list)
{
    return ItemTexts(list.count(), [&](int i) { return list.item(i)->text(); });
}

void SetListItems(QListWidget& list, const QStringList& items)
{
    list.clear();
    list.addItems(items);
}

QStringList TabBarItems(const QTabBar& bar)
{
    return ItemTexts(bar.count(), [&](int i) { return bar.tabText(i); });
}

void SetTabBarItems(QTabBar& bar, const QStringList& items)
{
    // Only existing tabs are renamed; extra items are ignored and no tabs are added or removed.
    for (int i = 0; i < bar.count() && i < items.size(); ++i)
        bar.setTabText(i, items[i]);
}

// How one text property of one kind of component is found, read and written.
struct TPropAccess {
    TTextProp prop;
    // Decides whether this entry applies to a component; get and set may assume it has returned
    // true.
    bool (*matches)(const QObject*);
    std::string (*get)(const QObject*);
    void (*set)(QObject*, const std::string&);
};

template <typename W> bool Is(const QObject* c)
{
    return qobject_cast<const W*>(c) != nullptr;
}

// A text that widgets of class W read and write through a pair of their members.
template <typename W, QString (W::*Getter)() const, void (W::*Setter)(const QString&)>
constexpr TPropAccess Member(TTextProp prop, bool (*matches)(const QObject*) = Is<W>)
{
    // The casts cannot fail because set and get are only reached after matches accepted the
    // component.
    return { prop, matches, [](const QObject* c) { return (qobject_cast<const W*>(c)->*Getter)().toStdString(); },
        [](QObject* c, const std::string& text) { (qobject_cast<W*>(c)->*Setter)(Q(text)); } };
}

// A list of texts, held as one text with a line break after each item.
template <typename W, QStringList (*Getter)(const W&), void (*Setter)(W&, const QStringList&)>
constexpr TPropAccess List(bool (*matches)(const QObject*) = Is<W>)
{
    return { TTextProp::Items, matches, [](const QObject* c) { return ItemsText(Getter(*qobject_cast<const W*>(c))); },
        [](QObject* c, const std::string& text) { Setter(*qobject_cast<W*>(c), ItemsOf(text)); } };
}

// One of the tool texts of a tool button.
template <const std::string& (TToolText::*Getter)() const, void (TToolText::*Setter)(const std::string&)>
constexpr TPropAccess Tool(TTextProp prop)
{
    // The button's TToolText is changed in place, so SetCaption's notification reaches the button.
    return { prop, Is<TStaticHotBtn>,
        [](const QObject* c) { return (qobject_cast<const TStaticHotBtn*>(c)->ToolText().*Getter)(); },
        [](QObject* c, const std::string& text) { (qobject_cast<TStaticHotBtn*>(c)->ToolText().*Setter)(text); } };
}

bool IsTabPage(const QObject* c)
{
    return TabOfPage(c).second >= 0;
}

bool IsWindow(const QObject* c)
{
    const auto* widget = qobject_cast<const QWidget*>(c);
    return widget && widget->isWindow();
}

bool IsFreeTabBar(const QObject* c)
{
    // A tab widget's own bar is excluded, because its tab texts are the captions of the pages.
    return Is<QTabBar>(c) && !qobject_cast<QTabWidget*>(c->parent());
}

std::string TabPageCaption(const QObject* c)
{
    const auto [tabs, index] = TabOfPage(c);
    return tabs->tabText(index).toStdString();
}

void SetTabPageCaption(QObject* c, const std::string& text)
{
    const auto [tabs, index] = TabOfPage(c);
    tabs->setTabText(index, Q(text));
}

// Every text property the translation knows, by property and then by the first kind
// of component that matches: a tab page is a widget too, and a window's title is its
// caption only when no other kind applies.
const TPropAccess PropAccessTable[] = {
    Tool<&TToolText::Caption, &TToolText::SetCaption>(TTextProp::ToolCaption),
    Tool<&TToolText::Name, &TToolText::SetName>(TTextProp::ToolName),
    Tool<&TToolText::FullCmdDesc, &TToolText::SetFullCmdDesc>(TTextProp::ToolCmdDesc),
    Tool<&TToolText::FullHint, &TToolText::SetFullHint>(TTextProp::ToolFullHint),
    Tool<&TToolText::Hint, &TToolText::SetHint>(TTextProp::ToolHint),
    { TTextProp::Caption, IsTabPage, TabPageCaption, SetTabPageCaption },
    Member<QAbstractButton, &QAbstractButton::text, &QAbstractButton::setText>(TTextProp::Caption),
    Member<QLabel, &QLabel::text, &QLabel::setText>(TTextProp::Caption),
    Member<QGroupBox, &QGroupBox::title, &QGroupBox::setTitle>(TTextProp::Caption),
    Member<QMenu, &QMenu::title, &QMenu::setTitle>(TTextProp::Caption),
    Member<QAction, &QAction::text, &QAction::setText>(TTextProp::Caption),
    Member<QWidget, &QWidget::windowTitle, &QWidget::setWindowTitle>(TTextProp::Caption, IsWindow),
    Member<QAction, &QAction::toolTip, &QAction::setToolTip>(TTextProp::Hint),
    Member<QWidget, &QWidget::toolTip, &QWidget::setToolTip>(TTextProp::Hint),
    Member<QLineEdit, &QLineEdit::text, &QLineEdit::setText>(TTextProp::Text),
    Member<QPlainTextEdit, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText>(TTextProp::Text),
    Member<QTextEdit, &QTextEdit::toPlainText, &QTextEdit::setPlainText>(TTextProp::Text),
    List<QComboBox, ComboItems, SetComboItems>(),
    List<QListWidget, ListItems, SetListItems>(),
    List<QTabBar, TabBarItems, SetTabBarItems>(IsFreeTabBar),
};

// The access of the property for the component; null when it has none. A tool button
// has its tool texts and nothing else.
const TPropAccess* FindPropAccess(const QObject* component, TTextProp prop)
{
    // A tool button gets no non-tool property, and any other component gets no tool property,
    // whatever the table holds.
    if (!component || Is<TStaticHotBtn>(component) != IsToolTextProp(prop))
        return nullptr;
    for (const TPropAccess& access : PropAccessTable)
        if (access.prop == prop && access.matches(component))
            return &access;
    return nullptr;
}

TToolControlKind KindOf(const QWidget* widget)
{
    if (qobject_cast<const TStaticHotBtn*>(widget))
        return TToolControlKind::ToolButton;
    if (qobject_cast<const QLabel*>(widget))
        return TToolControlKind::Label;
    if (qobject_cast<const QCheckBox*>(widget))
        return TToolControlKind::CheckBox;
    // A plain frame is a bevel line; a plain widget is a surface its owner paints on.
    if (widget->metaObject() == &QFrame::staticMetaObject)
        return TToolControlKind::Bevel;
    if (widget->metaObject() == &QWidget::staticMetaObject)
        return TToolControlKind::PaintBox;
    return TToolControlKind::Other;
}

void ResizeToolButton(TStaticHotBtn& button)
{
    const std::string& caption = button.ToolText().Caption();
    // With no caption the button keeps its width.
    if (caption.empty())
        return;
    const int captionWidth = QFontMetrics(button.font()).horizontalAdvance(Q(caption));
    const int iconSize = button.ToolIcon().Size();
    const int width = ToolButtonWidthFor(
        captionWidth, button.width(), button.Layout() == THotButtonLayout::blGlyphTop, iconSize, button.Spacing());
    button.resize(width, button.height());
}

} // namespace

const char* TextPropSuffix(TTextProp prop)
{
    switch (prop) {
    case TTextProp::ToolCaption:
        return ".TC";
    case TTextProp::ToolName:
        return ".TN";
    case TTextProp::ToolCmdDesc:
        return ".TD";
    case TTextProp::ToolFullHint:
        return ".TF";
    case TTextProp::ToolHint:
        return ".TH";
    case TTextProp::Caption:
        return ".VC";
    case TTextProp::Hint:
        return ".VH";
    case TTextProp::Text:
        return ".VT";
    case TTextProp::Items:
        return ".VI";
    }
    return "";
}

bool IsToolTextProp(TTextProp prop)
{
    // Counts every value up to ToolHint as a tool text, so the comparison depends on the order of
    // the enum.
    return prop <= TTextProp::ToolHint;
}

std::vector<TTextProp> TextPropsOf(const QObject* component)
{
    std::vector<TTextProp> props;
    for (TTextProp prop :
        { TTextProp::ToolCaption, TTextProp::ToolName, TTextProp::ToolCmdDesc, TTextProp::ToolFullHint,
            TTextProp::ToolHint, TTextProp::Caption, TTextProp::Hint, TTextProp::Text, TTextProp::Items })
        if (FindPropAccess(component, prop))
            props.push_back(prop);
    return props;
}

std::optional<std::string> GetTextProp(const QObject* component, TTextProp prop)
{
    if (const TPropAccess* access = FindPropAccess(component, prop))
        return access->get(component);
    return std::nullopt;
}

void SetTextProp(QObject* component, TTextProp prop, const std::string& text)
{
    if (const TPropAccess* access = FindPropAccess(component, prop))
        access->set(component, text);
}

void SetToolButtonHint(QObject* component, const std::string& hint)
{
    if (auto* button = qobject_cast<TStaticHotBtn*>(component))
        button->SetHint(hint);
}

std::vector<std::pair<std::string, std::string>> ComponentLayoutValues(const QObject* component)
{
    // The class name is given for every object; size and font point size only for widgets.
    std::vector<std::pair<std::string, std::string>> values { { "._CN", component->metaObject()->className() } };
    const auto* widget = qobject_cast<const QWidget*>(component);
    if (!widget)
        return values;
    values.emplace_back("._W", plat::IntToStr(widget->width()));
    values.emplace_back("._H", plat::IntToStr(widget->height()));
    values.emplace_back("._FS", plat::IntToStr(widget->font().pointSize()));
    return values;
}

int ComponentTag(const QObject* component)
{
    // A component without a "Tag" property gives 0, as an invalid QVariant converts to 0.
    return component ? component->property("Tag").toInt() : 0;
}

std::string ComponentName(const QObject* component)
{
    if (!component)
        return {};
    const QString name = component->objectName();
    // Names starting with "qt_" are those Qt gives its own internal children; they count as
    // unnamed.
    if (name.startsWith(QLatin1String("qt_")))
        return {};
    return name.toStdString();
}

std::vector<QObject*> OwnedComponents(const QObject* root)
{
    std::vector<QObject*> owned;
    if (!root)
        return owned;
    // The search is recursive, so named components inside unnamed containers are included.
    for (QObject* child : root->findChildren<QObject*>())
        if (!ComponentName(child).empty())
            owned.push_back(child);
    return owned;
}

void SetComponentVisible(QObject* component, bool visible)
{
    // Tested first because a tab page is also a widget; hiding its tab hides the page.
    if (const auto [tabs, index] = TabOfPage(component); tabs && index >= 0)
        tabs->setTabVisible(index, visible);
    else if (auto* menu = qobject_cast<QMenu*>(component))
        menu->menuAction()->setVisible(visible); // the menu's entry, not its pop-up
    else if (auto* action = qobject_cast<QAction*>(component))
        action->setVisible(visible);
    else if (auto* widget = qobject_cast<QWidget*>(component))
        widget->setVisible(visible);
}

bool IsExcludedFromExport(const QObject* component)
{
    // Matched by class name, so any class that declares itself a TmmNumEdit is excluded.
    if (component->inherits("TmmNumEdit"))
        return true;
    const auto* widget = qobject_cast<const QWidget*>(component);
    // Only a cursor set explicitly on the widget counts; an inherited forbidden cursor does not.
    return widget && widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::ForbiddenCursor;
}

int ToolButtonWidthFor(int captionWidth, int currentWidth, bool glyphTop, int iconSize, int spacing)
{
    // A zero caption width keeps the current width.
    if (captionWidth == 0)
        return currentWidth;
    int width = captionWidth;
    // Example: caption 60, icon 16, spacing 4, glyph beside the caption gives 60 + 16 + 4 + 16 =
    // 96. Glyph on top with caption 20 and icon 32 gives 32 + 16 = 48. The result never exceeds
    // 250.
    if (glyphTop)
        width = std::max(width, iconSize);
    else if (iconSize > 0)
        width += iconSize + spacing;
    return std::min(width + 16, 250);
}

void RelayoutToolControls(std::vector<TToolControl>& controls)
{
    int x = 1;
    for (TToolControl& control : controls) {
        // Paint boxes keep their Left and take no room in the row.
        if (control.Kind == TToolControlKind::PaintBox)
            continue;
        if (control.Kind == TToolControlKind::Bevel)
            x += 2;
        if (control.Kind == TToolControlKind::Label)
            x += 8;
        // Example: a button of width 23 gets Left 1 and x becomes 27. A bevel of width 2 after it
        // gets Left 29 and x becomes 36. Bevels take 2 on each side, labels 8 on each side, check
        // boxes 8 after.
        control.Left = x;
        x += control.Width + 3;
        if (control.Kind == TToolControlKind::Bevel)
            x += 2;
        if (control.Kind == TToolControlKind::Label || control.Kind == TToolControlKind::CheckBox)
            x += 8;
    }
}

void RelayoutToolPanel(QWidget* panel)
{
    if (!panel)
        return;
    std::vector<QWidget*> children;
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            children.push_back(child);
    // A stable sort keeps children at the same x in their original order.
    std::stable_sort(
        children.begin(), children.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    std::vector<TToolControl> controls;
    for (QWidget* child : children) {
        if (auto* button = qobject_cast<TStaticHotBtn*>(child))
            ResizeToolButton(*button);
        controls.push_back({ KindOf(child), child->x(), child->width() });
    }
    RelayoutToolControls(controls);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->move(controls[i].Left, children[i]->y());
}
