// Message boxes and window placement on the screens Qt reports. The
// arithmetic lives in support/DialogLayout.h; this is the part with widgets.
#pragma once

#include <string>

#include <QString>

#include "support/DialogLayout.h"

class QFontMetrics;
class QWidget;

namespace lorvane::gui {

// UTF-8 to Qt; the engine's CR LF line breaks become LF.
QString ToQt(const std::string& text);
std::string FromQt(const QString& text);
// File names: the system's encoding of names, not display text.
std::string FileNameFromQt(const QString& name);

// The window that "the main window's monitor" refers to.
void SetMainWindow(QWidget* window);
// The screens, their work areas, the main and the active window now.
TScreenLayout CurrentScreenLayout();

// A box of Kind with one button per member of Buttons, DefaultButton
// focused, an empty Caption meaning the kind's standard title. Pos both
// negative centres it on the Monitor's work area; otherwise Pos is fitted
// into the work area. It stays on top. Timeout > 0: the box does not block
// the program and answers mrOk by itself after Timeout seconds. Returns the
// pressed button's result code (mrCancel when it was closed otherwise).
int MessageDialogEx(const std::string& Caption, const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                    TMsgDlgBtn DefaultButton, TPoint Pos, int Timeout, TDefaultMonitor Monitor);
// The same with the default button of DefaultButtonOf(Buttons).
int MessageDialog(const std::string& Caption, const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons,
                  TPoint Pos, int Timeout, TDefaultMonitor Monitor);

// Yes/No; true only for Yes.
bool ConfirmDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
bool ConfirmDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
int InfoDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
int InfoDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
int InfoDialog(const std::string& Text, TDefaultMonitor Monitor);
int ErrorDialogAt(TPoint Pos, const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
int ErrorDialog(const std::string& Caption, const std::string& Text, TDefaultMonitor Monitor);
int ErrorDialog(const std::string& Text, TDefaultMonitor Monitor);

// Moves a window into the work area of its monitor.
void FitFormToMonitor(QWidget* Form);
// Places a window at Pos (its bottom-left corner when Above), fitted into the
// work area; Pos both negative centres it on its screen.
void PlaceFormAt(QWidget* Form, TPoint Pos, bool Above);
// The widest line of Text (CR LF line breaks) in the given font.
int MaxLineWidth(const std::string& Text, const QFontMetrics& Metrics);

}  // namespace lorvane::gui
