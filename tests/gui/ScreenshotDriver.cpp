// Shows the window as the program does, fills its three fields, runs a
// batch from Start and, when it has ended, writes the window's X id to a
// file, so scripts/screenshot.sh can take the picture. Runs until killed.
// Usage: gui_screenshot_driver [--lang CODE] IMAGE_FOLDER PATTERNS EPS_FOLDER READY_FILE
#include <QApplication>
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
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--lang") ++i;
        else positional.push_back(args[i]);
    }
    if (positional.size() != 4) {
        std::fprintf(stderr, "usage: gui_screenshot_driver [--lang CODE] IMAGE_FOLDER PATTERNS EPS_FOLDER READY_FILE\n");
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
        // Let the last repaint reach the X server first.
        QTimer::singleShot(500, &window, [&] {
            QFile f(ready);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::number(static_cast<qulonglong>(window.winId())));
        });
    });
    QTimer::singleShot(400, poll, [poll] { poll->start(50); });
    return QApplication::exec();
}
