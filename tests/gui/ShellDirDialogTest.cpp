// The folder dialog on the offscreen screen, driven while it runs: where it
// opens, what OK, Cancel and Enter return, its buttons, history, settings
// section and the two ways of deleting a folder.
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <string>

#include "common/TempDir.h"
#include "gui/Dialogs.h"
#include "gui/ShellDirDialog.h"
#include "support/IniFile.h"

using namespace lorvane;
using lorvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs Action once on the first visible top-level widget Match accepts.
void WhenShows(std::function<bool(QWidget*)> Match, std::function<void(QWidget*)> Action)
{
    // Polls every 20 ms because Execute and message boxes run modal loops that block the caller,
    // so the watcher must be armed before the call that opens the widget. Only the first visible
    // match is handled, and the timer stops before Action so Action runs once.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, Match, Action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !Match(w)) continue;
            timer->stop();
            timer->deleteLater();
            Action(w);
            return;
        }
    });
    timer->start();
}

std::function<bool(QWidget*)> Named(const char* name)
{
    // The lambda keeps the raw pointer, so name must outlive the watcher; every caller here passes
    // a string literal.
    return [name](QWidget* w) { return w->objectName() == QLatin1String(name); };
}

// Answers the next message box with OK, keeping its text.
void CloseNextBox(QString* text)
{
    // Any QMessageBox matches, by type rather than name, so this must be armed just before the
    // step that opens the box. accept() ends the box's modal loop as if OK were pressed.
    WhenShows([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [text](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  // A null text discards the message.
                  if (text) *text = box->text();
                  box->accept();
              });
}

template <class T>
T* Child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    // qFatal stops the whole test program, so a renamed control is reported by name instead of
    // failing later on a null pointer.
    if (!c) qFatal("no control %s", name);
    return c;
}

QComboBox* Field(QWidget* d) { return Child<QComboBox>(d, "cbxSelectedDir"); }
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

QStringList History(QWidget* d)
{
    QStringList items;
    // The dialog's history is the item list of its folder field, in display order.
    for (int i = 0; i < Field(d)->count(); ++i) items << Field(d)->itemText(i);
    return items;
}

// Runs Execute on Dialog with Action applied once the dialog shows.
bool Run(gui::TShellDirDialog& dialog, std::string& dir, std::function<void(QWidget*)> action,
         const std::string& home = {}, bool fileView = true)
{
    WhenShows(Named("ShellDirDialog"), std::move(action));
    // Returns true for OK. dir is read as the starting folder and, on OK, overwritten with the
    // chosen one; Cancel leaves it as it was.
    return dialog.Execute("Pick", true, fileView, false, home, dir);
}

}  // namespace

class ShellDirDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void emptyDirOpensOnDocuments();
    void okReturnsTheFieldWithASlashCancelLeavesDir();
    void okFollowsTheFieldAndEnterStillCloses();
    void withoutFileViewOnlyTheTree();
    void newFolderCreatesEveryLevel();
    void homeButtonDropsAMissingDefaultFolder();
    void historyHoldsAFolderOnceIgnoringCase();
    void networkPathOpensOnHome();
    void historyAndGeometryThroughTheSettingsFile();
    void deleteDefinitely();
    void deleteToTheTrash();

private:
    // Created with the test object and shared by every test, so folders and settings left by one
    // test remain for the next. init only points the environment at it again.
    QTemporaryDir home_;
};

void ShellDirDialogTest::init()
{
    // A home of our own: its Documents is the documents folder, its trash the trash.
    qputenv("HOME", home_.path().toUtf8());
    // The config and data homes sit inside it too, so settings and the trash (data/Trash, checked
    // in deleteToTheTrash) stay inside the temporary home.
    qputenv("XDG_CONFIG_HOME", (home_.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home_.path() + QStringLiteral("/data")).toUtf8());
    // Documents must exist because an empty starting folder opens there.
    fs::create_directories(home_.path().toStdString() + "/Documents");
    fs::create_directories(home_.path().toStdString() + "/data");
}

void ShellDirDialogTest::emptyDirOpensOnDocuments()
{
    gui::TShellDirDialog dialog;
    std::string dir;
    QString shown;
    // With dir empty, the field shows HOME/Documents; Cancel returns false and leaves dir empty.
    QVERIFY(!Run(dialog, dir, [&](QWidget* d) {
        shown = Field(d)->currentText();
        Child<QPushButton>(d, "btbCancel")->click();
    }));
    QCOMPARE(shown, home_.path() + QStringLiteral("/Documents"));
    QVERIFY(dir.empty());
}

