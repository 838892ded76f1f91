// The real message boxes on the offscreen screen: where they appear, their
// title and default button, what they return, and a box that closes itself.
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <bit>

#include "gui/Dialogs.h"
#include "gui/GuiTestSupport.h"

using namespace lorvane;
using namespace lorvane::test;

// Each test drives a real message box through WhenBoxShows, which finds the box once it is visible
// and answers it, so the dialog call returns a result.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void boxWithTimeoutClosesItselfWithOk();
    void boxWithTimeoutAnsweredEarly();
    void placement();
    void captionWidensTheBox();
    void defaultButtonsAndResults();
    void standardTitles();
    void placeAndFitForms();
    void maxLineWidthInTheFont();
};

void DialogsTest::boxWithTimeoutClosesItselfWithOk()
{
    bool seen = false;
    WhenBoxShows([&](QMessageBox* box) { seen = box->isVisible() && !box->isModal(); });
    // Cancel is the default, yet a box left to its timeout returns mrOk. While it waits, the box
    // is visible and not modal.
    const int result = gui::MessageDialogEx("", "Closes by itself", mtInformation, ButtonSet({mbOK, mbCancel}), mbCancel,
                                            DefaultDialogPos, 1, dmActiveForm);
    QCOMPARE(result, int{mrOk});
    QVERIFY(seen);
}

void DialogsTest::boxWithTimeoutAnsweredEarly()
{
    // Clicking Cancel well before the timeout ends the box at once with mrCancel.
    WhenBoxShows([](QMessageBox* box) { box->button(QMessageBox::Cancel)->click(); });
    const int result = gui::MessageDialogEx("", "Answered", mtWarning, ButtonSet({mbOK, mbCancel}), mbOK,
                                            DefaultDialogPos, 60, dmActiveForm);
    QCOMPARE(result, int{mrCancel});
}

