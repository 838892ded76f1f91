// Started with --lang de: the window's own texts from the German catalogs,
// Qt's buttons and file dialog from Qt's German translations, and every
// text fits its control.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <filesystem>

#include "common/TempDir.h"
#include "gui/Dialogs.h"
#include "gui/GuiTestSupport.h"
#include "gui/Startup.h"
#include "support/Paths.h"
#include "support/Translate.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

// German is chosen in initTestCase, which QtTest runs before the other slots. Each window test
// sets up its own settings folder first, so earlier runs leave nothing behind.
class GermanTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowTexts();
    void textsFit();
    void errorBoxAndCancelButton();
    void qtButtonsAreGerman();
    void fileDialogIsGerman();
};

void GermanTest::initTestCase()
{
    // StartLanguage takes the language from the --lang argument. UseToolkitLanguage then loads the
    // toolkit's German translations for Qt's own buttons and dialogs.
    QCOMPARE(QString::fromStdString(gui::StartLanguage({"--lang", "de"})), QStringLiteral("de"));
    gui::UseToolkitLanguage("de");
}

void GermanTest::windowTexts()
{
    // TSettingsHome points XDG_CONFIG_HOME at a fresh temporary folder for as long as it lives.
    // TFakeDialogs records the boxes and the file dialog instead of showing them.
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    struct Case {
        const char* control;
        QString text;
    };
    const Case kLabels[] = {
        {"Label1", QStringLiteral("Bild-Ordner:")},
        {"Label2", QStringLiteral("Dateien:")},
        {"Label3", QStringLiteral("EPS-Ordner:")},
    };
    // Controls are found by object name, and Control aborts the test if one is missing.
    for (const Case& c : kLabels) QCOMPARE(Control<QLabel>(&w, c.control)->text(), c.text);
    const Case kButtons[] = {
        {"cbCompress", QStringLiteral("Komprimieren")},
        {"cbColor", QStringLiteral("Farbe")},
        {"cbInvert", QStringLiteral("Graustufen invertieren")},
        {"rgRotate1", QStringLiteral("90°")},
        {"btnStart", QStringLiteral("Start")},
        {"btnQuit", QStringLiteral("Ende")},
    };
    for (const Case& c : kButtons) QCOMPARE(Control<QAbstractButton>(&w, c.control)->text(), c.text);
    QCOMPARE(w.windowTitle(), QStringLiteral("Konvertiere Bilder nach EPS"));
    QCOMPARE(Control<QGroupBox>(&w, "gpbOptions")->title(), QStringLiteral("Optionen"));
    QCOMPARE(Control<QGroupBox>(&w, "rgRotate")->title(), QStringLiteral("Nach rechts drehen"));
    QCOMPARE(Control<QToolButton>(&w, "btnStart")->toolTip(), QStringLiteral("Konvertierung starten"));
    QCOMPARE(Control<QToolButton>(&w, "btnImgDir")->toolTip(), QStringLiteral("Ordner mit Bild-Dateien"));
    QCOMPARE(Control<QToolButton>(&w, "btnEpsDir")->toolTip(), QStringLiteral("Ordner für EPS-Ausgabe"));

    Control<QToolButton>(&w, "btnInfo")->click();
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the given words.
    QVERIFY2(dialogs.infos.at(0).text.rfind("Lorvane (Vers. 2.1.1) - ", 0) == 0, dialogs.infos.at(0).text.c_str());
    Control<QToolButton>(&w, "btnImgFiles")->click();
    QCOMPARE(QString::fromStdString(dialogs.title), QStringLiteral("Bild-Dateien auswählen"));
    // The fake records the filter as it was passed, with sections separated by bars.
    QVERIFY(dialogs.filter.rfind("Alle unterstützten Bildformate|*.jpg;", 0) == 0);
}

void GermanTest::textsFit()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    // Sizes are checked only after the window is shown and exposed, when the layouts have given
    // each control its final size.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (QWidget* c : w.findChildren<QWidget*>()) {
        if (!qobject_cast<QLabel*>(c) && !qobject_cast<QAbstractButton*>(c) && !qobject_cast<QGroupBox*>(c)) continue;
        if (c->objectName() == QStringLiteral("lblStatus")) continue;  // empty, and it never widens the window
        // Each label, button and group box must be at least as wide as its preferred width and as
        // tall as its minimum height, so no German text is cut.
        QVERIFY2(c->width() >= c->sizeHint().width(), qPrintable(c->objectName()));
        QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(c->objectName()));
    }
    // The status line has room for a file name shortened to 44 characters
    // and for the longest final texts.
    auto* status = Control<QLabel>(&w, "lblStatus");
    // The status line is tried with a shortened file name and with the longest final messages.
    // Each one must fit the label's current width.
    for (const std::string& text :
         {"Datei: " + ShortenPath("/home/anna/Bilder/Urlaub/2023/Juli/Strand-am-Meer-017.png", 44),
          std::string("Abgebrochen: 9999 von 9999 Dateien konvertiert"), std::string("Keine passenden Dateien gefunden!")}) {
        status->setText(QString::fromStdString(text));
        QVERIFY2(status->width() >= status->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(status->text()).arg(status->width()).arg(status->sizeHint().width())));
    }
}

