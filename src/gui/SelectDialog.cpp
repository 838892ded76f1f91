/*
 * Shows a modal message dialog with a caption text, an optional check box and a row of answer
 * buttons, and returns which button was pressed. Execute measures the caption and passes the sizes
 * to SelectDialogLayout. It then places the label, option and buttons at the rectangles that
 * layout returns. The buttons are created for each call and deleted afterwards; ButtonClick
 * records a button's tag before the dialog is accepted. ShowSelectDialog runs a one-off dialog at
 * DefaultDialogPos.
 */
#include "gui/SelectDialog.h"

#include <cstdlib>

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "gui/Dialogs.h"
#include "support/Paths.h"
#include "support/Translate.h"

namespace lorvane::gui {

namespace {

QRect QtRect(const TRect& r) { return {r.Left, r.Top, r.Width, r.Height}; }

QIcon KindIcon(const QStyle* style, TMsgDlgType kind)
{
    // Both tables are indexed by TMsgDlgType, so their order has to follow that enum's first four
    // values: warning, error, information, question.
    static constexpr QStyle::StandardPixmap kIcons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                        QStyle::SP_MessageBoxInformation,
                                                        QStyle::SP_MessageBoxQuestion};
    static constexpr const char* kThemed[] = {"dialog-warning", "dialog-error", "dialog-information", "dialog-question"};
    // The theme's icon of that name is preferred, with the style's standard message box icon as
    // fallback.
    return QIcon::fromTheme(QString::fromLatin1(kThemed[kind]), style->standardIcon(kIcons[kind]));
}

}  // namespace

TSelectDialog::TSelectDialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SelectDialog"));
    setWindowTitle(gui::ToQt(Translate("dialogs", "Dialog")));
    lbCaption = new QLabel(this);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setWordWrap(true);
    lbCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    // The icon sits at a fixed spot on the left; the caption, option and buttons are placed by the
    // layout instead.
    imgIcon->setGeometry(5, 15, 32, 32);
    cbOption = new QCheckBox(this);
    cbOption->setObjectName(QStringLiteral("cbOption"));
    resize(385, 145);
}

int TSelectDialog::Execute(TPoint APos, const std::string& ATitle, const std::string& ACaption, TMsgDlgType DlgType,
                           int ACaptionFormat, const std::vector<std::string>& AButtons, const std::string& AOption,
                           int ButtonWidth, int PreSelection, const std::string& DefaultButton)
{
    setWindowTitle(gui::ToQt(ATitle));
    QFont captionFont = font();
    // ACaptionFormat is a set of fs flags, and each flag switches one font property.
    captionFont.setBold(ACaptionFormat & fsBold);
    captionFont.setItalic(ACaptionFormat & fsItalic);
    captionFont.setUnderline(ACaptionFormat & fsUnderline);
    captionFont.setStrikeOut(ACaptionFormat & fsStrikeOut);
    lbCaption->setFont(captionFont);

    const QScreen* screen = this->screen();
    TSelectLayoutInput in;
    // Rounded to the nearest whole dpi, with 96 when the dialog has no screen.
    in.Dpi = screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96;
    in.FontHeight = QFontInfo(captionFont).pixelSize();
    in.TextWidth = MaxLineWidth(ACaption, QFontMetrics(font()));
    in.Lines = CountLines(ACaption);
    in.Bold = (ACaptionFormat & fsBold) != 0;
    in.Answers = static_cast<int>(AButtons.size());
    in.ButtonWidth = ButtonWidth;
    in.HasOption = !AOption.empty();
    in.OptionHeight = 26;
    in.PreSelection = PreSelection;
    const TSelectLayout layout = SelectDialogLayout(in);

    lbCaption->setGeometry(QtRect(layout.Label));
    lbCaption->setText(gui::ToQt(ACaption));
    cbOption->setChecked(false);
    if (AOption.empty()) {
        cbOption->hide();
    } else {
        cbOption->setGeometry(QtRect(layout.Option));
        cbOption->setText(gui::ToQt(AOption));
        cbOption->setChecked(layout.OptionChecked);
        cbOption->show();
    }
    if (DlgType == mtCustom) {
        imgIcon->hide();
    } else {
        imgIcon->setPixmap(KindIcon(style(), DlgType).pixmap(32, 32));
        imgIcon->show();
    }

    Buttons.clear();
    for (const TSelectButtonPlace& place : layout.Buttons) {
        // A negative tag marks the cancel button, whose caption is DefaultButton or the translated
        // "Cancel" when that is empty; other tags index AButtons.
        const bool cancel = place.Tag < 0;
        const std::string caption = !cancel ? AButtons[static_cast<std::size_t>(place.Tag)]
                                    : DefaultButton.empty() ? Translate("dialogs", "Cancel")
                                                            : DefaultButton;
        auto* button = new QPushButton(gui::ToQt(caption), this);
        button->setObjectName(cancel ? QStringLiteral("btnCancel") : QStringLiteral("btn%1").arg(place.Tag));
        button->setGeometry(QtRect(place.Rect));
        const int tag = place.Tag;
        // Each button records its own tag and then closes the dialog with accept.
        connect(button, &QPushButton::clicked, this, [this, tag] {
            ButtonClick(tag);
            accept();
        });
        button->show();
        Buttons.push_back(button);
    }
    // Tab order follows the buttons, the option first.
    QWidget* previous = cbOption;
    for (QPushButton* b : Buttons) {
        setTabOrder(previous, b);
        previous = b;
    }
    setFixedSize(layout.ClientWidth, layout.ClientHeight);
    PlaceFormAt(this, APos, false);

    // Stays -1 if the dialog closes without a button, e.g. through the close box or Escape.
    Selection = -1;
    // layout.Focus indexes Buttons, so the layout must return at least one button.
    Buttons[static_cast<std::size_t>(layout.Focus)]->setFocus();
    Buttons[static_cast<std::size_t>(layout.Focus)]->setDefault(true);
    exec();

    int result = Selection;
    // The checked option adds 256, e.g. tag 2 with the box checked returns 258; a negative result
    // never gets it.
    if (result >= 0 && cbOption->isChecked()) result += 256;
    // The buttons are made anew on each Execute, so they are deleted here before the next call.
    for (auto it = Buttons.rbegin(); it != Buttons.rend(); ++it) delete *it;
    Buttons.clear();
    return result;
}

void TSelectDialog::ButtonClick(int Tag) { Selection = Tag; }

int ShowSelectDialog(const std::string& ATitle, const std::string& ACaption, TMsgDlgType DlgType, int ACaptionFormat,
                     const std::vector<std::string>& AButtons, const std::string& AOption, int ButtonWidth,
                     int PreSelection, const std::string& DefaultButton)
{
    TSelectDialog dialog;
    return dialog.Execute(DefaultDialogPos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons, AOption, ButtonWidth,
                          PreSelection, DefaultButton);
}

}  // namespace lorvane::gui
