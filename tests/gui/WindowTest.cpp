// The main window driven by clicks on the offscreen platform: its settings,
// its file dialog rule, and batches run from Start (converted, failed,
// cancelled, quit in the middle). Boxes go to a recording stand-in.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include <filesystem>

#include "common/Ghostscript.h"
#include "common/TempDir.h"
#include "gui/GuiTestSupport.h"
#include "gui/Startup.h"
#include "support/IniFile.h"
#include "support/Paths.h"

using namespace lorvane;
using namespace lorvane::test;
namespace fs = std::filesystem;

namespace {

// LORVANE_TEST_DATA is a path fixed at build time; e2e holds the sample images the batch tests
// copy.
const fs::path kE2e = fs::path(LORVANE_TEST_DATA) / "e2e";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The settings file the window of this test program uses.
fs::path SettingsFile(const TSettingsHome& home)
{
    // The file is named after the running test program. section('/', -1) keeps the last path
    // segment, so a binary .../WindowTest gives WindowTest.ini in a fixed folder under the
    // settings home.
    return home.Path() / "Quillon" / (QCoreApplication::applicationFilePath().section('/', -1).toStdString() + ".ini");
}

// Only the edit text changes; settingsAndHistoriesSurviveARestart shows that typed text adds no
// history entry.
void SetField(QWidget* w, const char* name, const std::string& text) { Control<QComboBox>(w, name)->setEditText(Q(text)); }

std::vector<std::string> Items(QWidget* w, const char* name)
{
    auto* c = Control<QComboBox>(w, name);
    std::vector<std::string> list;
    for (int i = 0; i < c->count(); ++i) list.push_back(c->itemText(i).toStdString());
    return list;
}

bool EndsWith(const std::string& s, const std::string& end)
{
    // The size test comes first so the unsigned subtraction cannot wrap.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartDefaults();
    void colorDisablesInvertAndRestoresIt();
    void rotateTwoSelects180();
    void settingsAndHistoriesSurviveARestart();
    void unwritableSettingsShowTheErrorAndTheWindowStillCloses();
    void chosenFilesSetFolderAndPatterns();
    void folderButtons();
    void infoBox();
    void startConvertsAFolder();
    void damagedFileGivesOneErrorBox();
    void missingEpsFolderIsAskedFor();
    void cancelLeavesOnlyCompleteFiles();
    void quitDuringABatchCancelsWaitsAndWritesSettings();
    void statusLineAndButtonsStayAtTheBottom();
};

void WindowTest::initTestCase()
{
    // As the program starts, in English whatever the machine's language.
    QCOMPARE(Q(gui::StartLanguage({"--lang", "en"})), QStringLiteral("en"));
}

void WindowTest::firstStartDefaults()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    // Every dialog the window opens goes to the dialogs object. It records titles, filters, boxes
    // and folder calls, and answers from its chosen, chosenFolder and answer fields, so no real
    // dialog blocks the test.
    gui::TfrmLorvane w(&dialogs);
    QVERIFY(Control<QCheckBox>(&w, "cbCompress")->isChecked());
    QVERIFY(!Control<QCheckBox>(&w, "cbColor")->isChecked());
    // Invert starts enabled because Color starts off.
    QVERIFY(Control<QCheckBox>(&w, "cbInvert")->isEnabled());
    QVERIFY(!Control<QCheckBox>(&w, "cbInvert")->isChecked());
    QVERIFY(Control<QRadioButton>(&w, "rgRotate0")->isChecked());
    for (const char* field : {"edtImgDir", "edtImgFiles", "edtEpsDir"}) {
        QVERIFY2(Control<QComboBox>(&w, field)->currentText().isEmpty(), field);
        QCOMPARE(Control<QComboBox>(&w, field)->count(), 0);
    }
    QVERIFY(Control<QLabel>(&w, "lblStatus")->text().isEmpty());
    QCOMPARE(w.windowTitle(), QStringLiteral("Convert images to EPS"));
    QCOMPARE(Control<QToolButton>(&w, "btnStart")->text(), QStringLiteral("Start"));
    QCOMPARE(Control<QToolButton>(&w, "btnStart")->toolTip(), QStringLiteral("Start conversion"));
    // Reading settings creates the settings folder, not the file.
    QVERIFY(fs::is_directory(home.Path() / "Quillon"));
    QVERIFY(!fs::exists(SettingsFile(home)));
}

