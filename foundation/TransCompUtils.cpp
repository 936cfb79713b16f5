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
    const auto* page = qobject_cast<const QWidget*>(component);
    const auto* stack = page ? qobject_cast<const QStackedWidget*>(page->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return {nullptr, -1};
    return {tabs, tabs->indexOf(const_cast<QWidget*>(page))};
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
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList items = normalised.split(u'\n');
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

std::optional<std::string> GetCaption(const QObject* c)
{
    if (qobject_cast<const TStaticHotBtn*>(c))
        return std::nullopt;
    if (const auto [tabs, index] = TabOfPage(c); tabs && index >= 0)
        return tabs->tabText(index).toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(c))
        return button->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(c))
        return label->text().toStdString();
    if (const auto* group = qobject_cast<const QGroupBox*>(c))
        return group->title().toStdString();
    if (const auto* menu = qobject_cast<const QMenu*>(c))
        return menu->title().toStdString();
    if (const auto* action = qobject_cast<const QAction*>(c))
        return action->text().toStdString();
    if (const auto* widget = qobject_cast<const QWidget*>(c); widget && widget->isWindow())
        return widget->windowTitle().toStdString();
    return std::nullopt;
}

void SetCaption(QObject* c, const QString& text)
{
    if (const auto [tabs, index] = TabOfPage(c); tabs && index >= 0)
        tabs->setTabText(index, text);
    else if (auto* button = qobject_cast<QAbstractButton*>(c))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(c))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(c))
        group->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(c))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(c))
        action->setText(text);
    else if (auto* widget = qobject_cast<QWidget*>(c); widget && widget->isWindow())
        widget->setWindowTitle(text);
}

std::optional<std::string> GetHint(const QObject* c)
{
    if (qobject_cast<const TStaticHotBtn*>(c))
        return std::nullopt;
    if (const auto* action = qobject_cast<const QAction*>(c))
        return action->toolTip().toStdString();
    if (const auto* widget = qobject_cast<const QWidget*>(c))
        return widget->toolTip().toStdString();
    return std::nullopt;
}

void SetHint(QObject* c, const QString& text)
{
    if (auto* action = qobject_cast<QAction*>(c))
        action->setToolTip(text);
    else if (auto* widget = qobject_cast<QWidget*>(c))
        widget->setToolTip(text);
}

std::optional<std::string> GetText(const QObject* c)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(c))
        return edit->text().toStdString();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(c))
        return edit->toPlainText().toStdString();
    if (const auto* edit = qobject_cast<const QTextEdit*>(c))
        return edit->toPlainText().toStdString();
    return std::nullopt;
}

void SetText(QObject* c, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(c))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(c))
        edit->setPlainText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(c))
        edit->setPlainText(text);
}

std::optional<std::string> GetItems(const QObject* c)
{
    QStringList items;
    if (const auto* combo = qobject_cast<const QComboBox*>(c)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    } else if (const auto* list = qobject_cast<const QListWidget*>(c)) {
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
    } else if (const auto* bar = qobject_cast<const QTabBar*>(c); bar && !qobject_cast<QTabWidget*>(bar->parent())) {
        for (int i = 0; i < bar->count(); ++i)
            items << bar->tabText(i);
    } else {
        return std::nullopt;
    }
    return ItemsText(items);
}

void SetItems(QObject* c, const std::string& text)
{
    const QStringList items = ItemsOf(text);
    if (auto* combo = qobject_cast<QComboBox*>(c)) {
        // A new text for the same choice is no change of the user's selection.
        const QSignalBlocker quiet(combo);
        const int selected = combo->currentIndex();
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(selected < combo->count() ? selected : -1);
    } else if (auto* list = qobject_cast<QListWidget*>(c)) {
        list->clear();
        list->addItems(items);
    } else if (auto* bar = qobject_cast<QTabBar*>(c)) {
        for (int i = 0; i < bar->count() && i < items.size(); ++i)
            bar->setTabText(i, items[i]);
    }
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
    if (caption.empty())
        return;
    const int captionWidth = QFontMetrics(button.font()).horizontalAdvance(Q(caption));
    const int iconSize = button.ToolIcon().Size();
    const int width = ToolButtonWidthFor(captionWidth, button.width(),
                                         button.Layout() == THotButtonLayout::blGlyphTop, iconSize, button.Spacing());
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
    return prop <= TTextProp::ToolHint;
}

