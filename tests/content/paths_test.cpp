// Paths on the recording surface: construction, the replay that hands them to the surface,
// painting, clipping, the text clip and the convention-card squares. The default page is
// 612 x 792 points at 96 pixels per inch: (x, y) goes to (x * 4/3, 1056 - y * 4/3).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "content/content_runner.h"
#include "content/matrix.h"
#include "driver/driver.h"
#include "support/sanitizers.h"

namespace vellumine {
namespace {

using test::CardDocument;
using test::CDrawnDocument;
using test::FontResources;
using test::kPage;
using test::MultiPage;
using test::OnePage;
using test::Only;
using test::StreamPages;
using Calls = std::vector<std::string>;

// The calls made by a one-page document's content; the page must draw without failing.
Calls Draw(const std::string& pdf) {
    CDrawnDocument d(pdf);
    const std::string outcome = d.DrawOutcome();
    EXPECT_EQ(outcome, "ok");
    return d.PageCalls();
}

Calls DrawContent(const std::string& content) {
    return Draw(OnePage(content));
}

bool Has(const Calls& calls, const std::string& name) {
    return !Only(calls, {name}).empty();
}

// The calls of a stroke with a fresh pen (handle 1) of width 1 in black.
const Calls kStroke = {"EndPath", "ExtCreatePen 65536 1 0x00000000", "SelectObject 1", "StrokePath",
                       "SelectObject 0"};

Calls Then(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(PathConstruction, ElementsReachTheSurfaceOnlyWhenThePathIsPainted) {
    // m opens the path; nothing else is drawn until a painting operator.
    EXPECT_EQ(DrawContent("10 20 m 30 40 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h"),
              (Calls{"BeginPath"}));
    // A second m in the open path opens nothing new.
    EXPECT_EQ(DrawContent("10 20 m 30 40 m"), (Calls{"BeginPath"}));

    EXPECT_EQ(DrawContent("0 0 m 30 0 l 30 30 15 45 0 30 c h 60 60 m 75 60 l S"),
              Then({"BeginPath", "CloseFigure", "MoveToEx 0 1056", "LineTo 40 1056",
                    "PolyBezierTo 40 1016 20 996 0 1016", "CloseFigure", "CloseFigure",
                    "MoveToEx 80 976", "LineTo 100 976", "CloseFigure"},
                   kStroke));
}

TEST(PathConstruction, EveryFigureIsClosedSoALineIsDrawnThereAndBack) {
    EXPECT_EQ(
        DrawContent("10 10 m 20 10 l S"),
        Then({"BeginPath", "CloseFigure", "MoveToEx 13 1043", "LineTo 27 1043", "CloseFigure"},
             kStroke));
    // s appends a close element of its own; b appends none.
    EXPECT_EQ(
        Only(DrawContent("10 10 m 20 10 l s"), {"CloseFigure", "MoveToEx", "LineTo"}),
        (Calls{"CloseFigure", "MoveToEx 13 1043", "LineTo 27 1043", "CloseFigure", "CloseFigure"}));
    EXPECT_EQ(Only(DrawContent("10 10 m 20 10 l b"), {"CloseFigure", "MoveToEx", "LineTo"}),
              (Calls{"CloseFigure", "MoveToEx 13 1043", "LineTo 27 1043", "CloseFigure"}));
}

TEST(PathConstruction, CurvesTakeTheCurrentPointOrRepeatTheEndPoint) {
    // v: the current point is the first control point.
    EXPECT_EQ(Only(DrawContent("0 0 m 10 10 20 0 v S"), {"PolyBezierTo"}),
              (Calls{"PolyBezierTo 0 1056 13 1043 27 1056"}));
    EXPECT_EQ(Only(DrawContent("0 0 m 30 0 l 10 10 20 0 v S"), {"PolyBezierTo"}),
              (Calls{"PolyBezierTo 40 1056 13 1043 27 1056"}));
    // After a curve, the curve's end point is the current point.
    EXPECT_EQ(
        Only(DrawContent("0 0 m 1 2 3 4 30 0 c 10 10 20 0 v S"), {"PolyBezierTo"}),
        (Calls{"PolyBezierTo 1 1053 4 1051 40 1056", "PolyBezierTo 40 1056 13 1043 27 1056"}));
    // y: the end point is also the second control point.
    EXPECT_EQ(Only(DrawContent("0 0 m 10 10 20 0 y S"), {"PolyBezierTo"}),
              (Calls{"PolyBezierTo 13 1043 27 1056 27 1056"}));
}

TEST(PathConstruction, SharedCoordinatesKeepTheFirstPointsDeviceValue) {
    // A quarter turn: page (x, y) = (300 - y, 300 + x), so x picks the device row and y the
    // column. The lines' points take their column from the first point with the same x and
    // their row from the first point with the same y; the curve's points are transformed.
    EXPECT_EQ(Only(DrawContent("0 1 -1 0 300 300 cm 10 10 m 10 50 l 60 50 l "
                               "10 80 10 90 60 90 c S"),
                   {"MoveToEx", "LineTo", "PolyBezierTo"}),
              (Calls{"MoveToEx 387 643",
                     "LineTo 387 643",  // exactly: 333 643
                     "LineTo 333 643",  // exactly: 333 576
                     "PolyBezierTo 293 643 280 643 280 576"}));
    // Later subpaths share the tables of the earlier ones. Exactly, the four corners are
    // (387 643), (387 629), (373 629) and (373 643).
    EXPECT_EQ(Only(DrawContent("0 1 -1 0 300 300 cm 10 10 m 20 10 l 20 20 m 10 20 l S"),
                   {"MoveToEx", "LineTo"}),
              (Calls{"MoveToEx 387 643", "LineTo 387 643", "MoveToEx 387 629", "LineTo 387 629"}));
}

TEST(PathConstruction, SharedCoordinatesKeepTheirValueAmongMany) {
    // Under a turn of 45 degrees a point's device column depends on both of its coordinates,
    // so the value the tables keep for a coordinate shows. Thirty distinct x values, three y
    // values, then the same x values again with other y values: every point takes its column
    // from the first point with its x and its row from the first point with its y.
    std::string content = "1 1 -1 1 0 0 cm";
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 30; ++i)
        points.emplace_back(i * 3, i % 3);
    for (int i = 29; i >= 0; --i)
        points.emplace_back(i * 3, 10 + i % 2);
    for (size_t k = 0; k < points.size(); ++k)
        content += " " + std::to_string(points[k].first) + " " + std::to_string(points[k].second) +
                   (k == 0 ? " m" : " l");
    CDrawnDocument d(OnePage(content + " S"));
    ASSERT_EQ(d.DrawOutcome(), "ok");
    // The content's matrix onto the page's.
    const CMatrix ctm = Multiply(CMatrix{1, 1, -1, 1, 0, 0}, kPage);
    // The first device value of each coordinate, searched in order.
    const auto first = [](std::vector<std::pair<int, int32_t>>& table, int coord, int32_t device) {
        for (const auto& [c, v] : table)
            if (c == coord) return v;
        table.emplace_back(coord, device);
        return device;
    };
    std::vector<std::pair<int, int32_t>> xs, ys;
    Calls expected;
    for (size_t k = 0; k < points.size(); ++k) {
        const auto [x, y] = points[k];
        const CPoint p = ToDevice(ctm, x, y);
        expected.push_back((k == 0 ? "MoveToEx " : "LineTo ") + std::to_string(first(xs, x, p.x)) +
                           " " + std::to_string(first(ys, y, p.y)));
    }
    EXPECT_EQ(Only(d.PageCalls(), {"MoveToEx", "LineTo"}), expected);
}

// A real that the parser reads as NaN: 32 fraction digits wrap its divisor to 0.
const std::string kNaN = "0." + std::string(32, '0');

TEST(PathConstruction, ANaNCoordinateIsNeverFoundInTheTables) {
    // A NaN coordinate makes both device values of its point 0 (NaN rounds to 0), and the
    // other coordinate keeps that value in its table. The NaN itself equals nothing, so its
    // table value is 0 wherever it appears.
    EXPECT_EQ(Only(DrawContent("0 0 m " + kNaN + " 30 l 10 30 l " + kNaN + " 0 l S"),
                   {"MoveToEx", "LineTo"}),
              (Calls{"MoveToEx 0 1056", "LineTo 0 0", "LineTo 13 0", "LineTo 0 1056"}));
}

TEST(PathConstruction, PathsWithManyPointsReplayInLinearTime) {
    constexpr auto kLimit = std::chrono::seconds(kAddressSanitizer ? 20 : 5);
    // 50,000 distinct x values, y taking seven values; then as many NaN coordinates. Looking
    // each coordinate up by scanning the table would take minutes.
    constexpr int kPoints = 50000;
    std::string distinct = "0 0 m";
    std::string nan = "0 0 m";
    for (int i = 1; i <= kPoints; ++i) {
        distinct += " " + std::to_string(i) + " " + std::to_string(i % 7) + " l";
        nan += " " + kNaN + " " + kNaN + " l";
    }
    for (const std::string* content : {&distinct, &nan}) {
        const auto start = std::chrono::steady_clock::now();
        const Calls calls = DrawContent(*content + " S");
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit);
        const Calls lines = Only(calls, {"LineTo"});
        ASSERT_EQ(lines.size(), static_cast<size_t>(kPoints));
        // 50000 x 4/3 = 66666.7; 50000 % 7 = 6, 1056 - 8 = 1048.
        EXPECT_EQ(lines.back(), content == &distinct ? "LineTo 66667 1048" : "LineTo 0 0");
    }
}

TEST(PathConstruction, RectanglesGoToTheSurfaceAtOnceAxisAligned) {
    EXPECT_EQ(DrawContent("10 20 30 40 re f"),
              (Calls{"BeginPath", "MoveToEx 13 976", "LineTo 53 976", "LineTo 53 1029",
                     "LineTo 13 1029", "LineTo 13 976", "SetPolyFillMode 2", "CloseFigure",
                     "EndPath", "CreateSolidBrush 0x00000000", "SelectObject 1", "FillPath",
                     "SelectObject 0", "DeleteObject 1"}));
    // Under a skew the corners (x, y + h) and (x + w, y) still make an axis-aligned box.
    EXPECT_EQ(DrawContent("1 0 0.5 1 0 0 cm 0 0 20 10 re"),
              (Calls{"BeginPath", "MoveToEx 7 1043", "LineTo 27 1043", "LineTo 27 1056",
                     "LineTo 7 1056", "LineTo 7 1043"}));
    // A rectangle adds no element: the replay holds only the m and l around it, and the open
    // path is not begun again.
    EXPECT_EQ(
        DrawContent("0 0 m 10 20 30 40 re 30 0 l S"),
        Then({"BeginPath", "MoveToEx 13 976", "LineTo 53 976", "LineTo 53 1029", "LineTo 13 1029",
              "LineTo 13 976", "CloseFigure", "MoveToEx 0 1056", "LineTo 40 1056", "CloseFigure"},
             kStroke));
}

TEST(PathConstruction, ALineWithoutAnOpenPathIsDiscardedByTheNextMove) {
    EXPECT_EQ(DrawContent("5 5 l 0 0 m 10 0 l S"),
              Then({"BeginPath", "CloseFigure", "MoveToEx 0 1056", "LineTo 13 1056", "CloseFigure"},
                   kStroke));
    // With no open path, painting draws nothing (f still sets its fill mode).
    EXPECT_EQ(DrawContent("5 5 l h S 5 5 l b 5 5 l n"), (Calls{}));
    EXPECT_EQ(DrawContent("5 5 l f"), (Calls{"SetPolyFillMode 2"}));
}

TEST(PathConstruction, TheElementsOfAStreamEndWithIt) {
    // The path stays open into the next stream of the page, its elements do not.
    CDrawnDocument d(StreamPages({{"0 0 m 10 0 l", "S"}}));
    ASSERT_EQ(d.DrawOutcome(), "ok");
    EXPECT_EQ(d.PageCalls(), Then({"BeginPath", "CloseFigure"}, kStroke));
}

TEST(PathConstruction, ThePathOpenFlagIsPartOfTheSavedState) {
    // Q brings back the open flag of the outer state: the next stroke replays what was added
    // after the inner one ended the path.
    EXPECT_EQ(Only(DrawContent("0 0 m q 10 0 l S Q 20 0 l S"),
                   {"BeginPath", "EndPath", "MoveToEx", "LineTo", "StrokePath"}),
              (Calls{"BeginPath", "MoveToEx 0 1056", "LineTo 13 1056", "EndPath", "StrokePath",
                     "LineTo 27 1056", "EndPath", "StrokePath"}));
}

TEST(Painting, StrokePenWidthIsLineWidthTimesCtmA) {
    const struct {
        const char* ops;
        int width;
    } cases[] = {
        {"", 1},                      // width 0: a one-pixel pen
        {"3 w", 4},                   // 3 x 4/3
        {"1.125 w", 2},               // 1.5 rounds up
        {"0.3 w", 1},                 // 0.4 rounds to 0
        {"-2 w", 1},                  // below 0
        {"2 0 0 2 0 0 cm 3 w", 8},    // the CTM's scale counts
        {"0.5 0 0 9 0 0 cm 3 w", 2},  // only its a
        {"0 1 -1 0 0 0 cm 30 w", 1},  // a quarter turn has a = 0
        {"-1 0 0 1 0 0 cm 3 w", 1},   // a negative a gives a negative width
        {"3 w 2 0 0 2 0 0 cm", 8},    // the CTM at the stroke counts
    };
    for (const auto& c : cases) {
        const Calls calls = DrawContent(std::string(c.ops) + " 0 0 m 10 0 l S");
        EXPECT_EQ(Only(calls, {"ExtCreatePen"}),
                  (Calls{"ExtCreatePen 65536 " + std::to_string(c.width) + " 0x00000000"}))
            << c.ops;
    }
    // Each stroke replaces the pen: the previous one is deleted first.
    // (The pen selected again after the second stroke is whatever the surface returned.)
    const Calls pens = Only(DrawContent("0 0 m 1 0 l S 2 w 0 0 m 1 0 l S"),
                            {"ExtCreatePen", "DeleteObject", "SelectObject"});
    ASSERT_EQ(pens.size(), 7u);
    EXPECT_EQ((Calls{pens.begin(), pens.begin() + 6}),
              (Calls{"ExtCreatePen 65536 1 0x00000000", "SelectObject 1", "SelectObject 0",
                     "DeleteObject 1", "ExtCreatePen 65536 3 0x00000000", "SelectObject 2"}));
}

TEST(Painting, FillRulesAndStrokeAndFill) {
    const Calls square = {"CloseFigure",    "MoveToEx 0 1056", "LineTo 13 1056",
                          "LineTo 13 1043", "CloseFigure",     "EndPath"};
    const std::string path = "1 0 0 RG 0 0 1 rg 0 0 m 10 0 l 10 10 l ";
    const Calls start = {"SetTextColor 0x00ff0000", "BeginPath"};
    const Calls fill = {"CreateSolidBrush 0x00ff0000", "SelectObject 1", "FillPath",
                        "SelectObject 0", "DeleteObject 1"};
    EXPECT_EQ(DrawContent(path + "f"),
              Then(Then(Then(start, {"SetPolyFillMode 2"}), square), fill));
    EXPECT_EQ(DrawContent(path + "F"),
              Then(Then(Then(start, {"SetPolyFillMode 2"}), square), fill));
    EXPECT_EQ(DrawContent(path + "f*"),
              Then(Then(Then(start, {"SetPolyFillMode 1"}), square), fill));
    EXPECT_EQ(DrawContent(path + "b"),
              Then(Then(start, square),
                   {"ExtCreatePen 65536 1 0x000000ff", "SelectObject 1",
                    "CreateSolidBrush 0x00ff0000", "SelectObject 2", "SetPolyFillMode 2",
                    "StrokeAndFillPath", "SelectObject 0", "SelectObject 0", "DeleteObject 2"}));
    // n ends the path without painting.
    EXPECT_EQ(DrawContent(path + "n"), Then(start, square));
}

TEST(Clipping, WThenNLeavesTheClipAlone) {
    const std::string path = "0 0 m 10 0 l 10 10 l ";
    const Calls replay = {"BeginPath",       "SetPolyFillMode 2", "CloseFigure",
                          "MoveToEx 0 1056", "LineTo 13 1056",    "LineTo 13 1043",
                          "CloseFigure",     "EndPath",           "PathToRegion 1"};
    EXPECT_EQ(DrawContent(path + "W n"), Then(replay, {"DeleteObject 1"}));
    // The deleted region is not applied by a later painting operator either.
    EXPECT_FALSE(Has(DrawContent(path + "W n 0 0 m 1 0 l S 0 0 m 1 0 l f"), "SelectClipRgn"));
    // W* uses the even-odd rule.
    EXPECT_EQ(Only(DrawContent(path + "W* n"), {"SetPolyFillMode"}), (Calls{"SetPolyFillMode 1"}));
}

TEST(Clipping, WThenAPaintingOperatorPaintsNothingAndIntersectsTheClip) {
    const std::string path = "0 0 m 10 0 l 10 10 l W ";
    for (const char* paint : {"f", "F", "f*", "S", "s", "b"}) {
        const Calls calls = DrawContent(path + paint);
        for (const char* drawing : {"FillPath", "StrokePath", "StrokeAndFillPath",
                                    "CreateSolidBrush", "ExtCreatePen", "CreatePen"})
            EXPECT_FALSE(Has(calls, drawing)) << paint << " " << drawing;
        ASSERT_GE(calls.size(), 2u) << paint;
        EXPECT_EQ((Calls{calls.end() - 2, calls.end()}),
                  (Calls{"SelectClipRgn 1 1", "DeleteObject 1"}))
            << paint;
    }
    // The clip is applied once: a second painting operator finds no pending region.
    EXPECT_EQ(Only(DrawContent(path + "f 0 0 m 1 0 l S"), {"SelectClipRgn"}),
              (Calls{"SelectClipRgn 1 1"}));
}

TEST(Clipping, ANewClipPathReplacesThePendingRegion) {
    // The second W finds no open path: the pending region is deleted and none is made.
    EXPECT_EQ(
        Only(DrawContent("0 0 m 10 0 l W W f"), {"PathToRegion", "DeleteObject", "SelectClipRgn"}),
        (Calls{"PathToRegion 1", "DeleteObject 1", "PathToRegion 0"}));
    // A clip path of its own replaces it.
    EXPECT_EQ(Only(DrawContent("0 0 m 10 0 l W 0 0 m 20 0 l W f"),
                   {"PathToRegion", "DeleteObject", "SelectClipRgn"}),
              (Calls{"PathToRegion 1", "DeleteObject 1", "PathToRegion 2", "SelectClipRgn 2 1",
                     "DeleteObject 2"}));
}

TEST(Clipping, APendingClipLivesAcrossStreamsAndPages) {
    CDrawnDocument streams(StreamPages({{"0 0 m 10 0 l 10 10 l W", "", "f"}}));
    ASSERT_EQ(streams.DrawOutcome(), "ok");
    EXPECT_EQ(Only(streams.PageCalls(), {"PathToRegion", "SelectClipRgn", "DeleteObject"}),
              (Calls{"PathToRegion 1", "SelectClipRgn 1 1", "DeleteObject 1"}));

    CDrawnDocument pages(MultiPage({"0 0 m 10 0 l 10 10 l W", "BT ET", "S"}));
    ASSERT_EQ(pages.DrawOutcome(), "ok");
    EXPECT_EQ(Only(pages.PageCalls(0), {"PathToRegion", "SelectClipRgn"}),
              (Calls{"PathToRegion 1"}));
    EXPECT_TRUE(pages.PageCalls(1).empty());
    EXPECT_EQ(pages.PageCalls(2), (Calls{"SelectClipRgn 1 1", "DeleteObject 1"}));
}

TEST(TextClip, ModeSevenClipsToThePathAtEndOfText) {
    // Tr 7 opens a path; ET replays it, ends it and intersects the clip with it.
    EXPECT_EQ(DrawContent("BT 7 Tr ET"),
              (Calls{"BeginPath", "CloseFigure", "EndPath", "SelectClipPath 1"}));
    // A path already open stays open with its elements, and goes into the clip.
    EXPECT_EQ(DrawContent("0 0 m 10 0 l BT 7 Tr ET"),
              (Calls{"BeginPath", "CloseFigure", "MoveToEx 0 1056", "LineTo 13 1056", "CloseFigure",
                     "EndPath", "SelectClipPath 1"}));
    // The text drawn in mode 7 goes into the path.
    const Calls text =
        Only(Draw(OnePage("BT /F1 12 Tf 7 Tr 72 720 Td (Hi) Tj ET", FontResources())),
             {"BeginPath", "ExtTextOut", "EndPath", "SelectClipPath"});
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], "BeginPath");
    EXPECT_EQ(text[1].rfind("ExtTextOut 96 96 Hi", 0), 0u) << text[1];
    EXPECT_EQ(text[2], "EndPath");
    EXPECT_EQ(text[3], "SelectClipPath 1");
}