void WindowTest::colorDisablesInvertAndRestoresIt()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    // Mouse clicks need a shown window.
    w.show();
    auto* color = Control<QCheckBox>(&w, "cbColor");
    auto* invert = Control<QCheckBox>(&w, "cbInvert");
    // Invert is ticked first so that Color can be seen to disable it without clearing it.
    QTest::mouseClick(invert, Qt::LeftButton);
    QVERIFY(invert->isChecked());
    QTest::mouseClick(color, Qt::LeftButton);
    QVERIFY(color->isChecked());
    QVERIFY(!invert->isEnabled());
    QTest::mouseClick(invert, Qt::LeftButton);  // disabled: no change
    QVERIFY(invert->isChecked());
    // Unticking Color enables Invert again with its tick intact.
    QTest::mouseClick(color, Qt::LeftButton);
    QVERIFY(invert->isEnabled());
    QVERIFY(invert->isChecked());
}

void WindowTest::rotateTwoSelects180()
{
    TSettingsHome home;
    fs::create_directories(home.Path() / "Quillon");
    // Settings written before the window exists are read in the constructor. Rotate=2 selects
    // rgRotate2, the third button, labelled 180°.
    WriteFileBytes(SettingsFile(home).string(), "[Config]\nRotate=2\nColor=1\nInvert=1\n");
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    QVERIFY(Control<QRadioButton>(&w, "rgRotate2")->isChecked());
    QCOMPARE(Control<QRadioButton>(&w, "rgRotate2")->text(), QStringLiteral("180°"));
    // Color on: Invert keeps its state but is disabled.
    QVERIFY(!Control<QCheckBox>(&w, "cbInvert")->isEnabled());
    QVERIFY(Control<QCheckBox>(&w, "cbInvert")->isChecked());
}

void WindowTest::settingsAndHistoriesSurviveARestart()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    {
        gui::TfrmLorvane w(&dialogs);
        w.show();
        // The window must be active so the Escape key below reaches it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Control<QCheckBox>(&w, "cbCompress")->click();
        Control<QCheckBox>(&w, "cbInvert")->click();
        Control<QRadioButton>(&w, "rgRotate3")->click();
        for (const char* folder : {"/old/", "/pictures/"}) {
            // Each pick sets the image folder and the patterns. The same pattern text both times
            // yields one patterns entry.
            dialogs.chosen = {std::string(folder) + "a.png", std::string(folder) + "b.tga"};
            Control<QToolButton>(&w, "btnImgFiles")->click();
        }
        SetField(&w, "edtEpsDir", "/typed/only");  // typing adds nothing to a history
        QTest::keyClick(&w, Qt::Key_Escape);  // Esc is Quit
        QVERIFY(!w.isVisible());
    }
    // Saving raised no error box.
    QVERIFY(dialogs.errors.empty());
    const TIniFile ini(SettingsFile(home).string());
    QCOMPARE(Q(ini.ReadString("Config", "Compress")), QStringLiteral("0"));
    QCOMPARE(Q(ini.ReadString("Config", "Invert")), QStringLiteral("1"));
    QCOMPARE(Q(ini.ReadString("Config", "Rotate")), QStringLiteral("3"));
    // Histories are newest first: /pictures/ is entry 0, so the older /old/ is History1.
    QCOMPARE(Q(ini.ReadString("Source", "History1")), QStringLiteral("/old/"));

    // A second window reads the same file. Histories come back with the newest as the current
    // text, while the EPS field, which was only typed into, comes back empty.
    gui::TfrmLorvane again(&dialogs);
    QVERIFY(!Control<QCheckBox>(&again, "cbCompress")->isChecked());
    QVERIFY(Control<QCheckBox>(&again, "cbInvert")->isChecked());
    QVERIFY(Control<QRadioButton>(&again, "rgRotate3")->isChecked());
    QCOMPARE(Items(&again, "edtImgDir"), (std::vector<std::string>{"/pictures/", "/old/"}));
    QCOMPARE(Items(&again, "edtImgFiles"), std::vector<std::string>{"a.png;b.tga"});
    QCOMPARE(Control<QComboBox>(&again, "edtImgDir")->currentText(), QStringLiteral("/pictures/"));
    QVERIFY(Control<QComboBox>(&again, "edtEpsDir")->currentText().isEmpty());
}

