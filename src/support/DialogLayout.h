// What a message box and a placed window compute without a screen: the
// button set of a box, its default button and result codes, where a window
// goes inside the work area of a monitor, which monitor a centred box uses,
// and the width of multi-line text for a given measure.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right() && p.Y >= Top && p.Y < Bottom(); }
    bool operator==(const TRect&) const = default;
};

// A point with both coordinates negative asks for a centred box; every box
// the program shows uses this one.
inline constexpr TPoint DefaultDialogPos{-1, -1};

// The box kinds, in this order; the kind picks the icon and the standard title.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button numbers: bit n of a button set is button n.
enum TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
inline constexpr int kMsgDlgBtnCount = 12;
using TMsgDlgButtons = std::uint16_t;
constexpr TMsgDlgButtons ButtonSet(std::initializer_list<TMsgDlgBtn> buttons)
{
    TMsgDlgButtons set = 0;
    for (const TMsgDlgBtn b : buttons) set = static_cast<TMsgDlgButtons>(set | (1u << b));
    return set;
}
constexpr bool HasButton(TMsgDlgButtons set, TMsgDlgBtn b) { return (set >> b) & 1u; }

// The result codes a box returns.
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
    mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};
int ModalResultOf(TMsgDlgBtn button);

// The default button MessageDialog picks: OK when in the set, else Yes when
// in the set, else Retry (even when Retry is not in the set).
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons);

// Which monitor a centred box appears on.
enum TDefaultMonitor : std::uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

struct TMonitor {
    TRect Bounds;
    TRect WorkArea;  // the monitor without panels and task bars
};
struct TScreenLayout {
    std::vector<TMonitor> Monitors;
    std::size_t Primary = 0;
    std::optional<TRect> MainWindow;    // frame of the program's main window, if shown
    std::optional<TRect> ActiveWindow;  // frame of the active window, if any
};

// The monitor a window mostly lies on (largest overlap; without any, the
// one nearest to its centre). Layout must have a monitor.
std::size_t MonitorOfRect(const TScreenLayout& layout, const TRect& window);
// The monitor holding the point, else the nearest one.
std::size_t MonitorNearest(const TScreenLayout& layout, TPoint p);
// The work area a centred box uses: the whole desktop (all work areas'
// bounding rectangle) for dmDesktop; the primary monitor's; or that of the
// monitor of the main or the active window, the primary's when that window
// does not exist.
TRect ChooseWorkArea(const TScreenLayout& layout, TDefaultMonitor monitor);
// The top-left corner of a Width x Height rectangle centred in Area.
TPoint CenteredIn(const TRect& Area, int Width, int Height);

// Moves X, Y (top-left corner of a Width x Height rectangle) into the work
// area of the monitor nearest to that point: off the right edge gives
// right - Width - 20, off the left left + 20, off the bottom
// bottom - Height - 30, off the top top + 20, in this order.
void FitToWorkArea(int& X, int& Y, int Width, int Height, const TScreenLayout& layout);
void FitToWorkArea(int& X, int& Y, int Width, int Height, const TRect& WorkArea);

// Where PlaceFormAt puts a window whose frame is Current: nullopt for a
// centred one (Pos both negative); else Pos with a negative coordinate
// replaced by the window's own, the window's height subtracted from Y when
// Above (Pos is then its bottom-left corner), fitted into the work area.
std::optional<TPoint> PlacedPosition(TPoint Pos, bool Above, const TRect& Current, const TScreenLayout& layout);

// The widest line of Text (lines end in CR LF), as Measure gives it. Each
// line is measured with its CR; the scan ends after a line without a
// following CR LF, or when the next line would begin at or after the last
// character. An empty text measures 0.
int MaxLineWidth(const std::string& Text, const std::function<int(std::string_view)>& Measure);

// The choice dialog without a screen: where its question, option and
// buttons go and which button has the focus. Sizes in pixels of a screen of
// Dpi dots per inch; ButtonWidth and the fixed measures are given at 96 dpi.
struct TSelectLayoutInput {
    int Dpi = 96;
    int FontHeight = 11;      // the label font's height in pixels (sign ignored)
    int TextWidth = 0;        // MaxLineWidth of the question in the plain font
    int Lines = 1;            // lines of the question
    bool Bold = false;        // bold questions are measured a quarter wider
    int Answers = 1;          // one button each; the cancel button comes after them
    int ButtonWidth = 0;      // 0: 105
    bool HasOption = false;
    int OptionHeight = 26;    // at 96 dpi
    int PreSelection = -1;    // focused button; bit 256 ticks the option
};

struct TSelectButtonPlace {
    TRect Rect;
    int Tag = 0;  // answer index, -1 for the cancel button
};

struct TSelectLayout {
    int ClientWidth = 0, ClientHeight = 0;
    TRect Label;
    TRect Option;               // empty when there is none
    bool OptionChecked = false;
    std::vector<TSelectButtonPlace> Buttons;  // answers, then the cancel button
    int Focus = 0;              // index into Buttons
};

// Buttons go three to a row; the last row is right-aligned and ends in the
// cancel button. A PreSelection beyond the answers or negative focuses the
// cancel button.
TSelectLayout SelectDialogLayout(const TSelectLayoutInput& in);

}  // namespace lorvane
