// Placement of boxes and windows, the default button of a box and the
// measuring of multi-line text, computed without a screen.
#include <gtest/gtest.h>

#include <vector>

#include "support/DialogLayout.h"

using namespace lorvane;

namespace {

// One 1920 x 1080 monitor with a 40-pixel panel at the bottom.
const TScreenLayout kOne{{{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}, 0, {}, {}};

// Two monitors side by side; the right one is the primary and has a panel on top.
TScreenLayout Two(std::optional<TRect> main = {}, std::optional<TRect> active = {})
{
    // TRect reads as left, top, width and height: the primary's work area starts at y 30 and is
    // 1050 high, ending at 1080.
    return {{{{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}}, {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}}, 1, main, active};
}

TEST(FitToWorkArea, MovesIntoTheWorkAreaOfTheNearestMonitor)
{
    struct Case {
        const char* name;
        TScreenLayout layout;
        int x, y, w, h;
        int wantX, wantY;
    };
    // Expected values follow a margin of 20 on the right, left and top and 30 at the bottom of the
    // work area: 1920 - 300 - 20 = 1600, 1040 - 200 - 30 = 810, 30 + 20 = 50. A window wider than
    // the area is first pushed to -100 and then back to 20, so the left rule wins.
    const Case kCases[] = {
        {"inside stays", kOne, 100, 100, 300, 200, 100, 100},
        {"past the right edge", kOne, 1900, 100, 300, 200, 1600, 100},
        {"negative X only", kOne, -1, 300, 300, 200, 20, 300},
        {"past the bottom", kOne, 100, 1000, 300, 200, 100, 810},
        {"above the top", kOne, 100, -50, 300, 200, 100, 20},
        {"wider than the area: the left rule wins", kOne, 0, 0, 2000, 200, 20, 0},
        {"left monitor's own area", Two(), -1000, 900, 300, 200, -1000, 794},
        {"top panel of the primary", Two(), 500, 10, 300, 200, 500, 50},
        {"point beyond every monitor goes to the nearest", Two(), 2500, 2000, 300, 200, 1600, 850},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int x = c.x, y = c.y;
        FitToWorkArea(x, y, c.w, c.h, c.layout);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}

TEST(ChooseWorkArea, FollowsTheMonitorChoice)
{
    const TRect left{-1280, 0, 1280, 1024}, right{0, 30, 1920, 1050};
    const TRect onLeft{-900, 100, 400, 300}, onRight{200, 200, 400, 300};
    // Mostly on the left monitor, a little on the right one.
    const TRect straddling{-300, 100, 400, 300};
    struct Case {
        const char* name;
        TScreenLayout layout;
        TDefaultMonitor monitor;
        TRect want;
    };
    // The desktop area spans -1280 to 1920 (width 3200) and 0 to 1080. The straddling window has
    // 300 pixels on the left monitor and 100 on the right, so it belongs to the left one.
    const Case kCases[] = {
        {"desktop: every work area", Two(), dmDesktop, {-1280, 0, 3200, 1080}},
        {"primary", Two(onLeft, onLeft), dmPrimary, right},
        {"main window's monitor", Two(onLeft, onRight), dmMainForm, left},
        {"active window's monitor", Two(onLeft, onRight), dmActiveForm, right},
        {"no main window: the primary", Two({}, onLeft), dmMainForm, right},
        {"no active window: the primary", Two(onLeft, {}), dmActiveForm, right},
        {"a window on two monitors belongs to the larger part", Two(straddling), dmMainForm, left},
        {"a window off every monitor: the nearest", Two(TRect{-3000, 50, 100, 100}), dmMainForm, left},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseWorkArea(c.layout, c.monitor), c.want);
    }
    // Centred in the primary's work area: 0 + (1920 - 400) / 2 = 760 and 30 + (1050 - 200) / 2 =
    // 455.
    EXPECT_EQ(CenteredIn(right, 400, 200), (TPoint{760, 455}));
}

TEST(PlacedPosition, CentresFillsInAndFits)
{
    const TRect form{300, 400, 200, 100};
    struct Case {
        const char* name;
        TPoint pos;
        bool above;
        std::optional<TPoint> want;
    };
    // No value means the form is centred. With above set, y becomes the point minus the form's
    // height (500 - 100 = 400); 50 - 100 is fitted back to 20. 1800 is pulled to 1920 - 200 - 20 =
    // 1700.
    const Case kCases[] = {
        {"both negative: centred", {-1, -1}, false, std::nullopt},
        {"at the point", {50, 60}, false, TPoint{50, 60}},
        {"negative X keeps the form's left edge", {-5, 60}, false, TPoint{300, 60}},
        {"negative Y keeps the form's top edge", {50, -5}, false, TPoint{50, 400}},
        {"above: the point is the bottom-left corner", {50, 500}, true, TPoint{50, 400}},
        {"above near the top is fitted", {50, 50}, true, TPoint{50, 20}},
        {"past the right edge", {1800, 60}, false, TPoint{1700, 60}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlacedPosition(c.pos, c.above, form, kOne), c.want);
    }
}

TEST(MessageButtons, DefaultButtonAndResults)
{
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        TMsgDlgBtn want;
    };
    // The cases fit OK first, then Yes, and Retry otherwise.
    const Case kCases[] = {
        {"Abort, Retry, Ignore", ButtonSet({mbAbort, mbRetry, mbIgnore}), mbRetry},
        {"Yes, No", ButtonSet({mbYes, mbNo}), mbYes},
        {"OK, Cancel", ButtonSet({mbOK, mbCancel}), mbOK},
        {"Yes, No, OK", ButtonSet({mbYes, mbNo, mbOK}), mbOK},
        {"Close only: Retry although absent", ButtonSet({mbClose}), mbRetry},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultButtonOf(c.buttons), c.want);
    }
    // ButtonSet makes a bit mask: Yes and No are bits 0 and 1, Close is bit 11.
    EXPECT_EQ(ButtonSet({mbYes, mbNo}), 0x3);
    EXPECT_EQ(ButtonSet({mbClose}), 0x800);
    EXPECT_EQ(ModalResultOf(mbOK), 1);
    EXPECT_EQ(ModalResultOf(mbCancel), 2);
    EXPECT_EQ(ModalResultOf(mbYes), 6);
    EXPECT_EQ(ModalResultOf(mbNo), 7);
}