void WindowTest::unwritableSettingsShowTheErrorAndTheWindowStillCloses()
{
    TSettingsHome home;
    // A folder in the file's place makes writing the settings fail.
    fs::create_directories(SettingsFile(home));  // a folder in the file's place
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    w.show();
    // close still returns true. The failure gives exactly one error box, whose text starts with
    // "Cannot create file" and names the path.
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QVERIFY2(dialogs.errors[0].text.find(SettingsFile(home).string()) != std::string::npos, dialogs.errors[0].text.c_str());
    QVERIFY(dialogs.errors[0].text.rfind("Cannot create file", 0) == 0);
}

void WindowTest::chosenFilesSetFolderAndPatterns()
{
    TSettingsHome home;
    TempDir other;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    SetField(&w, "edtImgDir", other.path().string());
    // These are full paths in the image folder, returned as the file dialog's choice.
    dialogs.chosen = {other.file("a.png"), other.file("b.tga")};
    Control<QToolButton>(&w, "btnImgFiles")->click();
    QCOMPARE(Q(dialogs.title), QStringLiteral("Select image files"));
    // The filter uses a description|patterns form, and its first entry lists all supported
    // extensions.
    QVERIFY(dialogs.filter.rfind("All supported image formats|*.jpg;", 0) == 0);
    QCOMPARE(Q(dialogs.folder), Q(other.path().string()));  // starts in the image folder
    // The folder gains its trailing separator, so it differs and changes.
    QCOMPARE(Control<QComboBox>(&w, "edtImgDir")->currentText(), Q(other.path().string() + "/"));
    QCOMPARE(Control<QComboBox>(&w, "edtImgFiles")->currentText(), QStringLiteral("a.png;b.tga"));
    // The folder enters its history only because its text changed.
    QCOMPARE(Items(&w, "edtImgDir"), std::vector<std::string>{other.path().string() + "/"});

    // Cancelled: nothing changes.
    dialogs.chosen.clear();
    Control<QToolButton>(&w, "btnImgFiles")->click();
    // An empty chosen list acts as Cancel.
    QCOMPARE(Control<QComboBox>(&w, "edtImgFiles")->currentText(), QStringLiteral("a.png;b.tga"));
    // Same folder again: its history is left as it is.
    dialogs.chosen = {other.file("c.gif")};
    Control<QToolButton>(&w, "btnImgFiles")->click();
    QCOMPARE(Items(&w, "edtImgDir").size(), size_t{1});
    // c.gif is a new patterns entry, put in front. The folder text is the same, so the folder
    // history stays at one entry.
    QCOMPARE(Items(&w, "edtImgFiles"), (std::vector<std::string>{"c.gif", "a.png;b.tga"}));
}

void WindowTest::folderButtons()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);

    // Both fields empty: the EPS button opens on the documents folder; cancel changes nothing.
    Control<QToolButton>(&w, "btnEpsDir")->click();
    QCOMPARE(dialogs.folderCalls.size(), size_t{1});
    QCOMPARE(Q(dialogs.folderCalls[0].title), QStringLiteral("Folder to EPS output"));
    // With both fields empty, the dialog opens on a folder ending in '/', with no home folder.
    QVERIFY(!dialogs.folderCalls[0].dir.empty() && dialogs.folderCalls[0].dir.back() == '/');
    QVERIFY(dialogs.folderCalls[0].homeDir.empty());
    QVERIFY(Control<QComboBox>(&w, "edtEpsDir")->currentText().isEmpty());

    // An image folder fills the empty EPS folder and the patterns.
    dialogs.chosenFolder = "/data/img/";
    Control<QToolButton>(&w, "btnImgDir")->click();
    const auto& img = dialogs.folderCalls.back();
    QCOMPARE(Q(img.title), QStringLiteral("Folder to image files"));
    // The image-folder dialog is asked for hidden folders and the file view, no zip files as
    // folders, and no home.
    QVERIFY(img.hidden && img.fileView && !img.zipAsFiles && img.homeDir.empty());
    QCOMPARE(Control<QComboBox>(&w, "edtImgDir")->currentText(), QStringLiteral("/data/img/"));
    QCOMPARE(Control<QComboBox>(&w, "edtEpsDir")->currentText(), QStringLiteral("/data/img/"));
    // Empty patterns become *.jpg, and the empty EPS field takes the image folder.
    QCOMPARE(Control<QComboBox>(&w, "edtImgFiles")->currentText(), QStringLiteral("*.jpg"));

    // The EPS button: home is the image folder; the chosen folder goes into its history.
    dialogs.chosenFolder = "/out/";
    Control<QToolButton>(&w, "btnEpsDir")->click();
    QCOMPARE(Q(dialogs.folderCalls.back().dir), QStringLiteral("/data/img/"));
    QCOMPARE(Q(dialogs.folderCalls.back().homeDir), QStringLiteral("/data/img/"));
    // /data/img/ is already in the EPS history from when the image folder filled that field; /out/
    // goes in front.
    QCOMPARE(Items(&w, "edtEpsDir"), (std::vector<std::string>{"/out/", "/data/img/"}));

    // Another image folder leaves the EPS folder and the patterns alone.
    dialogs.chosenFolder = "/data/other/";
    Control<QToolButton>(&w, "btnImgDir")->click();
    // The EPS field and the patterns are no longer empty, so only the image folder and its history
    // change.
    QCOMPARE(Control<QComboBox>(&w, "edtEpsDir")->currentText(), QStringLiteral("/out/"));
    QCOMPARE(Control<QComboBox>(&w, "edtImgFiles")->currentText(), QStringLiteral("*.jpg"));
    QCOMPARE(Items(&w, "edtImgDir"), (std::vector<std::string>{"/data/other/", "/data/img/"}));
}

