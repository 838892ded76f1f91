/*
 * Starts the program. The language is chosen from the command-line arguments before QApplication
 * exists. Qt's own translations for that language are then loaded, and the main window is created,
 * registered and run in the event loop.
 */
#include "gui/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "app/Environment.h"
#include "app/WindowModel.h"
#include "gui/Dialogs.h"
#include "gui/LorvaneMain.h"

namespace lorvane::gui {

std::string StartLanguage(const std::vector<std::string>& Arguments)
{
    return InitLanguage(kVendorFolder, "", {std::begin(kTextDomains), std::end(kTextDomains)}, StartupArguments(Arguments));
}

void UseToolkitLanguage(const std::string& Code)
{
    // The static QPointer keeps the translator across calls, so at most one installed from here is
    // active. It becomes null if the translator is destroyed elsewhere, for example together with
    // the application.
    static QPointer<QTranslator> current;
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    // The locale is reset to the system's on every call; an empty code leaves it there without a
    // translator.
    QLocale::setDefault(QLocale::system());
    const QString code = QString::fromStdString(Code);
    if (code.isEmpty()) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Loads "qtbase_" plus the code from Qt's translation folder; for example, "de" looks for
    // qtbase_de.
    if (translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        current = translator;
        QLocale::setDefault(QLocale(code));
    } else {
        delete translator;
    }
}

int RunLorvane(int argc, char** argv)
{
    // The program name is dropped from argv; the language is settled before QApplication is
    // constructed.
    const std::string code = StartLanguage(std::vector<std::string>(argv + 1, argv + argc));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lorvane"));
    UseToolkitLanguage(code);
    // The window lives on this stack frame, so the address given to SetMainWindow stays valid
    // until exec returns.
    TfrmLorvane window;
    SetMainWindow(&window);
    window.show();
    return QApplication::exec();
}

}  // namespace lorvane::gui