TEST(TextClip, NothingHappensWhenAPaintingOperatorEndedThePath) {
    const Calls painted = DrawContent("BT 7 Tr 0 0 m 10 0 l S ET");
    EXPECT_FALSE(Has(painted, "SelectClipPath"));
    EXPECT_EQ(Only(painted, {"BeginPath", "EndPath"}), (Calls{"BeginPath", "EndPath"}));
    // Mode 7 is kept, but a later text object opens no path.
    EXPECT_EQ(Only(DrawContent("BT 7 Tr ET BT ET"), {"BeginPath", "SelectClipPath"}),
              (Calls{"BeginPath", "SelectClipPath 1"}));
    // Mode 0 at ET leaves the open path for a painting operator.
    const Calls zero = DrawContent("BT 7 Tr 0 Tr ET");
    EXPECT_EQ(zero, (Calls{"BeginPath"}));
}

// A square of the given side at (x, y) drawn with m and l and closed with h, then filled.
std::string Square(double x, double y, double side, const char* paint = "f") {
    auto num = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return num(x) + " " + num(y) + " m " + num(x + side) + " " + num(y) + " l " + num(x + side) +
           " " + num(y + side) + " l " + num(x) + " " + num(y + side) + " l h " + paint;
}

TEST(ConventionCard, SmallSquaresAreOutlinedInTheFillColourWhenTheFlagIsSet) {
    const Calls outline = Draw(CardDocument({"1 0 0 rg " + Square(0, 0, 6.1)}));
    EXPECT_EQ(outline, (Calls{"SetTextColor 0x000000ff",
                              "BeginPath",
                              "SetPolyFillMode 2",
                              "CloseFigure",
                              "MoveToEx 0 1056",
                              "LineTo 8 1056",
                              "LineTo 8 1048",
                              "LineTo 0 1048",
                              "CloseFigure",
                              "CloseFigure",
                              "EndPath",
                              "CreatePen 0 1 0x000000ff",
                              "SelectObject 1",
                              "MoveToEx 0 1048",
                              "LineTo 8 1048",
                              "LineTo 8 1056",
                              "LineTo 0 1056",
                              "LineTo 0 1048",
                              "SelectObject 0",
                              "DeleteObject 1"}));

    // The second size, away from the origin: the outline runs from the device point of
    // (smallest x, largest y) to that of (largest x, smallest y).
    EXPECT_EQ(Only(Draw(CardDocument({Square(100, 200, 8.35)})),
                   {"CreatePen", "MoveToEx", "LineTo", "FillPath"}),
              (Calls{"MoveToEx 133 789", "LineTo 144 789", "LineTo 144 778", "LineTo 133 778",
                     "CreatePen 0 1 0x00000000", "MoveToEx 133 778", "LineTo 144 778",
                     "LineTo 144 789", "LineTo 133 789", "LineTo 133 778"}));
}