void WindowTest::infoBox()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    Control<QToolButton>(&w, "btnInfo")->click();
    QCOMPARE(dialogs.infos.size(), size_t{1});
    QCOMPARE(Q(dialogs.infos[0].caption), QStringLiteral("Lorvane"));
    const std::string& text = dialogs.infos[0].text;
    QVERIFY2(text.rfind("Lorvane (Version 2.1.1) - ", 0) == 0, text.c_str());
    QVERIFY(EndsWith(text, "\r\n(c) The Lorvane developers\r\nE-Mail: lorvane@example.org"));
}

void WindowTest::startConvertsAFolder()
{
    TSettingsHome home;
    TempDir images, eps;
    // One file per format, each matched by one of the patterns below.
    const char* const kFiles[] = {"jpeg-color.jpg", "png-rgb.png", "bmp-24.bmp", "gif-palette.gif",
                                  "pcx-24.pcx",     "tga-cmap.tga", "tif-palette8.tif"};
    for (const char* f : kFiles) fs::copy_file(kE2e / f, images.path() / f);
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    w.show();
    SetField(&w, "edtImgDir", images.path().string());
    SetField(&w, "edtImgFiles", "*.jpg;*.png;*.bmp;*.gif;*.pcx;*.tga;*.tif");
    SetField(&w, "edtEpsDir", eps.path().string());
    auto* start = Control<QToolButton>(&w, "btnStart");
    QTest::mouseClick(start, Qt::LeftButton);
    // The batch runs without blocking; QTRY_VERIFY_WITH_TIMEOUT processes events while polling for
    // up to 60 s.
    QTRY_VERIFY_WITH_TIMEOUT(!w.BatchRunning(), 60000);
    // Seven files matched, so the status counts 7, the progress maximum is 7 and the bar ends
    // full.
    QCOMPARE(Control<QLabel>(&w, "lblStatus")->text(), QStringLiteral("7 files converted!"));
    auto* progress = Control<QProgressBar>(&w, "pgbProgress");
    QCOMPARE(progress->maximum(), 7);
    QCOMPARE(progress->value(), progress->maximum());
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QVERIFY(dialogs.errors.empty() && dialogs.confirms.empty());
    for (const char* f : kFiles) {
        // replace_extension turns jpeg-color.jpg into jpeg-color.eps in the EPS folder.
        const std::string out = eps.file(fs::path(f).replace_extension(".eps").string());
        // Each output must render to a raster larger than 1×1 and carry the creator line ending in
        // CRLF.
        const auto raster = RenderEps(out);
        QVERIFY2(raster && raster->width > 1 && raster->height > 1, out.c_str());
        QVERIFY(ReadFileText(out).find("%%Creator: Lorvane (Version 2.1.1)\r\n") != std::string::npos);
    }
}

