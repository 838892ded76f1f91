// The choice dialog on the offscreen screen: what it returns for a button,
// Escape and its option, and where its buttons end up.
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <functional>

#include "gui/SelectDialog.h"

using namespace lorvane;

namespace {

// Runs Action on the choice dialog once it shows.
void WhenChoiceShows(std::function<void(QDialog*)> Action)
{
    // ShowSelectDialog stays in its own modal loop until the dialog closes, so the action has to
    // be queued on a timer before the call. The timer has no parent and frees itself with
    // deleteLater once it has fired the action.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, Action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != QLatin1String("SelectDialog")) continue;
            // The timer is stopped before Action runs, so the next tick cannot hand the same
            // dialog to Action a second time.
            timer->stop();
            timer->deleteLater();
            Action(dialog);
            return;
        }
    });
    timer->start();
}

QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(QString::fromLatin1(name)); }

}  // namespace

class SelectDialogTest : public QObject {
    Q_OBJECT

private slots:
    void answers();
    void deleteQuestionLayout();
};

void SelectDialogTest::answers()
{
    struct Case {
        const char* name;
        int preSelection;
        std::function<void(QDialog*)> act;
        int want;
    };
    bool ticked = false, focusOnFirst = false;
    // Each case passes preSelection as the eighth argument. With 256 the option box starts ticked,
    // and a ticked option is added to the zero-based answer, so the second button gives 1 + 256.
    // Escape, the cancel button and closing by the frame give -1 whatever the tick.
    const Case kCases[] = {
        {"Escape with the option ticked", 256,
         [&](QDialog* d) {
             // These are read while the dialog is open and kept outside, because a QVERIFY inside
             // this callback would only return from the lambda. They are checked after the loop.
             ticked = d->findChild<QCheckBox*>(QStringLiteral("cbOption"))->isChecked();
             focusOnFirst = d->focusWidget() == Button(d, "btn0");
             QTest::keyClick(d, Qt::Key_Escape);
         },
         -1},
        {"second answer with the option ticked", 256, [](QDialog* d) { Button(d, "btn1")->click(); }, 1 + 256},
        {"answer after unticking the option", 256,
         [](QDialog* d) {
             // Unticking before the click drops the 256, so the third button returns a plain 2.
             d->findChild<QCheckBox*>(QStringLiteral("cbOption"))->setChecked(false);
             Button(d, "btn2")->click();
         },
         2},
        {"cancel button with the option ticked", 256, [](QDialog* d) { Button(d, "btnCancel")->click(); }, -1},
        {"Enter on the preselected cancel button", 9, [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, -1},
        {"closed by the window frame", 1, [](QDialog* d) { d->close(); }, -1},
    };
    for (const Case& c : kCases) {
        // The watcher must be armed first, because the call below returns only after act has
        // closed the dialog.
        WhenChoiceShows(c.act);
        const int got = gui::ShowSelectDialog("Title", "Which one?", mtConfirmation, gui::fsBold, {"A", "B", "C"},
                                              "Remember", 0, c.preSelection, "");
        QVERIFY2(got == c.want, c.name);
    }
    QVERIFY(ticked);
    QVERIFY(focusOnFirst);
}

void SelectDialogTest::deleteQuestionLayout()
{
    QRect cancel, first;
    int height = 0;
    bool optionShown = true, focusOnCancel = false;
    QString cancelText;
    WhenChoiceShows([&](QDialog* d) {
        optionShown = d->findChild<QCheckBox*>(QStringLiteral("cbOption"))->isVisible();
        cancelText = Button(d, "btnCancel")->text();
        focusOnCancel = d->focusWidget() == Button(d, "btnCancel");
        cancel = Button(d, "btnCancel")->geometry();
        first = Button(d, "btn0")->geometry();
        height = d->height();
        d->reject();
    });
    // With no option text and two answers, the test expects the option box hidden, a Cancel button
    // added after the answers and focused, and -1 when the dialog is rejected.
    QCOMPARE(gui::ShowSelectDialog("Delete directory", "Delete \"/tmp/x\"", mtConfirmation, gui::fsBold,
                                   {"Definitely", "To recycle bin"}, "", 0, -1, ""),
             -1);
    QVERIFY(!optionShown);
    QCOMPARE(cancelText, QStringLiteral("Cancel"));
    QVERIFY(focusOnCancel);
    // One right-aligned row: answers first, cancel on the right.
    QCOMPARE(cancel.top(), first.top());
    QVERIFY(cancel.left() > first.left());
    QVERIFY(cancel.bottom() < height);
}

QTEST_MAIN(SelectDialogTest)
#include "SelectDialogTest.moc"
