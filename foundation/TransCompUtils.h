#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QWidget;

// How the translation sees the components of a Qt form: by objectName, with the
// text properties of the form designer's components mapped onto Qt's widgets.
//
//   Caption  buttons, labels and check boxes (text), group boxes and menus (title),
//            actions and menu items (text), tab pages (their tab's text), windows (title)
//   Hint     tool tips of widgets and actions
//   Text     line edits and plain or rich text edits (plain text)
//   Items    combo box and list widget items, texts of a plain tab bar: the whole
//            list as one text, each item ended by a line break
//   tool texts  the Caption, Name, FullCmdDesc, FullHint and Hint of a tool button
//
// A component's Tag is its "Tag" property (0 when unset).
enum class TTextProp { ToolCaption, ToolName, ToolCmdDesc, ToolFullHint, ToolHint, Caption, Hint, Text, Items };

// The key suffix of a property in language and export files (".TC", ".VC", ...).
const char* TextPropSuffix(TTextProp prop);
bool IsToolTextProp(TTextProp prop);

// The properties of the component, in file order: the five tool texts for a tool
// button, else those of Caption, Hint, Text and Items it has.
std::vector<TTextProp> TextPropsOf(const QObject* component);
// The property's text; none when the component lacks the property.
std::optional<std::string> GetTextProp(const QObject* component, TTextProp prop);
// Sets the text; a combo box keeps its selected index.
void SetTextProp(QObject* component, TTextProp prop, const std::string& text);

// Sets a tool button's own hint (the "short|long" text its tip shows).
void SetToolButtonHint(QObject* component, const std::string& hint);
// What the source-text export notes of a component's layout next to its caption:
// "._CN" class name, "._W" width, "._H" height and "._FS" font size of a widget.
std::vector<std::pair<std::string, std::string>> ComponentLayoutValues(const QObject* component);

int ComponentTag(const QObject* component);
// The component's name: empty for unnamed objects and Qt's own inner parts.
std::string ComponentName(const QObject* component);
// Every named component below the root, in creation order of each level.
std::vector<QObject*> OwnedComponents(const QObject* root);
// Shows or hides a tab page (through its tab), a menu (through its entry), a widget or an action.
void SetComponentVisible(QObject* component, bool visible);
// Not exported: millimetre number edits and controls showing the "no" cursor.
bool IsExcludedFromExport(const QObject* component);

// Re-lays out a tool panel whose captions may have changed length: see
// RelayoutToolControls for the arithmetic.
void RelayoutToolPanel(QWidget* panel);

// One control of a tool panel as the relayout sees it.
enum class TToolControlKind { Other, ToolButton, Bevel, Label, CheckBox, PaintBox };
struct TToolControl {
    TToolControlKind Kind = TToolControlKind::Other;
    int Left = 0;
    int Width = 0;
};

// The width of a tool button for a caption of captionWidth pixels: the caption (at
// least the icon for an icon-on-top button, else plus icon and spacing when there is an
// icon) plus 16, at most 250. Unchanged for a caption of width 0.
int ToolButtonWidthFor(int captionWidth, int currentWidth, bool glyphTop, int iconSize, int spacing);
// Places the controls, sorted by their left edges, from x = 1 with 3-pixel gaps, 2
// more around a bevel and 8 more around a label and after a check box; paint boxes
// keep their place.
void RelayoutToolControls(std::vector<TToolControl>& controls);
