// A question answered by one of several push buttons, with an optional
// check box whose state comes back with the answer.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "support/DialogLayout.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace lorvane::gui {

// Font styles of the question; bold is bit 0.
enum TCaptionStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TSelectDialog final : public QDialog {
public:
    explicit TSelectDialog(QWidget* Parent = nullptr);

    // Returns the index of the pressed answer, plus 256 when the option was
    // ticked; -1 for the cancel button, Escape or closing. ACaption's lines
    // end in CR LF; ButtonWidth is at 96 dpi (0: 105); PreSelection is the
    // focused button with the option's first state in bit 256 (-1: cancel);
    // an empty DefaultButton is the translated "Cancel".
    int Execute(TPoint APos, const std::string& ATitle, const std::string& ACaption, TMsgDlgType DlgType,
                int ACaptionFormat, const std::vector<std::string>& AButtons, const std::string& AOption,
                int ButtonWidth, int PreSelection, const std::string& DefaultButton);

private:
    void ButtonClick(int Tag);

    QLabel* lbCaption = nullptr;
    QLabel* imgIcon = nullptr;
    QCheckBox* cbOption = nullptr;
    std::vector<QPushButton*> Buttons;
    int Selection = -1;
};

// One dialog for one question, centred, destroyed afterwards.
int ShowSelectDialog(const std::string& ATitle, const std::string& ACaption, TMsgDlgType DlgType, int ACaptionFormat,
                     const std::vector<std::string>& AButtons, const std::string& AOption, int ButtonWidth,
                     int PreSelection, const std::string& DefaultButton);

}  // namespace lorvane::gui
