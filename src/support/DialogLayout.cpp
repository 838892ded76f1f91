/*
 * Pure placement and layout arithmetic for dialogs, with no shared state; every screen query takes
 * a TScreenLayout snapshot. Monitor choice works by overlap area first and by distance second.
 * ChooseWorkArea picks a work area, CenteredIn and FitToWorkArea place a window inside it, and
 * SelectDialogLayout computes the label, option and button rectangles of a choice dialog from font
 * and DPI measures.
 */
#include "support/DialogLayout.h"

#include <algorithm>
#include <limits>

namespace lorvane {

int ModalResultOf(TMsgDlgBtn button)
{
    // Indexed by the button's enum value, so the entries must follow TMsgDlgBtn's order.
    static constexpr int kResults[kMsgDlgBtnCount] = {mrYes,   mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                                      mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrHelp,  mrClose};
    return kResults[button];
}

TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons)
{
    // OK wins over Yes; a set with neither falls back to Retry.
    if (HasButton(buttons, mbOK)) return mbOK;
    if (HasButton(buttons, mbYes)) return mbYes;
    return mbRetry;
}

namespace {

long long OverlapArea(const TRect& a, const TRect& b)
{
    const long long w = std::min(a.Right(), b.Right()) - std::max(a.Left, b.Left);
    const long long h = std::min(a.Bottom(), b.Bottom()) - std::max(a.Top, b.Top);
    // Touching or disjoint rectangles give 0, because Right() and Bottom() lie just outside.
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from p to the nearest point of r (0 inside).
long long DistanceSquared(const TRect& r, TPoint p)
{
    // Right() is exclusive: with Left 0 and Width 100, X 100 is 1 away.
    const long long dx = p.X < r.Left ? r.Left - p.X : p.X >= r.Right() ? p.X - r.Right() + 1 : 0;
    const long long dy = p.Y < r.Top ? r.Top - p.Y : p.Y >= r.Bottom() ? p.Y - r.Bottom() + 1 : 0;
    return dx * dx + dy * dy;
}

}  // namespace

std::size_t MonitorNearest(const TScreenLayout& layout, TPoint p)
{
    std::size_t best = layout.Primary;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < layout.Monitors.size(); ++i) {
        const long long d = DistanceSquared(layout.Monitors[i].Bounds, p);
        // Strict less-than lets the lowest index win ties; with no monitors, Primary is returned.
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

std::size_t MonitorOfRect(const TScreenLayout& layout, const TRect& window)
{
    std::size_t best = layout.Monitors.size();
    long long bestArea = 0;
    for (std::size_t i = 0; i < layout.Monitors.size(); ++i) {
        const long long area = OverlapArea(layout.Monitors[i].Bounds, window);
        if (area > bestArea) best = i, bestArea = area;
    }
    // Only when no monitor overlaps at all is the window's centre used to find the nearest one.
    if (best < layout.Monitors.size()) return best;
    return MonitorNearest(layout, {window.Left + window.Width / 2, window.Top + window.Height / 2});
}

TRect ChooseWorkArea(const TScreenLayout& layout, TDefaultMonitor monitor)
{
    const auto& monitors = layout.Monitors;
    switch (monitor) {
    case dmDesktop: {
        // The bounding box of all work areas, gaps between monitors included.
        int left = std::numeric_limits<int>::max(), top = left;
        int right = std::numeric_limits<int>::min(), bottom = right;
        for (const TMonitor& m : monitors) {
            left = std::min(left, m.WorkArea.Left), top = std::min(top, m.WorkArea.Top);
            right = std::max(right, m.WorkArea.Right()), bottom = std::max(bottom, m.WorkArea.Bottom());
        }
        return {left, top, right - left, bottom - top};
    }
    case dmMainForm:
        if (layout.MainWindow) return monitors[MonitorOfRect(layout, *layout.MainWindow)].WorkArea;
        break;
    case dmActiveForm:
        if (layout.ActiveWindow) return monitors[MonitorOfRect(layout, *layout.ActiveWindow)].WorkArea;
        break;
    case dmPrimary:
        break;
    }
    // Main or active form modes without that window also end here.
    return monitors[layout.Primary].WorkArea;
}

TPoint CenteredIn(const TRect& Area, int Width, int Height)
{
    return {Area.Left + (Area.Width - Width) / 2, Area.Top + (Area.Height - Height) / 2};
}

void FitToWorkArea(int& X, int& Y, int Width, int Height, const TRect& WorkArea)
{
    // The right and bottom checks run first, so a window wider than the area ends up 20 in from
    // the left edge.
    if (X + Width > WorkArea.Right()) X = WorkArea.Right() - Width - 20;
    if (X < WorkArea.Left) X = WorkArea.Left + 20;
    if (Y + Height > WorkArea.Bottom()) Y = WorkArea.Bottom() - Height - 30;
    if (Y < WorkArea.Top) Y = WorkArea.Top + 20;
}

void FitToWorkArea(int& X, int& Y, int Width, int Height, const TScreenLayout& layout)
{
    FitToWorkArea(X, Y, Width, Height, layout.Monitors[MonitorNearest(layout, {X, Y})].WorkArea);
}

std::optional<TPoint> PlacedPosition(TPoint Pos, bool Above, const TRect& Current, const TScreenLayout& layout)
{
    // A negative coordinate keeps the current one; both negative means no move.
    if (Pos.X < 0 && Pos.Y < 0) return std::nullopt;
    if (Pos.X < 0) Pos.X = Current.Left;
    if (Pos.Y < 0) Pos.Y = Current.Top;
    // With Above, Pos gives the bottom edge of the window.
    if (Above) Pos.Y -= Current.Height;
    FitToWorkArea(Pos.X, Pos.Y, Current.Width, Current.Height, layout);
    return Pos;
}

int MaxLineWidth(const std::string& Text, const std::function<int(std::string_view)>& Measure)
{
    const std::string_view text = Text;
    int widest = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t cr = text.find("\r\n", at);
        if (cr == std::string_view::npos) {
            widest = std::max(widest, Measure(text.substr(at)));
            break;
        }
        // The line keeps its CR.
        widest = std::max(widest, Measure(text.substr(at, cr + 1 - at)));
        at = cr + 2;
        // The loop ends unless at least two characters follow the CR LF, so "ab\r\nc" measures
        // only "ab\r".
        if (at + 1 >= text.size()) break;
    }
    return widest;
}

namespace {

// n * num / den rounded half away from zero, as the measures of a dialog are.
int MulDivRound(int n, int num, int den)
{
    const long long p = static_cast<long long>(n) * num;
    // Example: 5*3/2 = 7.5 gives 8, and -7.5 gives -8.
    const long long q = (p >= 0 ? p + den / 2 : p - den / 2) / den;
    return static_cast<int>(q);
}

}  // namespace

TSelectLayout SelectDialogLayout(const TSelectLayoutInput& in)
{
    const int dpi = in.Dpi > 0 ? in.Dpi : 96;
    const auto scaled = [dpi](int n) { return MulDivRound(n, dpi, 96); };
    const int fh = in.FontHeight < 0 ? -in.FontHeight : in.FontHeight;
    const int answers = in.Answers > 0 ? in.Answers : 0;

    TSelectLayout out;
    const int bw = scaled(in.ButtonWidth > 0 ? in.ButtonWidth : 105);
    // At 96 DPI with the default width, w is 70 + 315 = 385, so the label is at least 385 - 60 =
    // 325 wide; a wider text widens the dialog.
    int w = scaled(70) + 3 * bw;
    const int l = scaled(50), m = scaled(10);
    int t = in.Bold ? MulDivRound(in.TextWidth, 5, 4) : in.TextWidth;
    if (t < w - l - m) t = w - l - m;
    else w = l + t + m;
    out.Label = {l, scaled(10), t, MulDivRound(fh, 12, 10) * (in.Lines > 0 ? in.Lines : 1)};

    int y = out.Label.Bottom() + 15;
    const int bh = MulDivRound(fh, 24, 10);
    const int rowStep = MulDivRound(bh, 30, 26);
    out.ClientWidth = w;

    if (in.HasOption) {
        out.Option = {l, y - 5, w - l - 10, scaled(in.OptionHeight)};
        y += out.Option.Height;
        if (in.PreSelection > 0) out.OptionChecked = (in.PreSelection & 256) != 0;
    }

    // The extra button, with result -1, closes the list.
    const int total = answers + 1;
    const int rows = answers / 3;
    // Example: 4 answers give one full row of 0, 1 and 2, then 2 buttons holding 3 and -1.
    const int rest = total - 3 * rows;
    const int x0 = w - 3 * (bw + 5) - 5;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) out.Buttons.push_back({{x0 + c * (bw + 5), y, bw, bh}, 3 * r + c});
        y += rowStep;
    }
    for (int c = 0; c < rest; ++c) {
        const int k = 3 * rows + c;
        // c - rest + 3 right-aligns a short last row under the full rows.
        out.Buttons.push_back({{x0 + (c - rest + 3) * (bw + 5), y, bw, bh}, k == total - 1 ? -1 : k});
    }
    out.ClientHeight = y + rowStep + 5;

    // A positive PreSelection packs the focus index in its low byte and the option state in bit
    // 256; an index past the answers, or a negative one, focuses the last button.
    int focus = in.PreSelection > 0 ? (in.PreSelection & 255) : in.PreSelection;
    if (focus > answers) focus = -1;
    out.Focus = focus < 0 ? answers : focus;
    return out;
}

}  // namespace lorvane
