/*
 * Tests form translation by TTransMan. DemoForm builds a named widget tree like a program window,
 * and TranslatedDemo loads a demo language file and visibility map and translates that tree. Its
 * tests check the translated texts of each kind of control, hidden variant controls, the tool
 * panel's new layout and that translated buttons still submit their commands. Free tests cover
 * debug marking of untranslated texts, combo items replaced in place, and the text properties each
 * widget kind exposes through TextPropsOf, GetTextProp and SetTextProp. They also cover the tool
 * control spacing and width arithmetic and ExportForm writing a form's texts and layout into an
 * ini section.
 */
#include "TransCompUtils.h"
#include "TransManClass.h"

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "StaticBtn.h"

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
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string DemoLanguage = LABELCUT_TEST_DATA "/translation/Demo.zqLng";
const std::string DemoVisibility = LABELCUT_TEST_DATA "/translation/Demo.tabmap";

// Widgets are found in the language file by object name, as in TitleLbl.VC, so every test widget
// to be translated is created through here with its name.
template <typename T> T* Named(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

// All tool buttons sit at y 2; x is their place before relayout, and toolID is what their
// submitted command reports.
TStaticHotBtn* ToolButton(QWidget* parent, const char* name, const char* caption, int x, int toolID)
{
    auto* button = Named<TStaticHotBtn>(parent, name);
    button->ToolText().SetCaption(caption);
    button->ToolID = toolID;
    button->move(x, 2);
    return button;
}

// A small window as the programs build theirs: a tool panel, a few controls, a tab
// page and an action, all named as in the language file.
struct DemoForm {
    // Declared first so it exists before the members below that use it as parent, and destroyed
    // last, taking its Qt-owned children with it.
    QWidget form;
    QWidget* panel = Named<QWidget>(&form, "ToolPnl");
    QLabel* panelLabel = Named<QLabel>(panel, "CaptionLbl");
    TStaticHotBtn* open = ToolButton(panel, "OpenBtn", "Open", 40, 1);
    QFrame* bevel = Named<QFrame>(panel, "Bevel1");
    TStaticHotBtn* zoom = ToolButton(panel, "ZoomBtn", "Zoom", 90, 2);
    QCheckBox* autoCheck = Named<QCheckBox>(panel, "AutoChk");
    TStaticHotBtn* proOnly = ToolButton(&form, "ProOnlyBtn", "Pro", 0, 3);
    TStaticHotBtn* both = ToolButton(&form, "BothBtn", "Both", 30, 4);
    QLabel* title = Named<QLabel>(&form, "TitleLbl");
    QLabel* fixed = Named<QLabel>(&form, "FixedLbl");
    QComboBox* units = Named<QComboBox>(&form, "UnitsBox");
    QLineEdit* name = Named<QLineEdit>(&form, "NameEdt");
    QTabWidget* pages = Named<QTabWidget>(&form, "Pages");
    // Created without a parent; addTab in the constructor reparents it into the tab widget.
    QWidget* pageOne = Named<QWidget>(nullptr, "PageOne");
    QAction* save = new QAction(&form);
    QMenu* proMenu = Named<QMenu>(&form, "ProMenu");
    QMenu* toolsMenu = Named<QMenu>(&form, "ToolsMenu");

    DemoForm()
    {
        form.setObjectName("DemoForm");
        form.setWindowTitle("Demo");
        // A Tag other than -1; FixedLbl's Tag of -1 below keeps it out of translation and export.
        panel->setProperty("Tag", 1234);
        panelLabel->setText("Units:");
        panelLabel->setGeometry(5, 2, 40, 20);
        bevel->setGeometry(80, 2, 2, 20);
        autoCheck->setText("Auto");
        autoCheck->setGeometry(150, 2, 60, 20);
        TMultiStateIcon icon;
        icon.SetPic(SolidPicture(Qt::blue, 16));
        // Only Open gets an icon, so its expected width includes 16 icon pixels and the spacing.
        open->SetToolIcon(icon);
        QFont big = zoom->font();
        big.setPixelSize(40);
        // A 40-pixel font makes Zoom's caption wide enough to hit the 250-pixel button cap.
        zoom->setFont(big);
        title->setText("Title");
        fixed->setText("Never translated");
        fixed->setProperty("Tag", -1);
        units->addItems({ "mm", "inch" });
        // Selecting the second unit lets the tests see the selection survive item translation.
        units->setCurrentIndex(1);
        name->setText("New");
        pages->addTab(pageOne, "First");
        save->setObjectName("SaveAct");
        save->setText("Save");
        save->setToolTip("Saves");
    }
};

struct TranslatedDemo : ::testing::Test {
    TRef<TTransMan> man = MakeRef<TTransMan>();
    DemoForm demo;

    void SetUp() override
    {
        man->LoadLanguageFile(DemoLanguage, false);
        ASSERT_NE(man->LanguageIni(), nullptr);
        man->Translate = true;
        // Variant L's map is loaded before TranslateForm, which applies it along with the texts.
        man->LoadVisibilityMap("L", DemoVisibility);
        man->TranslateForm(&demo.form);
    }
};

TEST_F(TranslatedDemo, TextsOfEveryKindOfComponentAreTranslated)
{
    EXPECT_EQ(demo.form.windowTitle(), "Démo");
    EXPECT_EQ(demo.open->ToolText().Caption(), "Öffnen");
    // A hint holds a short and a long part split at |; the tooltip shows only the short part.
    EXPECT_EQ(demo.open->Hint(), "Datei öffnen|Öffnet eine Datei.");
    EXPECT_EQ(demo.open->toolTip(), "Datei öffnen");
    // The file's escapes become a real tab and CR LF in the label.
    EXPECT_EQ(demo.title->text(), "Titel\tzwei\r\nZeilen");
    ASSERT_EQ(demo.units->count(), 2);
    EXPECT_EQ(demo.units->itemText(0), "Millimeter");
    EXPECT_EQ(demo.units->itemText(1), "Zoll");
    EXPECT_EQ(demo.units->currentIndex(), 1);
    EXPECT_EQ(demo.autoCheck->text(), "Automatisch");
    EXPECT_EQ(demo.name->text(), "Neu");
    EXPECT_EQ(demo.pages->tabText(0), "Erste Seite");
    EXPECT_EQ(demo.save->text(), "Speichern");
    EXPECT_EQ(demo.save->toolTip(), "Speichert");
    EXPECT_EQ(demo.fixed->text(), "Never translated"); // Tag -1
    EXPECT_EQ(demo.both->ToolText().Caption(), "Both"); // no translation: kept
    EXPECT_EQ(TranslateMsg("(__Demo message__)"), "Demo-Nachricht");
}

TEST_F(TranslatedDemo, VisibilityMapHidesOtherVariantsControls)
{
    // The map hides ProOnly for variant L and keeps Both shown.
    EXPECT_TRUE(demo.proOnly->isHidden());
    EXPECT_FALSE(demo.both->isHidden());
    EXPECT_FALSE(demo.open->isHidden()); // no entry: unchanged
    // A menu is shown or hidden through its entry; its pop-up stays closed.
    EXPECT_FALSE(demo.proMenu->menuAction()->isVisible());
    EXPECT_TRUE(demo.toolsMenu->menuAction()->isVisible());
    EXPECT_FALSE(demo.toolsMenu->isVisible());
}

TEST_F(TranslatedDemo, ToolPanelIsLaidOutAgainForTheNewCaptions)
{
    // The width is the caption's advance plus the 16-pixel icon, the spacing and 16 more, the same
    // sum ToolButtonWidthFor gives below.
    const int openWidth = QFontMetrics(demo.open->font()).horizontalAdvance("Öffnen") + 16 + demo.open->Spacing() + 16;
    EXPECT_EQ(demo.open->width(), openWidth);
    EXPECT_EQ(demo.zoom->width(), 250); // a caption wider than 234 pixels

    // The first control starts at 1 + 8; each later one at the previous Left plus its width, 3
    // pixels and an extra that depends on the neighbouring kinds: 8 between label and button, 2
    // next to the bevel, none between button and check box.
    const int labelLeft = 1 + 8;
    EXPECT_EQ(demo.panelLabel->x(), labelLeft);
    const int openLeft = labelLeft + demo.panelLabel->width() + 3 + 8;
    EXPECT_EQ(demo.open->x(), openLeft);
    const int bevelLeft = openLeft + openWidth + 3 + 2;
    EXPECT_EQ(demo.bevel->x(), bevelLeft);
    const int zoomLeft = bevelLeft + demo.bevel->width() + 3 + 2;
    EXPECT_EQ(demo.zoom->x(), zoomLeft);
    EXPECT_EQ(demo.autoCheck->x(), zoomLeft + 250 + 3);
}

TEST_F(TranslatedDemo, TranslatedButtonsSubmitTheirCommands)
{
    std::vector<int32_t> tools;
    for (TStaticHotBtn* button : { demo.open, demo.zoom })
        button->OnSubmitData = [&](const TRef<IUserCmd>& cmd, TCmdContext) { tools.push_back(cmd->GetToolID()); };
    demo.form.show();
    // Clicks at 5,5, inside each button at its new place.
    ClickAt(*demo.open, { 5, 5 }, { 5, 5 });
    ClickAt(*demo.zoom, { 5, 5 }, { 5, 5 });
    EXPECT_EQ(tools, (std::vector<int32_t> { 1, 2 }));
}

TEST(TranslateComponents, DebugMarksUntranslatedTextsOnly)
{
    auto man = MakeRef<TTransMan>();
    man->LoadLanguageFile(DemoLanguage, false);
    QWidget form;
    form.setObjectName("DemoForm");
    auto* missing = Named<QLabel>(&form, "MissingLbl");
    missing->setText("Length");
    auto* dash = Named<QLabel>(&form, "DashLbl");
    dash->setText("-");
    auto* marked = Named<QLabel>(&form, "MarkedLbl");
    marked->setText("<x>");
    auto* title = Named<QLabel>(&form, "TitleLbl");
    title->setText("Title");

    // The third argument turns on debug marking: a text without a translation gets a marker and
    // angle brackets, while "-", texts already in angle brackets and translated texts are not
    // marked.
    man->TranslateComponentTree(&form, "", true);
    EXPECT_EQ(missing->text(), QString::fromUtf8("\xCE\xAD<Length>"));
    EXPECT_EQ(dash->text(), "-");
    EXPECT_EQ(marked->text(), "<x>");
    EXPECT_EQ(title->text(), "Titel\tzwei\r\nZeilen");
}

TEST(TranslateComponents, ComboBoxItemsChangeWithoutASelectionChange)
{
    QComboBox combo;
    combo.addItems({ "mm", "inch" });
    combo.setCurrentIndex(1);
    int changes = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    // Items are separated by CR LF with a trailing CR LF; they are replaced in place, so the
    // selection stays at 1 and currentIndexChanged never fires.
    SetTextProp(&combo, TTextProp::Items, "Millimeter\r\nZoll\r\n");
    EXPECT_EQ(combo.itemText(1), "Zoll");
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(changes, 0);
}

TEST(TranslateComponents, EveryKindOfComponentHasItsTextProperties)
{
    using P = TTextProp;
    // Tool buttons have these five tool properties, in this order, and no plain Caption.
    const std::vector<P> tool = { P::ToolCaption, P::ToolName, P::ToolCmdDesc, P::ToolFullHint, P::ToolHint };
    struct TCase {
        const char* name;
        std::function<QObject*(QWidget&)> make;
        std::vector<P> props;
    };
    // Each case lists the exact properties, in order, that TextPropsOf must return; a QTabWidget's
    // own bar has no Items, unlike a standalone QTabBar, and a plain QObject has none.
    const TCase cases[] = {
        { "push button", [](QWidget& f) { return new QPushButton(&f); }, { P::Caption, P::Hint } },
        { "label", [](QWidget& f) { return new QLabel(&f); }, { P::Caption, P::Hint } },
        { "group box", [](QWidget& f) { return new QGroupBox(&f); }, { P::Caption, P::Hint } },
        { "menu", [](QWidget& f) { return new QMenu(&f); }, { P::Caption, P::Hint } },
        { "action", [](QWidget& f) { return new QAction(&f); }, { P::Caption, P::Hint } },
        { "window", [](QWidget& f) { return new QWidget(&f, Qt::Window); }, { P::Caption, P::Hint } },
        { "tab page",
            [](QWidget& f) {
                auto* page = new QWidget;
                (new QTabWidget(&f))->addTab(page, "One");
                return page;
            },
            { P::Caption, P::Hint } },
        { "plain widget", [](QWidget& f) { return new QWidget(&f); }, { P::Hint } },
        { "line edit", [](QWidget& f) { return new QLineEdit(&f); }, { P::Hint, P::Text } },
        { "plain text edit", [](QWidget& f) { return new QPlainTextEdit(&f); }, { P::Hint, P::Text } },
        { "text edit", [](QWidget& f) { return new QTextEdit(&f); }, { P::Hint, P::Text } },
        { "combo box", [](QWidget& f) { return new QComboBox(&f); }, { P::Hint, P::Items } },
        { "list", [](QWidget& f) { return new QListWidget(&f); }, { P::Hint, P::Items } },
        { "tab bar",
            [](QWidget& f) {
                auto* bar = new QTabBar(&f);
                bar->addTab("a");
                bar->addTab("b");
                return bar;
            },
            { P::Hint, P::Items } },
        { "tab widget's own bar", [](QWidget& f) { return (new QTabWidget(&f))->tabBar(); }, { P::Hint } },
        { "tool button", [](QWidget& f) { return new TStaticHotBtn(&f); }, tool },
        { "plain object", [](QWidget& f) { return new QObject(&f); }, {} },
    };
    for (const TCase& c : cases) {
        QWidget form;
        QObject* component = c.make(form);
        EXPECT_EQ(TextPropsOf(component), c.props) << c.name;
        for (P prop : c.props) {
            // Items take a CR LF list; other properties take the case name plus a non-ASCII UTF-8
            // sequence, so the round trip must keep the encoding.
            const std::string text = prop == P::Items ? "Eins\r\nZwei\r\n" : std::string(c.name) + " \xC3\xA4";
            SetTextProp(component, prop, text);
            EXPECT_EQ(GetTextProp(component, prop), text) << c.name << TextPropSuffix(prop);
        }
        // Caption, ToolCaption and Items read back as empty optionals on kinds that do not list
        // them.
        for (P prop : { P::Caption, P::ToolCaption, P::Items }) {
            const bool has = std::find(c.props.begin(), c.props.end(), prop) != c.props.end();
            EXPECT_EQ(GetTextProp(component, prop).has_value(), has) << c.name << TextPropSuffix(prop);
        }
    }
}

TEST(TranslateComponents, NothingChangesWithoutALanguageFile)
{
    auto man = MakeRef<TTransMan>();
    // Translate is on but no file is loaded, so texts and even the tool button's position stay as
    // built.
    man->Translate = true;
    DemoForm demo;
    man->TranslateForm(&demo.form);
    EXPECT_EQ(demo.form.windowTitle(), "Demo");
    EXPECT_EQ(demo.open->ToolText().Caption(), "Open");
    EXPECT_EQ(demo.open->x(), 40);
}

TEST(RelayoutToolControls, SpacesControlsByKind)
{
    using K = TToolControlKind;
    // Each entry gives the kind, Left and Width.
    std::vector<TToolControl> controls = {
        { K::Label, 50, 30 },
        { K::ToolButton, 0, 40 },
        { K::Bevel, 0, 2 },
        { K::PaintBox, 77, 10 },
        { K::CheckBox, 0, 20 },
        { K::Other, 0, 5 },
    };
    RelayoutToolControls(controls);
    // Traced: the label is at 1 + 8 = 9, the button at 9 + 30 + 3 + 8 = 50 and the bevel at 50 +
    // 40 + 3 + 2 = 95.
    EXPECT_EQ(controls[0].Left, 9);
    EXPECT_EQ(controls[1].Left, 9 + 30 + 3 + 8);
    EXPECT_EQ(controls[2].Left, 50 + 40 + 3 + 2);
    // The paint box keeps 77 and is skipped: the check box is placed from the bevel, at 95 + 2 + 3
    // + 2 = 102, and the last control at 102 + 20 + 3 + 8 = 133.
    EXPECT_EQ(controls[3].Left, 77); // paint boxes keep their place
    EXPECT_EQ(controls[4].Left, 95 + 2 + 3 + 2);
    EXPECT_EQ(controls[5].Left, 102 + 20 + 3 + 8);

    // No text gives the 25 passed in; 66 = 30 + 16 + 4 + 16 with a 16-pixel icon and spacing 4; 46
    // = 30 + 16 without an icon, which drops the spacing too.
    EXPECT_EQ(ToolButtonWidthFor(0, 25, false, 16, 4), 25);
    EXPECT_EQ(ToolButtonWidthFor(30, 25, false, 16, 4), 66);
    EXPECT_EQ(ToolButtonWidthFor(30, 25, false, 0, 4), 46);
    // With the third argument true, the result matches the icon plus 16, 32 + 16 = 48; 235 + 16 =
    // 251 is capped at 250.
    EXPECT_EQ(ToolButtonWidthFor(10, 25, true, 32, 4), 48);
    EXPECT_EQ(ToolButtonWidthFor(235, 25, false, 0, 4), 250);
}

struct ExportFixture : ::testing::Test {
    QTemporaryDir dir;
    TRef<TTransMan> man = MakeRef<TTransMan>();
    DemoForm demo;
    // Built from dir, which is declared earlier and so already exists when this initializer runs.
    std::string file = (dir.path() + "/demo.SrcLng").toStdString();
};

TEST_F(ExportFixture, WritesTheFormsTextsEscapedWithTheirLayout)
{
    {
        plat::TMemIniFile old(file);
        // Pre-existing keys: one in the form's section, which the export replaces, and one in
        // another section, which it keeps.
        old.WriteString("DemoForm", "Gone.VC", "old");
        old.WriteString("Other", "Kept.VC", "kept");
        ASSERT_TRUE(old.UpdateFile());
    }
    demo.title->setText("Two\nlines");
    // The command name is set but, as the TN check shows, not exported.
    demo.open->ToolText().SetName("OpenCmd");
    demo.open->ToolText().SetHint("Open a file");
    // The forbidden cursor keeps BothBtn out of the export.
    demo.both->setCursor(Qt::ForbiddenCursor);
    demo.panelLabel->setText("-");

    man->ExportForm(&demo.form, "", file);

    const plat::TMemIniFile ini(file);
    auto value = [&](const char* key) { return ini.ReadString("DemoForm", key, "<none>"); };
    EXPECT_EQ(value("DemoForm.VC"), "Demo");
    // Line breaks are written as a backslash followed by n.
    EXPECT_EQ(value("TitleLbl.VC"), "Two\\nlines");
    EXPECT_EQ(value("UnitsBox.VI"), "mm\\ninch\\n");
    EXPECT_EQ(value("OpenBtn.TC"), "Open");
    EXPECT_EQ(value("OpenBtn.TH"), "Open a file");
    EXPECT_EQ(value("OpenBtn.TN"), "<none>");
    // Controls with a caption also get their class name, size and font point size under keys
    // starting with _; the action gets a class name but no size.
    EXPECT_EQ(value("OpenBtn._CN"), "TStaticHotBtn");
    EXPECT_EQ(value("OpenBtn._W"), "25");
    EXPECT_EQ(value("OpenBtn._H"), "25");
    EXPECT_EQ(value("OpenBtn._FS"), std::to_string(demo.open->font().pointSize()));
    EXPECT_EQ(value("NameEdt.VT"), "New");
    EXPECT_EQ(value("NameEdt._CN"), "<none>"); // no caption, no layout
    EXPECT_EQ(value("SaveAct.VC"), "Save");
    EXPECT_EQ(value("SaveAct._CN"), "QAction");
    EXPECT_EQ(value("SaveAct._W"), "<none>");
    EXPECT_EQ(value("PageOne.VC"), "First");
    EXPECT_EQ(value("CaptionLbl.VC"), "<none>"); // "-" is not exported
    EXPECT_EQ(value("FixedLbl.VC"), "<none>"); // Tag -1
    EXPECT_EQ(value("BothBtn.TC"), "<none>"); // the "no" cursor
    EXPECT_EQ(value("Gone.VC"), "<none>"); // the section is written afresh
    EXPECT_EQ(ini.ReadString("Other", "Kept.VC", ""), "kept");
}

TEST_F(ExportFixture, AppendKeepsTheSectionAndUnnamedFormsGoToMain)
{
    {
        plat::TMemIniFile old(file);
        old.WriteString("DemoForm", "Kept.VC", "old");
        ASSERT_TRUE(old.UpdateFile());
    }
    // AppendExport keeps the existing keys in the section instead of rewriting it.
    man->AppendExport = true;
    man->ExportForm(&demo.form, "", file);
    QWidget unnamed;
    auto* label = Named<QLabel>(&unnamed, "OnlyLbl");
    label->setText("Only");
    // A form without an object name is written to the main section.
    man->ExportForm(&unnamed, "", file);

    const plat::TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString("DemoForm", "Kept.VC", ""), "old");
    EXPECT_EQ(ini.ReadString("DemoForm", "OpenBtn.TC", ""), "Open");
    EXPECT_EQ(ini.ReadString("main", "OnlyLbl.VC", ""), "Only");
}

TEST_F(ExportFixture, ExportModeWritesToTheExportFileWhenTheFormIsTranslated)
{
    // With ExportMode on, translating the form writes it to ExportFile; no language is loaded, so
    // the original text is written.
    man->ExportFile = file;
    man->ExportMode = true;
    man->TranslateForm(&demo.form);
    EXPECT_EQ(plat::TMemIniFile(file).ReadString("DemoForm", "TitleLbl.VC", ""), "Title");
}

} // namespace