std::vector<TTextProp> TextPropsOf(const QObject* component)
{
    if (qobject_cast<const TStaticHotBtn*>(component))
        return {TTextProp::ToolCaption, TTextProp::ToolName, TTextProp::ToolCmdDesc, TTextProp::ToolFullHint,
                TTextProp::ToolHint};
    std::vector<TTextProp> props;
    for (TTextProp prop : {TTextProp::Caption, TTextProp::Hint, TTextProp::Text, TTextProp::Items})
        if (GetTextProp(component, prop))
            props.push_back(prop);
    return props;
}

std::optional<std::string> GetTextProp(const QObject* component, TTextProp prop)
{
    if (const auto* button = qobject_cast<const TStaticHotBtn*>(component)) {
        const TToolText& tool = button->ToolText();
        switch (prop) {
        case TTextProp::ToolCaption:
            return tool.Caption();
        case TTextProp::ToolName:
            return tool.Name();
        case TTextProp::ToolCmdDesc:
            return tool.FullCmdDesc();
        case TTextProp::ToolFullHint:
            return tool.FullHint();
        case TTextProp::ToolHint:
            return tool.Hint();
        default:
            return std::nullopt;
        }
    }
    switch (prop) {
    case TTextProp::Caption:
        return GetCaption(component);
    case TTextProp::Hint:
        return GetHint(component);
    case TTextProp::Text:
        return GetText(component);
    case TTextProp::Items:
        return GetItems(component);
    default:
        return std::nullopt;
    }
}

void SetTextProp(QObject* component, TTextProp prop, const std::string& text)
{
    if (auto* button = qobject_cast<TStaticHotBtn*>(component)) {
        TToolText& tool = button->ToolText();
        switch (prop) {
        case TTextProp::ToolCaption:
            tool.SetCaption(text);
            break;
        case TTextProp::ToolName:
            tool.SetName(text);
            break;
        case TTextProp::ToolCmdDesc:
            tool.SetFullCmdDesc(text);
            break;
        case TTextProp::ToolFullHint:
            tool.SetFullHint(text);
            break;
        case TTextProp::ToolHint:
            tool.SetHint(text);
            break;
        default:
            break;
        }
        return;
    }
    switch (prop) {
    case TTextProp::Caption:
        SetCaption(component, Q(text));
        break;
    case TTextProp::Hint:
        SetHint(component, Q(text));
        break;
    case TTextProp::Text:
        SetText(component, Q(text));
        break;
    case TTextProp::Items:
        SetItems(component, text);
        break;
    default:
        break;
    }
}

void SetToolButtonHint(QObject* component, const std::string& hint)
{
    if (auto* button = qobject_cast<TStaticHotBtn*>(component))
        button->SetHint(hint);
}

std::vector<std::pair<std::string, std::string>> ComponentLayoutValues(const QObject* component)
{
    std::vector<std::pair<std::string, std::string>> values{{"._CN", component->metaObject()->className()}};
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
    return component ? component->property("Tag").toInt() : 0;
}

std::string ComponentName(const QObject* component)
{
    if (!component)
        return {};
    const QString name = component->objectName();
    if (name.startsWith(QLatin1String("qt_")))
        return {};
    return name.toStdString();
}

std::vector<QObject*> OwnedComponents(const QObject* root)
{
    std::vector<QObject*> owned;
    if (!root)
        return owned;
    for (QObject* child : root->findChildren<QObject*>())
        if (!ComponentName(child).empty())
            owned.push_back(child);
    return owned;
}

void SetComponentVisible(QObject* component, bool visible)
{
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
    if (component->inherits("TmmNumEdit"))
        return true;
    const auto* widget = qobject_cast<const QWidget*>(component);
    return widget && widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::ForbiddenCursor;
}

int ToolButtonWidthFor(int captionWidth, int currentWidth, bool glyphTop, int iconSize, int spacing)
{
    if (captionWidth == 0)
        return currentWidth;
    int width = captionWidth;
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
        if (control.Kind == TToolControlKind::PaintBox)
            continue;
        if (control.Kind == TToolControlKind::Bevel)
            x += 2;
        if (control.Kind == TToolControlKind::Label)
            x += 8;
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
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    std::vector<TToolControl> controls;
    for (QWidget* child : children) {
        if (auto* button = qobject_cast<TStaticHotBtn*>(child))
            ResizeToolButton(*button);
        controls.push_back({KindOf(child), child->x(), child->width()});
    }
    RelayoutToolControls(controls);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->move(controls[i].Left, children[i]->y());
}