void ShellDirDialogTest::okReturnsTheFieldWithASlashCancelLeavesDir()
{
    TempDir t;
    fs::create_directory(t.path() / "Data");
    gui::TShellDirDialog dialog;
    std::string dir = t.path().string();
    QVERIFY(Run(dialog, dir, [&](QWidget* d) {
        Field(d)->setEditText(Q(t.path() / "Data"));
        Child<QPushButton>(d, "btbOK")->click();
    }));
    // OK returns the field text with a '/' appended, e.g. .../Data becomes .../Data/.
    QCOMPARE(Q(dir), Q(t.path() / "Data") + QLatin1Char('/'));

    const std::string before = dir;
    // The field is edited before Cancel, yet dir keeps the value the previous OK gave it.
    QVERIFY(!Run(dialog, dir, [&](QWidget* d) {
        Field(d)->setEditText(Q(t.path()));
        Child<QPushButton>(d, "btbCancel")->click();
    }));
    QCOMPARE(dir, before);
}

void ShellDirDialogTest::okFollowsTheFieldAndEnterStillCloses()
{
    TempDir t;
    gui::TShellDirDialog dialog;
    std::string dir = t.path().string();
    bool missingEnabled = true, existingEnabled = false;
    // OK is enabled only while the field names an existing folder, but Return still accepts a
    // missing one and returns it with a trailing '/'.
    QVERIFY(Run(dialog, dir, [&](QWidget* d) {
        auto* ok = Child<QPushButton>(d, "btbOK");
        Field(d)->setEditText(Q(t.path() / "missing"));
        missingEnabled = ok->isEnabled();
        Field(d)->setEditText(Q(t.path()));
        existingEnabled = ok->isEnabled();
        Field(d)->setEditText(Q(t.path() / "missing"));
        QTest::keyClick(d, Qt::Key_Return);
    }));
    QVERIFY(!missingEnabled);
    QVERIFY(existingEnabled);
    QCOMPARE(Q(dir), Q(t.path() / "missing") + QLatin1Char('/'));
}

void ShellDirDialogTest::withoutFileViewOnlyTheTree()
{
    TempDir t;
    gui::TShellDirDialog dialog;
    std::string dir = t.path().string();
    bool boxShown = true, listShown = true, treeShown = false;
    // With fileView false, the files box and the right panel are hidden. The return value is not
    // checked, only what was visible.
    Run(dialog, dir, [&](QWidget* d) {
        boxShown = Child<QCheckBox>(d, "cbxFiles")->isVisible();
        listShown = Child<QWidget>(d, "PanelRight")->isVisible();
        treeShown = Child<QWidget>(d, "ShellTreeView")->isVisible();
        Child<QPushButton>(d, "btbCancel")->click();
    }, {}, false);
    QVERIFY(!boxShown);
    QVERIFY(!listShown);
    QVERIFY(treeShown);
}

void ShellDirDialogTest::newFolderCreatesEveryLevel()
{
    TempDir t;
    gui::TShellDirDialog dialog;
    std::string dir = t.path().string();
    QVERIFY(Run(dialog, dir, [&](QWidget* d) {
        // The name box is modal, so it is armed before spbNew is clicked. "a/b" makes both a and
        // a/b, and the OK that follows returns the new inner folder, so the new folder ends up in
        // the field.
        WhenShows(Named("NewFolderInput"), [](QWidget* w) {
            auto* input = static_cast<QInputDialog*>(w);
            input->setTextValue(QStringLiteral("a/b"));
            input->accept();
        });
        Child<QToolButton>(d, "spbNew")->click();
        Child<QPushButton>(d, "btbOK")->click();
    }));
    QVERIFY(fs::is_directory(t.path() / "a"));
    QVERIFY(fs::is_directory(t.path() / "a" / "b"));
    QCOMPARE(Q(dir), Q(t.path() / "a" / "b") + QLatin1Char('/'));
}

