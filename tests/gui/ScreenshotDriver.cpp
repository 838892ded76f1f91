// Shows the window as the program does, fills its three fields, runs a
// batch from Start and, when it has ended, writes the window's X id to a
// file, so scripts/screenshot.sh can take the picture. Runs until killed.
// With --folder-dialog it then opens the EPS folder's dialog (files shown)
// and writes that dialog's id instead.
// Usage: gui_screenshot_driver [--lang CODE] [--folder-dialog] IMAGE_FOLDER PATTERNS EPS_FOLDER READY_FILE
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/Dialogs.h"
#include "gui/LorvaneMain.h"
#include "gui/Startup.h"

using namespace lorvane;

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string code = gui::StartLanguage(args);
    std::vector<std::string> positional;
    bool folderDialog = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang") ++i;
        else if (args[i] == "--folder-dialog") folderDialog = true;
        else positional.push_back(args[i]);
    }
    if (positional.size() != 4) {
        std::fprintf(stderr, "usage: gui_screenshot_driver [--lang CODE] [--folder-dialog] IMAGE_FOLDER PATTERNS EPS_FOLDER "
                             "READY_FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    gui::UseToolkitLanguage(code);
    gui::TfrmLorvane window;
    gui::SetMainWindow(&window);
    window.show();

    const char* const kFields[] = {"edtImgDir", "edtImgFiles", "edtEpsDir"};
    for (int i = 0; i < 3; ++i)
        window.findChild<QComboBox*>(QString::fromLatin1(kFields[i]))->setEditText(QString::fromStdString(positional[i]));
    const QString ready = QString::fromStdString(positional[3]);
    QTimer::singleShot(300, &window, [&] { window.findChild<QToolButton*>(QStringLiteral("btnStart"))->click(); });
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
        if (window.BatchRunning()) return;
        poll->stop();
        const auto writeId = [ready](QWidget* shown) {
            // Let the last repaint reach the X server first.
            QTimer::singleShot(500, shown, [ready, shown] {
                QFile f(ready);
                if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::number(static_cast<qulonglong>(shown->winId())));
            });
        };
        if (!folderDialog) {
            writeId(&window);
            return;
        }
        auto* seek = new QTimer(&window);
        QObject::connect(seek, &QTimer::timeout, &window, [seek, writeId] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("ShellDirDialog") || !w->isVisible()) continue;
                seek->stop();
                if (auto* files = w->findChild<QCheckBox*>(QStringLiteral("cbxFiles")); files && !files->isChecked())
                    files->click();
                writeId(w);
                return;
            }
        });
        seek->start(50);
        QTimer::singleShot(0, &window, [&] { window.findChild<QToolButton*>(QStringLiteral("btnEpsDir"))->click(); });
    });
    QTimer::singleShot(400, poll, [poll] { poll->start(50); });
    return QApplication::exec();
}