TEST(ConventionCard, OnlySquaresOfTheTwoSizesInFillsWithTheFlagAreOutlined) {
    struct Case {
        const char* what;
        std::string content;
        bool flag;
        bool outlined;
    };
    const Case cases[] = {
        {"6.1, flag", Square(0, 0, 6.1), true, true},
        {"6.1, no flag", Square(0, 0, 6.1), false, false},
        {"below the origin", Square(-20, -30, 6.1), true, true},
        {"8.35, no flag", Square(0, 0, 8.35), false, false},
        {"6.2", Square(0, 0, 6.2), true, false},
        {"within the tolerance", Square(0, 0, 6.105), true, true},
        {"outside the tolerance", Square(0, 0, 6.12), true, false},
        {"8.35 by 8.345", "0 0 m 8.35 0 l 8.35 8.345 l 0 8.345 l h f", true, true},
        {"6.1 by 8.35", "0 0 m 6.1 0 l 6.1 8.35 l 0 8.35 l h f", true, false},
        {"f*", Square(0, 0, 6.1, "f*"), true, true},
        {"F", Square(0, 0, 6.1, "F"), true, true},
        {"no closing h", "0 0 m 6.1 0 l 6.1 6.1 l 0 6.1 l f", true, true},
        // Only the extent of the m and l points counts: a diagonal spans a square, and curve
        // points are left out.
        {"diagonal", "0 0 m 6.1 6.1 l f", true, true},
        {"with a curve", "0 0 m 6.1 6.1 l 20 20 40 40 60 0 c f", true, true},
        // With y flipped by the CTM the rectangle's top is below its bottom: it counts as
        // empty, and the square is filled.
        {"y flipped", "1 0 0 -1 0 792 cm " + Square(0, 0, 6.1), true, false},
        {"scaled", "2 0 0 2 0 0 cm " + Square(0, 0, 6.1), true, true},
        {"8.35 re", "0 0 8.35 8.35 re f", true, false},
        {"6.1 re", "10 10 6.1 6.1 re f", true, false},
    };
    for (const Case& c : cases) {
        const Calls calls = Draw(c.flag ? CardDocument({c.content}) : OnePage(c.content));
        EXPECT_EQ(Has(calls, "CreatePen"), c.outlined) << c.what;
        EXPECT_EQ(Has(calls, "FillPath"), !c.outlined) << c.what;
    }
    // Strokes and stroke-and-fill are never outlined.
    const Calls stroked = Draw(CardDocument({Square(0, 0, 6.1, "S")}));
    EXPECT_TRUE(Has(stroked, "StrokePath"));
    EXPECT_FALSE(Has(stroked, "CreatePen"));
    const Calls both = Draw(CardDocument({Square(0, 0, 6.1, "b")}));
    EXPECT_TRUE(Has(both, "StrokeAndFillPath"));
    EXPECT_FALSE(Has(both, "CreatePen"));
}