void ShellDirDialogTest::homeButtonDropsAMissingDefaultFolder()
{
    TempDir t;
    const fs::path gone = t.path() / "gone";
    fs::create_directory(gone);
    gui::TShellDirDialog dialog;
    std::string dir = gone.string();
    // This OK puts gone into the history. The folder is removed afterwards, so it no longer exists
    // when it is passed as home below.
    QVERIFY(Run(dialog, dir, [](QWidget* d) { Child<QPushButton>(d, "btbOK")->click(); }));
    fs::remove(gone);

    QString message;
    QStringList before, after;
    bool homeShown = false;
    dir = t.path().string();
    // Here gone is the home argument. The test expects the home button to show "Directory not
    // found" and to drop that folder from the history, which held only gone before.
    Run(dialog, dir, [&](QWidget* d) {
        homeShown = Child<QToolButton>(d, "spbHome")->isVisible();
        before = History(d);
        CloseNextBox(&message);
        Child<QToolButton>(d, "spbHome")->click();
        after = History(d);
        Child<QPushButton>(d, "btbCancel")->click();
    }, gone.string());
    QVERIFY(homeShown);
    QCOMPARE(before, QStringList{Q(gone)});
    QCOMPARE(message, QStringLiteral("Directory not found:\n") + Q(gone) + QLatin1Char('!'));
    QVERIFY(after.isEmpty());
}

void ShellDirDialogTest::historyHoldsAFolderOnceIgnoringCase()
{
    TempDir t;
    fs::create_directory(t.path() / "Data");
    fs::create_directory(t.path() / "DATA");
    gui::TShellDirDialog dialog;
    // Both spellings exist as separate folders, yet three OKs leave a single history entry spelled
    // Data, with no trailing slash.
    for (const char* name : {"Data", "DATA", "Data"}) {
        std::string dir = (t.path() / name).string();
        QVERIFY(Run(dialog, dir, [&](QWidget* d) {
            Field(d)->setEditText(Q(t.path() / name));
            Child<QPushButton>(d, "btbOK")->click();
        }));
    }
    std::string dir = t.path().string();
    QStringList items;
    Run(dialog, dir, [&](QWidget* d) {
        items = History(d);
        Child<QPushButton>(d, "btbCancel")->click();
    });
    QCOMPARE(items, QStringList{Q(t.path() / "Data")});
}

void ShellDirDialogTest::networkPathOpensOnHome()
{
    TempDir t;
    // Both the double-slash form and the smb URL are refused. The box appears while the dialog
    // opens, so it is armed before Run. The dialog then shows the home folder and hides the
    // network button, and Cancel leaves dir as given.
    for (const char* start : {"//server/share", "smb://server/share"}) {
        gui::TShellDirDialog dialog;
        std::string dir = start;
        QString message, shown;
        bool networkShown = true;
        CloseNextBox(&message);
        QVERIFY(!Run(dialog, dir, [&](QWidget* d) {
            shown = Field(d)->currentText();
            networkShown = Child<QToolButton>(d, "spbNetwork")->isVisible();
            Child<QPushButton>(d, "btbCancel")->click();
        }, t.path().string()));
        QCOMPARE(message, QStringLiteral("Browsing the network is not supported on this system!"));
        QCOMPARE(shown, Q(t.path()));
        QVERIFY(!networkShown);
        QCOMPARE(dir, std::string(start));
    }
}