void WindowTest::damagedFileGivesOneErrorBox()
{
    TSettingsHome home;
    TempDir images, eps;
    for (const char* f : {"png-rgb.png", "damaged-text.png", "bmp-24.bmp"}) fs::copy_file(kE2e / f, images.path() / f);
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    w.show();
    SetField(&w, "edtImgDir", images.path().string());
    SetField(&w, "edtImgFiles", "*.png;*.bmp");
    SetField(&w, "edtEpsDir", eps.path().string());
    Control<QToolButton>(&w, "btnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.BatchRunning(), 60000);
    // The bad file yields a single box for the whole batch, and the other two files are still
    // converted.
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(Q(dialogs.errors[0].caption), QStringLiteral("Convert images to EPS"));
    // The box shows the path shortened with limit 44, then CRLF, then the reason.
    const std::string display = ShortenPath(images.file("damaged-text.png"), 44);
    const std::string& text = dialogs.errors[0].text;
    QVERIFY2(text.rfind("Error converting:\r\n" + display + "\r\n", 0) == 0, text.c_str());
    QVERIFY2(text.size() > ("Error converting:\r\n" + display + "\r\n").size(), "the reason follows");
    QCOMPARE(Control<QLabel>(&w, "lblStatus")->text(), QStringLiteral("2 files converted!"));
    // A file that fails leaves no output behind.
    QVERIFY(!fs::exists(eps.file("damaged-text.eps")));
}

void WindowTest::missingEpsFolderIsAskedFor()
{
    TSettingsHome home;
    TempDir images, eps;
    fs::copy_file(kE2e / "png-rgb.png", images.path() / "png-rgb.png");
    const std::string target = eps.file("new/sub");
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    w.show();
    SetField(&w, "edtImgDir", images.path().string());
    SetField(&w, "edtEpsDir", target);
    auto* start = Control<QToolButton>(&w, "btnStart");

    // No patterns: nothing at all happens.
    start->click();
    // With no patterns there is no question and no batch.
    QVERIFY(dialogs.confirms.empty() && !w.BatchRunning());

    SetField(&w, "edtImgFiles", "*.png");
    // When the answer is no, no batch runs, the folder is not made and the status stays empty.
    dialogs.answer = false;
    start->click();
    QCOMPARE(dialogs.confirms.size(), size_t{1});
    QCOMPARE(Q(dialogs.confirms[0].caption), QStringLiteral("Convert images to EPS"));
    // The question puts the folder on its own line with a space on each side.
    QCOMPARE(Q(dialogs.confirms[0].text), Q("EPS-Directory: \r\n " + target + " \r\ndoes not exist - Create?"));
    QVERIFY(!w.BatchRunning());
    QVERIFY(!fs::exists(target));
    QVERIFY(Control<QLabel>(&w, "lblStatus")->text().isEmpty());

    dialogs.answer = true;
    // When the answer is yes, both levels new and sub are made and the file is converted.
    start->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.BatchRunning(), 60000);
    QVERIFY(fs::exists(target + "/png-rgb.eps"));
    // The status line shortens the shortened name once more.
    QCOMPARE(Control<QLabel>(&w, "lblStatus")->text(),
             Q(ShortenPath(ShortenPath(images.file("png-rgb.png"), 44), 40) + " converted!"));

    // A folder that cannot be made: the system's reason, nothing converted.
    WriteFileBytes(eps.file("plain"), "x");
    // plain is a file, so plain/sub cannot be made.
    SetField(&w, "edtEpsDir", eps.file("plain/sub"));
    start->click();
    // This fails at once: no batch runs, and one error box shows the fixed prefix followed by the
    // system's reason.
    QVERIFY(!w.BatchRunning());
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QVERIFY(dialogs.errors[0].text.rfind("Cannot create the EPS folder " + eps.file("plain/sub") + ": ", 0) == 0);
}

void WindowTest::cancelLeavesOnlyCompleteFiles()
{
    TSettingsHome home;
    TempDir images, eps;
    // arg(i, 2, 10, '0') pads to two digits, so f00 to f11 sort in number order.
    for (int i = 0; i < 12; ++i)
        fs::copy_file(kE2e / "png-rgb.png", images.path() / QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    TGate gate(3);
    // The gate's hook runs before conversions so the test can hold the batch mid-run. With
    // TGate(3) this run ends with four files, f00 to f03.
    w.SetBeforeConvert(gate.Hook());
    w.show();
    SetField(&w, "edtImgDir", images.path().string());
    SetField(&w, "edtImgFiles", "*.png");
    SetField(&w, "edtEpsDir", eps.path().string());
    auto* start = Control<QToolButton>(&w, "btnStart");
    start->click();
    // During a batch Start turns into Cancel, with its own tooltip.
    QCOMPARE(start->text(), QStringLiteral("Cancel"));
    QCOMPARE(start->toolTip(), QStringLiteral("Stop the conversion"));
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
    // Cancel is clicked while the gate holds. The file in progress is still finished once the gate
    // opens.
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!start->isEnabled());  // until the file in progress is done
    gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(!w.BatchRunning(), 60000);
    // Afterwards the button is Start and enabled again.
    QCOMPARE(start->text(), QStringLiteral("Start"));
    QVERIFY(start->isEnabled());
    // The status reports 4 of the 12 files.
    QCOMPARE(Control<QLabel>(&w, "lblStatus")->text(), QStringLiteral("Cancelled: 4 of 12 files converted"));
    QCOMPARE(ListDir(eps.path()), (std::vector<std::string>{"f00.eps", "f01.eps", "f02.eps", "f03.eps"}));
    // Every output ends with the closing line, so no file is left half written.
    for (const std::string& f : ListDir(eps.path()))
        QVERIFY2(EndsWith(ReadFileText(eps.file(f)), "showpage currentdict /pgsave get restore end\r\n"), f.c_str());
    QVERIFY(dialogs.errors.empty());
}