TEST(EndToEnd, PathOperatorsDoNotChangeTheExtractedText) {
    const std::string text =
        "BT /F1 12 Tf 72 720 Td (Hello) Tj ET BT /F1 10 Tf 72 700 Td (World) Tj ET";
    const std::string withPaths =
        "q 1 0 0 RG 2 w 0 0 m 612 792 l S Q 0 0 1 rg 10 10 100 50 re f "
        "0 0 m 300 0 l 300 300 l W n "
        "BT /F1 12 Tf 72 720 Td (Hello) Tj ET "
        "50 50 m 60 60 70 50 80 40 c 85 45 90 50 v 100 60 110 50 y h b "
        "0 0 m 6.1 0 l 6.1 6.1 l 0 6.1 l h f 0 0 m 5 5 l W* "
        "BT /F1 10 Tf 72 700 Td (World) Tj ET f*";
    auto extract = [](const std::string& pdf) {
        CPDFDoc doc;
        doc.OpenFromMemory(pdf);
        CMemoryOutput out;
        EXPECT_EQ(test::Outcome([&] { EXPECT_TRUE(ExtractText(doc, out)); }), "ok");
        EXPECT_TRUE(out.m_bClosed);
        return out.m_data;
    };
    const std::string plain = extract(OnePage(text, FontResources()));
    EXPECT_EQ(plain, "Hello\r\nWorld\r\n");
    EXPECT_EQ(extract(OnePage(withPaths, FontResources())), plain);
    EXPECT_EQ(extract(CardDocument({withPaths}, FontResources())), plain);
}

}  // namespace
}  // namespace vellumine