TEST(MaxLineWidth, MeasuresEachLineWithItsCr)
{
    // One unit per byte, so a CR counts.
    const auto measure = [](std::string_view s) { return static_cast<int>(s.size()); };
    struct Case {
        const char* text;
        int want;
    };
    // The LF is not counted but the CR is: "ab\r\ncdef" measures "ab\r" as 3 and "cdef" as 4.
    // "a\r\nb" gives 2, because the last line is one character long and is never measured.
    const Case kCases[] = {
        {"", 0},
        {"abc", 3},
        {"ab\r\ncdef", 4},
        {"abcdef\r\ncd", 7},
        // The scan stops when the next line would begin at the last character.
        {"ab\r\nwxyz1", 5},
        {"a\r\nlongest", 7},
        {"a\r\nb", 2},
        {"a\r\n", 2},
        {"a\r\n\r\nxyz", 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MaxLineWidth(c.text, measure), c.want);
    }
}

}  // namespace

TEST(SelectDialogLayout, RowsOfThreeEndingInTheCancelButton)
{
    struct Button {
        int x, y, tag;
    };
    struct Case {
        const char* name;
        TSelectLayoutInput in;
        int wantWidth, wantHeight;
        std::vector<Button> want;
        int wantFocus;
        bool wantChecked;
    };
    // Tahoma 11 pixels at 96 dpi: lines of 13, buttons of 26, rows 30 apart.
    const Case kCases[] = {
        {"two answers: one row, cancel rightmost", {.Answers = 2}, 385, 73,
         {{50, 38, 0}, {160, 38, 1}, {270, 38, -1}}, 2, false},
        {"three answers: full row, cancel alone on the right", {.Answers = 3}, 385, 103,
         {{50, 38, 0}, {160, 38, 1}, {270, 38, 2}, {270, 68, -1}}, 3, false},
        {"five answers: last row holds 3, 4 and cancel", {.Answers = 5, .PreSelection = 4}, 385, 103,
         {{50, 38, 0}, {160, 38, 1}, {270, 38, 2}, {50, 68, 3}, {160, 68, 4}, {270, 68, -1}}, 4, false},
        {"PreSelection 256 ticks the option and focuses the first answer",
         {.Answers = 2, .HasOption = true, .PreSelection = 256}, 385, 99,
         {{50, 64, 0}, {160, 64, 1}, {270, 64, -1}}, 0, true},
        {"PreSelection 9 beyond two answers focuses cancel", {.Answers = 2, .PreSelection = 9}, 385, 73,
         {{50, 38, 0}, {160, 38, 1}, {270, 38, -1}}, 2, false},
        {"option without bit 256 starts unticked", {.Answers = 2, .HasOption = true, .PreSelection = 1}, 385, 99,
         {{50, 64, 0}, {160, 64, 1}, {270, 64, -1}}, 1, false},
        {"bold question wider than the minimum widens by a quarter",
         {.TextWidth = 400, .Bold = true, .Answers = 2}, 560, 73,
         {{225, 38, 0}, {335, 38, 1}, {445, 38, -1}}, 2, false},
        {"plain question of the same width", {.TextWidth = 400, .Answers = 2}, 460, 73,
         {{125, 38, 0}, {235, 38, 1}, {345, 38, -1}}, 2, false},
        {"two lines lower the buttons by a line", {.Lines = 2, .Answers = 2}, 385, 86,
         {{50, 51, 0}, {160, 51, 1}, {270, 51, -1}}, 2, false},
        {"144 dpi scales widths and margins", {.Dpi = 144, .FontHeight = 16, .Answers = 2}, 579, 98,
         {{85, 49, 0}, {248, 49, 1}, {411, 49, -1}}, 2, false},
        {"own button width", {.Answers = 2, .ButtonWidth = 80}, 310, 73,
         {{50, 38, 0}, {135, 38, 1}, {220, 38, -1}}, 2, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TSelectLayout got = SelectDialogLayout(c.in);
        EXPECT_EQ(got.ClientWidth, c.wantWidth);
        EXPECT_EQ(got.ClientHeight, c.wantHeight);
        ASSERT_EQ(got.Buttons.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got.Buttons[i].Rect.Left, c.want[i].x);
            EXPECT_EQ(got.Buttons[i].Rect.Top, c.want[i].y);
            EXPECT_EQ(got.Buttons[i].Tag, c.want[i].tag);
            // Every button has the same width as the first.
            EXPECT_EQ(got.Buttons[i].Rect.Width, got.Buttons[0].Rect.Width);
        }
        // Focus is an index into Buttons: PreSelection picks that answer, bit 256 ticks the option
        // and leaves 0, and a value past the answers selects the cancel button.
        EXPECT_EQ(got.Focus, c.wantFocus);
        EXPECT_EQ(got.OptionChecked, c.wantChecked);
        EXPECT_EQ(got.Option.Height > 0, c.in.HasOption);
    }
}