void GermanTest::errorBoxAndCancelButton()
{
    TSettingsHome home;
    TempDir images, eps;
    std::string pcx = ReadFileText((fs::path(LORVANE_TEST_DATA) / "pcx" / "netpbm-8bit.pcx").string());
    // Overwriting the first byte makes the PCX reader reject the file, so the batch ends with one
    // conversion error.
    pcx[0] = 11;  // not the PCX identification byte
    WriteFileBytes(images.file("bad.pcx"), pcx);
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    // The gate holds the worker before file 0, so the Start button can be checked while it reads
    // as Cancel.
    TGate gate(0);
    w.SetBeforeConvert(gate.Hook());
    w.show();
    Control<QComboBox>(&w, "edtImgDir")->setEditText(QString::fromStdString(images.path().string()));
    Control<QComboBox>(&w, "edtImgFiles")->setEditText(QStringLiteral("*.pcx"));
    Control<QComboBox>(&w, "edtEpsDir")->setEditText(QString::fromStdString(eps.path().string()));
    auto* start = Control<QToolButton>(&w, "btnStart");
    start->click();
    QCOMPARE(start->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(start->toolTip(), QStringLiteral("Konvertierung abbrechen"));
    // Opening the gate lets the batch go on. QTRY keeps processing events for up to 60 seconds
    // until the batch is done.
    gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(!w.BatchRunning(), 60000);
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(QString::fromStdString(dialogs.errors[0].caption), QStringLiteral("Konvertiere Bilder nach EPS"));
    // The error text joins the heading, the file name shortened to 44 characters and the reader's
    // message, separated by CR LF.
    QCOMPARE(QString::fromStdString(dialogs.errors[0].text),
             QString::fromStdString("Fehler beim Konvertieren:\r\n" + ShortenPath(images.file("bad.pcx"), 44) +
                                    "\r\nUngültiges Identifikationsbyte im PCX-Dateiheader"));
    QCOMPARE(Control<QLabel>(&w, "lblStatus")->text(), QStringLiteral("Keine passenden Dateien gefunden!"));
}

void GermanTest::qtButtonsAreGerman()
{
    QStringList texts;
    QString title;
    WhenBoxShows([&](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        title = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(!gui::ConfirmDialog("", "Weiter?", dmActiveForm));
    // Sorting makes the comparison independent of the order in which the platform lays out the
    // buttons.
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
    QCOMPARE(title, QStringLiteral("Bestätigen"));
}

void GermanTest::fileDialogIsGerman()
{
    TSettingsHome home;
    QString title, cancel;
    QStringList filters;
    // OpenImageFiles blocks inside the dialog's own event loop, so a zero-delay timer starts a 20
    // ms poll from within it. The poll reads the dialog's title, filters and Cancel text, then
    // rejects the dialog.
    QTimer::singleShot(0, [&] {
        // The dialog is modal: it is the active modal widget once it shows.
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll->stop();
            poll->deleteLater();
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (auto* box = dialog->findChild<QDialogButtonBox*>())
                if (QPushButton* b = box->button(QDialogButtonBox::Cancel)) cancel = b->text();
            dialog->reject();
        });
        poll->start();
    });
    QWidget owner;
    gui::TStandardDialogs dialogs(&owner);
    // Rejection returns no files. The translated filter string becomes eight name filters, and the
    // first one lists every supported extension.
    const auto files = dialogs.OpenImageFiles("Bild-Dateien auswählen", Translate("default", kImageFilesFilter), "/");
    QVERIFY(files.empty());
    QCOMPARE(title, QStringLiteral("Bild-Dateien auswählen"));
    QCOMPARE(filters.size(), 8);
    QCOMPARE(filters.at(0), QStringLiteral("Alle unterstützten Bildformate (*.jpg *.bmp *.png *.pcx *.tga *.tif *.gif)"));
    QCOMPARE(filters.at(1), QStringLiteral("JPEG-Bilder (*.jpg)"));
    QCOMPARE(cancel, QStringLiteral("Abbrechen"));
}

// QTEST_MAIN creates the application and runs initTestCase before the test slots.
QTEST_MAIN(GermanTest)
#include "GermanTest.moc"
