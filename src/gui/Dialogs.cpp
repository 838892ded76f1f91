/*
 * Turns the engine's message boxes and window placement into Qt widgets. CurrentScreenLayout
 * gathers the screens, the main window and the active window, and the functions from
 * support/DialogLayout.h do the arithmetic on that snapshot. MessageDialogEx builds a TMessageBox,
 * maps each chosen button to a Qt button, and runs it either modally or in a local event loop that
 * a timer can end; the Confirm, Info and Error functions all funnel into it. The main window
 * counts in layouts and serves as fallback parent only after SetMainWindow has been called.
 */
#include "gui/Dialogs.h"

#include <map>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#include "support/Translate.h"

namespace lorvane::gui {

namespace {

// QPointer turns null once the window is destroyed, so later reads never see a dangling widget.
QPointer<QWidget> gMainWindow;

// Converts a QRect into the engine's TRect, stored as left, top, width and height.
TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// A message box that takes its place once it knows its size: QMessageBox
// settles its size (widened to fit its title) only as it is shown.
class TMessageBox final : public QMessageBox {
public:
    TMessageBox(TPoint pos, TDefaultMonitor monitor, QWidget* parent) : QMessageBox(parent), pos_(pos), monitor_(monitor) {}

protected:
    // The base class runs first, so width() and height() already hold the size the box settled on
    // while it was shown.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        const TScreenLayout layout = CurrentScreenLayout();
        // With no screens reported, the box stays where Qt put it.
        if (layout.Monitors.empty()) return;
        TPoint at = pos_;
        // Only both coordinates negative means centring; a single negative one is handed to
        // FitToWorkArea like any other position.
        if (at.X < 0 && at.Y < 0) at = CenteredIn(ChooseWorkArea(layout, monitor_), width(), height());
        else FitToWorkArea(at.X, at.Y, width(), height(), layout);
        move(at.X, at.Y);
    }

private:
    TPoint pos_;
    TDefaultMonitor monitor_;
};

QMessageBox::Icon IconOf(TMsgDlgType kind)
{
    // Indexed by Kind's value, so the entries follow TMsgDlgType's order; the last kind gets no
    // icon.
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Information,
                                                   QMessageBox::Question, QMessageBox::NoIcon};
    return kIcons[kind];
}

std::string StandardTitle(TMsgDlgType kind)
{
    // The kind without a standard title falls back to the application's name.
    static constexpr const char* kTitles[] = {"Warning", "Error", "Information", "Confirm", nullptr};
    return kTitles[kind] ? Translate("units", kTitles[kind]) : FromQt(QApplication::applicationName());
}

// Qt's standard buttons carry Qt's own translated texts; "All" has none.
QMessageBox::StandardButton StandardButtonOf(TMsgDlgBtn b)
{
    // Indexed by TMsgDlgBtn's value; mbAll's slot holds NoButton because that button is added with
    // its own text.
    static constexpr QMessageBox::StandardButton kButtons[kMsgDlgBtnCount] = {
        QMessageBox::Yes,   QMessageBox::No,     QMessageBox::Ok,       QMessageBox::Cancel,
        QMessageBox::Abort, QMessageBox::Retry,  QMessageBox::Ignore,   QMessageBox::NoButton,
        QMessageBox::NoToAll, QMessageBox::YesToAll, QMessageBox::Help, QMessageBox::Close};
    return kButtons[b];
}

}  // namespace

QString ToQt(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // A CR LF pair becomes a single LF, so "a\r\nb" shows as two lines with no stray carriage
    // return.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::string FromQt(const QString& text) { return text.toStdString(); }

// QFile::encodeName gives the bytes the file system expects, which can differ from UTF-8 display
// text.
std::string FileNameFromQt(const QString& name) { return QFile::encodeName(name).toStdString(); }

void SetMainWindow(QWidget* window) { gMainWindow = window; }

TScreenLayout CurrentScreenLayout()
{
    TScreenLayout layout;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        layout.Monitors.push_back({ToRect(screens[i]->geometry()), ToRect(screens[i]->availableGeometry())});
        // If no screen matches the primary one, Primary keeps its default.
        if (screens[i] == QGuiApplication::primaryScreen()) layout.Primary = static_cast<std::size_t>(i);
    }
    // A hidden main window is left out of the layout.
    if (gMainWindow && gMainWindow->isVisible()) layout.MainWindow = ToRect(gMainWindow->frameGeometry());
    if (QWidget* active = QApplication::activeWindow()) layout.ActiveWindow = ToRect(active->frameGeometry());
    return layout;
}

