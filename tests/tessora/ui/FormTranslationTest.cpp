/*
 * Writes a language file into a temporary folder, switches the translation manager on for the
 * test's life, and checks that forms built afterwards take their texts from their own sections.
 * The helper's constructor loads the file before turning Translate on, and its destructor turns
 * Translate off before loading another path. Keys that a section does not name leave the form's
 * own text in place.
 */
#include "LabelSplashDlg.h"
#include "QVContourDlg.h"
#include "TransManClass.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program's translation switched on with a language file for the test's life.
struct TLanguageFile {
    QTemporaryDir Folder;

    explicit TLanguageFile(const QByteArray& Text)
    {
        const QString path = Folder.filePath("Tessora.zqLng");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
        file.close();
        // Loading comes first, so no form is translated while Translate is on and no language is
        // loaded.
        TransMan().LoadLanguageFile(path.toStdString(), false);
        TransMan().Translate = true;
    }
    ~TLanguageFile()
    {
        TransMan().Translate = false;
        // This path in the folder is never written.
        TransMan().LoadLanguageFile(Folder.filePath("none.zqLng").toStdString(), false);
    }
};

} // namespace

// Each form is translated from its own section of the language file when it is made.
TEST(FormTranslation, TheImportDialogAndTheSplashTakeTheirOwnSections)
{
    // The literal is split right after each escape because a following "b" is a hex digit and
    // would otherwise be read as part of the \x escape. The escaped \n inside tabView.VI separates
    // the tab texts, so tab 1 gets the second entry.
    const TLanguageFile language("[TQVContourFrm]\r\n"
                                 "bAccept.VC=\xC3\x9C"
                                 "bernehmen\r\n"
                                 "gFillType.VC=F\xC3\xBCllart\r\n"
                                 "rStroke.VC=Linien\r\n"
                                 "cHighQuality.VC=Hohe Aufl\xC3\xB6sung\r\n"
                                 "tabView.VI=Beides\\nDr\xC3\xBC"
                                 "ber\\nDruck\\nSchnitt\r\n"
                                 "[TLabelSplashFrm]\r\n"
                                 "TLabelSplashFrm.VC=Startbild\r\n");
    TQVContourFrm import;
    EXPECT_EQ(import.bAccept->text(), QString::fromUtf8("Übernehmen"));
    // The section's rStroke key is what sets this radio button's text.
    EXPECT_EQ(import.rFillType[0]->text(), "Linien");
    EXPECT_EQ(import.cHighQuality->text(), QString::fromUtf8("Hohe Auflösung"));
    EXPECT_EQ(import.tabView->tabText(1), QString::fromUtf8("Drüber"));
    // What the section does not name keeps its own text.
    EXPECT_EQ(import.bCancel->text(), "Cancel");

    const TLabelSplashFrm splash;
    EXPECT_EQ(splash.windowTitle(), "Startbild");

    // The group box is looked up by its object name, which is the name the gFillType key uses.
    const auto* fillType = import.findChild<QGroupBox*>("gFillType");
    ASSERT_NE(fillType, nullptr);
    EXPECT_EQ(fillType->title(), QString::fromUtf8("Füllart"));
}