void WindowTest::quitDuringABatchCancelsWaitsAndWritesSettings()
{
    TSettingsHome home;
    TempDir images, eps;
    for (int i = 0; i < 6; ++i)
        fs::copy_file(kE2e / "png-rgb.png", images.path() / ("g" + std::to_string(i) + ".png"));
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    TGate gate(2);
    w.SetBeforeConvert(gate.Hook());
    w.show();
    SetField(&w, "edtImgDir", images.path().string());
    SetField(&w, "edtImgFiles", "*.png");
    SetField(&w, "edtEpsDir", eps.path().string());
    // Color is toggled so that the saved Color=1 shows the settings were written by this quit.
    Control<QCheckBox>(&w, "cbColor")->click();
    Control<QToolButton>(&w, "btnStart")->click();
    QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
    // Quit comes during the held batch, so the window stays and no settings file exists yet.
    Control<QPushButton>(&w, "btnQuit")->click();
    QVERIFY(w.isVisible());  // waits for the file in progress
    QVERIFY(!fs::exists(SettingsFile(home)));
    gate.Open();
    // Once the file in progress is done, the window closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
    QVERIFY(!w.BatchRunning());
    // With TGate(2), three files are finished and the rest are never started.
    QCOMPARE(ListDir(eps.path()), (std::vector<std::string>{"g0.eps", "g1.eps", "g2.eps"}));
    QCOMPARE(Q(TIniFile(SettingsFile(home).string()).ReadString("Config", "Color")), QStringLiteral("1"));
    QVERIFY(dialogs.errors.empty());
}

void WindowTest::statusLineAndButtonsStayAtTheBottom()
{
    TSettingsHome home;
    TFakeDialogs dialogs;
    gui::TfrmLorvane w(&dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize initial = w.size();
    auto* panel = Control<QFrame>(&w, "Panel1");
    auto* quit = Control<QPushButton>(&w, "btnQuit");
    auto* info = Control<QToolButton>(&w, "btnInfo");
    auto* status = Control<QLabel>(&w, "lblStatus");
    // The panel's place and the Quit button's gaps to the bottom and right edges are recorded
    // before the resize.
    const int panelTop = panel->y(), panelHeight = panel->height();
    const int quitGap = w.height() - quit->geometry().bottom(), rightGap = w.width() - quit->geometry().right();
    // The window grows 200 wider and 150 taller; QTRY_COMPARE waits until the window system has
    // applied the size.
    w.resize(initial.width() + 200, initial.height() + 150);
    QTRY_COMPARE(w.size(), QSize(initial.width() + 200, initial.height() + 150));
    // The top panel keeps its place and height.
    QCOMPARE(panel->y(), panelTop);
    QCOMPARE(panel->height(), panelHeight);
    // Quit keeps its distances to the bottom and right edges, and Info stays centred on Quit's
    // row.
    QCOMPARE(w.height() - quit->geometry().bottom(), quitGap);
    QCOMPARE(w.width() - quit->geometry().right(), rightGap);
    QCOMPARE(info->geometry().center().y(), quit->geometry().center().y());
    // The status line stays in the left quarter and moves down with the bottom edge, ending more
    // than 150 below the panel's bottom.
    QVERIFY(status->geometry().left() < panel->width() / 4);
    QVERIFY(status->geometry().bottom() > panel->geometry().bottom() + 150);
}

// QTEST_MAIN builds the QApplication and runs every private slot in order, initTestCase first.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