int MessageDialogEx(const std::string& Caption, const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                    TMsgDlgBtn DefaultButton, TPoint Pos, int Timeout, TDefaultMonitor Monitor)
{
    QWidget* parent = QApplication::activeWindow();
    // The parent may still be null when no window is active and none was set.
    if (!parent) parent = gMainWindow;
    TMessageBox box(Pos, Monitor, parent);
    box.setIcon(IconOf(Kind));
    box.setText(ToQt(Text));
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(ToQt(Caption.empty() ? StandardTitle(Kind) : Caption));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Maps each button Qt hands back to the engine's button, so the click can be translated into a
    // result code.
    std::map<QAbstractButton*, TMsgDlgBtn> buttonOf;
    for (int i = 0; i < kMsgDlgBtnCount; ++i) {
        const auto b = static_cast<TMsgDlgBtn>(i);
        if (!HasButton(Buttons, b)) continue;
        // "All" goes in with the Yes role and a translated caption.
        QAbstractButton* button = b == mbAll ? box.addButton(ToQt(Translate("units", "&All")), QMessageBox::YesRole)
                                             : box.addButton(StandardButtonOf(b));
        buttonOf[button] = b;
        if (b == DefaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(button));
    }

    // A Timeout of zero or below means a modal exec that blocks until the box is closed.
    if (Timeout <= 0) {
        box.exec();
    } else {
        // Not modal: the rest of the program goes on while the box waits.
        QEventLoop loop;
        bool timedOut = false;
        // The loop ends at whichever comes first: the box finishing or the timer firing.
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        // The timer is tied to the loop, so it cannot fire after this function returns.
        QTimer::singleShot(Timeout * 1000, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        box.setWindowModality(Qt::NonModal);
        box.show();
        loop.exec();
        // The box counts as timed out only if it is still showing when the timer ends the loop.
        if (timedOut && box.isVisible()) {
            box.hide();
            return mrOk;
        }
    }
    const auto pressed = buttonOf.find(box.clickedButton());
    // No click, or a button missing from the map, answers mrCancel.
    return pressed == buttonOf.end() ? mrCancel : ModalResultOf(pressed->second);
}

int MessageDialog(const std::string& Caption, const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                  TPoint Pos, int Timeout, TDefaultMonitor Monitor)
{
    return MessageDialogEx(Caption, Text, Kind, Buttons, DefaultButtonOf(Buttons), Pos, Timeout, Monitor);
}

bool ConfirmDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    // Timeout 0 makes the box modal; any result other than mrYes, including closing it, gives
    // false.
    return MessageDialog(Caption, Text, mtConfirmation, ButtonSet({mbYes, mbNo}), Pos, 0, Monitor) == mrYes;
}

bool ConfirmDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    return ConfirmDialogAt(DefaultDialogPos, Caption, Text, Monitor);
}

int InfoDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    return MessageDialog(Caption, Text, mtInformation, ButtonSet({mbOK}), Pos, 0, Monitor);
}

int InfoDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    return InfoDialogAt(DefaultDialogPos, Caption, Text, Monitor);
}

// An empty caption makes MessageDialogEx use the kind's standard title.
int InfoDialog(const std::string& Text, TDefaultMonitor Monitor) { return InfoDialog({}, Text, Monitor); }

int ErrorDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    return MessageDialog(Caption, Text, mtError, ButtonSet({mbOK}), Pos, 0, Monitor);
}

int ErrorDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor)
{
    return ErrorDialogAt(DefaultDialogPos, Caption, Text, Monitor);
}

int ErrorDialog(const std::string& Text, TDefaultMonitor Monitor) { return ErrorDialog({}, Text, Monitor); }

void FitFormToMonitor(QWidget* Form)
{
    const TScreenLayout layout = CurrentScreenLayout();
    if (layout.Monitors.empty()) return;
    int x = Form->x(), y = Form->y();
    // FitToWorkArea corrects x and y in place before the move.
    FitToWorkArea(x, y, Form->width(), Form->height(), layout);
    Form->move(x, y);
}

void PlaceFormAt(QWidget* Form, TPoint Pos, bool Above)
{
    const TScreenLayout layout = CurrentScreenLayout();
    if (layout.Monitors.empty()) return;
    const TRect current{Form->x(), Form->y(), Form->width(), Form->height()};
    const std::optional<TPoint> at = PlacedPosition(Pos, Above, current, layout);
    // When PlacedPosition gives nothing, the form is centred on the work area of the monitor that
    // holds its current rectangle.
    const TPoint p = at ? *at : CenteredIn(layout.Monitors[MonitorOfRect(layout, current)].WorkArea, current.Width, current.Height);
    Form->move(p.X, p.Y);
}

int MaxLineWidth(const std::string& Text, const QFontMetrics& Metrics)
{
    // Each line is measured in pixels from its UTF-8 text; the shared helper splits the lines and
    // keeps the widest result.
    return lorvane::MaxLineWidth(Text, [&](std::string_view line) {
        return Metrics.horizontalAdvance(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    });
}

}  // namespace lorvane::gui