void DialogsTest::placement()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        TPoint pos;
        std::function<QPoint(QSize)> want;
    };
    // DefaultDialogPos centres the box on the available area. A negative X alone puts the box 20
    // pixels from the left edge and keeps Y. An X near the right edge is pulled back so the box
    // ends 20 pixels inside the area.
    const Case kCases[] = {
        {"centred", DefaultDialogPos, [&](QSize s) { return area.center() - QPoint(s.width() / 2, s.height() / 2); }},
        {"negative X only", {-1, 300}, [&](QSize) { return QPoint(area.left() + 20, 300); }},
        {"past the right edge", {area.right() - 10, 100}, [&](QSize s) { return QPoint(area.left() + area.width() - s.width() - 20, 100); }},
    };
    for (const Case& c : kCases) {
        QPoint at, want;
        // The callback runs while InfoDialogAt is still open, so position and size are read from
        // the box as shown, and then Ok closes it.
        WhenBoxShows([&](QMessageBox* box) {
            at = box->pos();
            want = c.want(box->size());
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(gui::InfoDialogAt(c.pos, "Where", "Placed", dmPrimary), int{mrOk});
        // Centring may round the other way by a pixel.
        QVERIFY2((at - want).manhattanLength() <= 2, c.name);
    }
}

void DialogsTest::captionWidensTheBox()
{
    // Forty wide letters make the caption longer than the text. The box must be at least as wide
    // as the caption in the title-bar font, plus 50 pixels.
    const std::string caption(40, 'W');
    int width = 0;
    WhenBoxShows([&](QMessageBox* box) {
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    gui::InfoDialog(caption, "x", dmActiveForm);
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int wanted = title.horizontalAdvance(QString::fromStdString(caption)) + 50;
    QVERIFY2(width >= wanted, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(wanted)));
}

void DialogsTest::defaultButtonsAndResults()
{
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        QMessageBox::StandardButton focused;
        int result;  // of pressing the default button
    };
    // The expected defaults are Retry among Abort, Retry and Ignore, Yes among Yes and No, and OK
    // among OK and Cancel.
    const Case kCases[] = {
        {"Abort, Retry, Ignore", ButtonSet({mbAbort, mbRetry, mbIgnore}), QMessageBox::Retry, mrRetry},
        {"Yes, No", ButtonSet({mbYes, mbNo}), QMessageBox::Yes, mrYes},
        {"OK, Cancel", ButtonSet({mbOK, mbCancel}), QMessageBox::Ok, mrOk},
        // Retry is the default but not in the set: no button is the default.
        {"Yes to all, No to all, Close", ButtonSet({mbYesToAll, mbNoToAll, mbClose}), QMessageBox::NoButton, mrClose},
    };
    for (const Case& c : kCases) {
        int buttonCount = 0;
        QMessageBox::StandardButton focused = QMessageBox::NoButton;
        WhenBoxShows([&](QMessageBox* box) {
            buttonCount = static_cast<int>(box->buttons().size());
            focused = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
            // With no default button the box is closed with Close, so the last case returns
            // mrClose.
            if (box->defaultButton()) box->defaultButton()->click();
            else box->button(QMessageBox::Close)->click();
        });
        const int result = gui::MessageDialog("Buttons", c.name, mtConfirmation, c.buttons, DefaultDialogPos, 0, dmActiveForm);
        QVERIFY2(focused == c.focused, c.name);
        QVERIFY2(result == c.result, c.name);
        // Each button flag is one bit of the set, so its bit count is the number of buttons the
        // box must show.
        QCOMPARE(buttonCount, std::popcount(c.buttons));
    }

    // Escape on a Yes/No question is No.
    WhenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // Escape answers a Yes/No question with No, so ConfirmDialog returns false.
    QVERIFY(!gui::ConfirmDialog("Question", "Go on?", dmActiveForm));
    // The All button has a text of its own.
    WhenBoxShows([](QMessageBox* box) {
        // Clicking the button whose text is &All must make the call return mrAll.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&All")) b->click();
    });
    QCOMPARE(gui::MessageDialog("", "All?", mtCustom, ButtonSet({mbAll, mbCancel}), DefaultDialogPos, 0, dmDesktop), int{mrAll});
}

void DialogsTest::standardTitles()
{
    struct Case {
        TMsgDlgType kind;
        QString title;
        QMessageBox::Icon icon;
    };
    // Each message kind brings its own window title and Qt icon; mtError maps to the Critical
    // icon.
    const Case kCases[] = {
        {mtWarning, QStringLiteral("Warning"), QMessageBox::Warning},
        {mtError, QStringLiteral("Error"), QMessageBox::Critical},
        {mtInformation, QStringLiteral("Information"), QMessageBox::Information},
        {mtConfirmation, QStringLiteral("Confirm"), QMessageBox::Question},
    };
    for (const Case& c : kCases) {
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        WhenBoxShows([&](QMessageBox* box) {
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        gui::MessageDialog("", "Kind", c.kind, ButtonSet({mbOK}), DefaultDialogPos, 0, dmActiveForm);
        QCOMPARE(title, c.title);
        QCOMPARE(icon, c.icon);
    }
    QString title;
    WhenBoxShows([&](QMessageBox* box) {
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    // A caption given to ErrorDialog replaces the standard title.
    QCOMPARE(gui::ErrorDialog("My caption", "Text", dmActiveForm), int{mrOk});
    QCOMPARE(title, QStringLiteral("My caption"));
}

void DialogsTest::placeAndFitForms()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget form;
    form.resize(300, 200);
    form.move(area.left() + 10, area.top() + 10);
    // A Y of -1 keeps the form's current Y. An X near the right edge is pulled back so the
    // 300-wide form ends 20 pixels inside the area.
    gui::PlaceFormAt(&form, {area.right() - 50, -1}, false);
    QCOMPARE(form.pos(), QPoint(area.left() + area.width() - 300 - 20, area.top() + 10));
    // With the last argument true, the point marks the form's bottom: Y 250 minus the height 200
    // puts its top at 50, and X 40 is kept.
    gui::PlaceFormAt(&form, {area.left() + 40, area.top() + 250}, true);
    QCOMPARE(form.pos(), QPoint(area.left() + 40, area.top() + 50));
    form.move(area.left() + 40, area.top() + area.height() - 50);
    // A form hanging 150 pixels below the area is moved up until its bottom is 30 pixels above the
    // area's bottom; X does not change.
    gui::FitFormToMonitor(&form);
    QCOMPARE(form.pos(), QPoint(area.left() + 40, area.top() + area.height() - 200 - 30));
    // DefaultDialogPos centres the form itself on the available area.
    gui::PlaceFormAt(&form, DefaultDialogPos, false);
    QCOMPARE(form.geometry().center(), area.center());
}

void DialogsTest::maxLineWidthInTheFont()
{
    const QFontMetrics m(QApplication::font());
    QCOMPARE(gui::MaxLineWidth("", m), 0);
    // Text is split at CR LF, and the advance of the widest line in the given font is returned;
    // empty text gives 0.
    QCOMPARE(gui::MaxLineWidth("ab\r\nmuch longer line", m), m.horizontalAdvance(QStringLiteral("much longer line")));
    QVERIFY(gui::MaxLineWidth("a much longer line\r\nab", m) >= m.horizontalAdvance(QStringLiteral("a much longer line")));
}

// QTEST_MAIN builds the application and runs the private slots in their declared order.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