void ShellDirDialogTest::historyAndGeometryThroughTheSettingsFile()
{
    TempDir t;
    const std::string ini = t.file("lorvane.ini");
    QPoint at;
    // The other section must survive a rewrite, the empty History1 must be skipped on load, and
    // Top and Left map to y and x.
    test::WriteFileBytes(ini, "[Other]\nKeep=1\n[Dirs]\nHistory0=/first\nHistory1=\nHistory2=/second\n"
                              "Top=60\nLeft=70\nHeight=380\nFileview=1\n");
    {
        gui::TShellDirDialog dialog;
        dialog.LoadFromIni(ini, "Dirs");
        // The empty entry is dropped, so /second moves up; Fileview=1 ticks the files box.
        QCOMPARE(History(&dialog), (QStringList{QStringLiteral("/first"), QStringLiteral("/second")}));
        QVERIFY(Child<QCheckBox>(&dialog, "cbxFiles")->isChecked());
        QCOMPARE(dialog.pos(), QPoint(70, 60));
        QCOMPARE(dialog.height(), 380);
        std::string dir = t.path().string();
        QVERIFY(Run(dialog, dir, [&](QWidget* d) {
            Field(d)->setEditText(Q(t.path()));
            Child<QPushButton>(d, "btbOK")->click();
        }));
        // ResetPosition moves the dialog to (50, 50), and the Top and Left read back after the
        // block match this position.
        dialog.ResetPosition();
        QCOMPARE(dialog.pos(), QPoint(50, 50));
        at = QPoint(dialog.x(), dialog.y());
    }
    // The file is read only after the block has destroyed the dialog.
    const TIniFile back(ini);
    QCOMPARE(Q(back.ReadString("Other", "Keep")), QStringLiteral("1"));
    QCOMPARE(Q(back.ReadString("Dirs", "History0")), QStringLiteral("/first"));
    QCOMPARE(Q(back.ReadString("Dirs", "History1")), QStringLiteral("/second"));
    // History is saved compacted: /first, /second, then the folder picked with OK, without a
    // trailing slash.
    QCOMPARE(Q(back.ReadString("Dirs", "History2")), Q(t.path()));
    QCOMPARE(Q(back.ReadString("Dirs", "Top")), QString::number(at.y()));
    QCOMPARE(Q(back.ReadString("Dirs", "Left")), QString::number(at.x()));
    QCOMPARE(Q(back.ReadString("Dirs", "Fileview")), QStringLiteral("1"));

    // A second dialog reads the rewritten file and gets three entries and the reset position.
    gui::TShellDirDialog again;
    again.LoadFromIni(ini, "Dirs");
    QCOMPARE(History(&again).size(), 3);
    QCOMPARE(again.pos(), at);
}

void ShellDirDialogTest::deleteDefinitely()
{
    TempDir t;
    const fs::path tree = t.path() / "tree";
    fs::create_directories(tree / "sub");
    for (const char* f : {"a.txt", "b.txt", "sub/c.txt"}) test::WriteFileBytes((tree / f).string(), "x");
    gui::TShellDirDialog dialog;
    std::string dir = tree.string();
    QString message;
    Run(dialog, dir, [&](QWidget* d) {
        // Both watchers are armed before the menu action. The choice dialog comes first, where
        // btn0 picks deleting for good, then a box reports the count.
        WhenShows(Named("SelectDialog"), [](QWidget* w) { Child<QPushButton>(w, "btn0")->click(); });
        CloseNextBox(&message);
        d->findChild<QAction*>(QStringLiteral("itmDelete"))->trigger();
        Child<QPushButton>(d, "btbCancel")->click();
    });
    // The count is two directories, tree itself and sub, and three files.
    QCOMPARE(message, QStringLiteral("2 directories with 3 files deleted!"));
    QVERIFY(!fs::exists(tree));
    // Only the chosen folder is removed; its parent stays.
    QVERIFY(fs::is_directory(t.path()));
}

void ShellDirDialogTest::deleteToTheTrash()
{
    TempDir t;
    const fs::path tree = t.path() / "tree";
    fs::create_directories(tree);
    test::WriteFileBytes((tree / "a.txt").string(), "x");
    gui::TShellDirDialog dialog;
    std::string dir = tree.string();
    QString message;
    Run(dialog, dir, [&](QWidget* d) {
        // btn1 sends the folder to the trash instead.
        WhenShows(Named("SelectDialog"), [](QWidget* w) { Child<QPushButton>(w, "btn1")->click(); });
        CloseNextBox(&message);
        d->findChild<QAction*>(QStringLiteral("itmDelete"))->trigger();
        Child<QPushButton>(d, "btbCancel")->click();
    });
    QCOMPARE(message, Q(tree) + QStringLiteral(" moved to Recycle Bin!"));
    QVERIFY(!fs::exists(tree));
    // The trash sits under the XDG_DATA_HOME set in init. Contents go under files/ and one
    // .trashinfo per item under info/, the freedesktop trash layout.
    const fs::path trash = home_.path().toStdString() + "/data/Trash";
    QVERIFY(fs::exists(trash / "files" / "tree" / "a.txt"));
    QVERIFY(fs::exists(trash / "info" / "tree.trashinfo"));
    // With the folder gone, the test expects ShellDeleteItem, given no parent widget, to return 2.
    QCOMPARE(gui::ShellDeleteItem(nullptr, tree.string() + "/"), 2);
}

QTEST_MAIN(ShellDirDialogTest)
#include "ShellDirDialogTest.moc"
