#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QWheelEvent>
#include <string>

#include "ui/tests/gui/terminal_view_fixture.hpp"

namespace quorle::ui::testing {
namespace {

class SplitTerminalPaneTest : public TerminalViewTest {
  protected:
    void fill(int lines) {
        for (int i = 1; i <= lines; ++i) push_line(*buffer, plain_line("line " + std::to_string(i)));
    }
    // A wheel event over `over`, in notches (angle) or pixels. Qt passes a wheel event that a view or the
    // scrollbar ignores on to the terminal; a test event goes to the terminal directly.
    static void wheel(SplitTerminalPane& terminal, QWidget& over, int angle_y, int pixel_y = 0) {
        const QPointF at = over.mapTo(&terminal, QRectF(over.rect()).center());
        QWheelEvent event(at, terminal.mapToGlobal(at), QPoint(0, pixel_y), QPoint(0, angle_y), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&terminal, &event);
    }
};

TEST_F(SplitTerminalPaneTest, WheelOpensTheSplitWithATwoHundredPixelLiveViewAndClosesItAtTheBottom) {
    fill(100);
    SplitTerminalPane& terminal = make_terminal(600, 500);
    EXPECT_FALSE(terminal.scrollback_view().isVisible());
    EXPECT_EQ(terminal.live_view().geometry(), QRect(0, 0, 588, 500));

    wheel(terminal, terminal.live_view(), 3 * 120);  // three notches back, over a view: the widget scrolls
    EXPECT_TRUE(terminal.split_state().split_active);
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 97);
    EXPECT_TRUE(terminal.scrollback_view().isVisible());
    EXPECT_EQ(terminal.scrollback_view().geometry(), QRect(0, 0, 588, 300));
    EXPECT_EQ(terminal.live_view().geometry(), QRect(0, 300, 588, 200));
    TerminalPane& scrollback = terminal.scrollback_view();
    scrollback.lay_out();
    terminal.live_view().lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 290}) && terminal.live_view().hit_test({1, 190}));
    EXPECT_EQ(scrollback.hit_test({1, 290})->line, 97U);
    EXPECT_EQ(terminal.live_view().hit_test({1, 190})->line, 100U);

    // New lines move the live view but not the scrollback view.
    fill(2);
    terminal.lines_arrived();
    QTest::qWait(40);
    const QImage image = grab();
    save(image, "terminal_split");
    scrollback.lay_out();
    terminal.live_view().lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 290}) && terminal.live_view().hit_test({1, 190}));
    EXPECT_EQ(scrollback.hit_test({1, 290})->line, 97U);
    EXPECT_EQ(terminal.live_view().hit_test({1, 190})->line, 102U);
    EXPECT_TRUE(
        has_colour(image, QRect(0, 280, 100, 20), QColor(204, 204, 204)));  // line 97 above the live view
    EXPECT_TRUE(has_colour(image, QRect(588, 0, 12, 500), QColor(26, 26, 26), 1));  // the thumb

    wheel(terminal, terminal.scrollbar(), 0, 35);  // pixels, over the scrollbar: one line back
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 96);
    wheel(terminal, terminal.live_view(), -120 * 10);
    EXPECT_FALSE(terminal.split_state().split_active);
    EXPECT_FALSE(terminal.scrollback_view().isVisible());
    EXPECT_EQ(terminal.live_view().geometry(), QRect(0, 0, 588, 500));
}

TEST_F(SplitTerminalPaneTest, DraggingTheThumbScrollsBackAndToTheBottomFollowsAgain) {
    fill(210);
    SplitTerminalPane& terminal = make_terminal(600, 400);  // a page of 20 lines
    Scrollbar& bar = terminal.scrollbar();
    const Thumb thumb = bar.thumb();
    // The range is [10, 210]: at its top the oldest ten lines fill the 200-pixel scrollback view.
    EXPECT_FLOAT_EQ(thumb.length, 40);  // 20 / 200 of 400 pixels
    EXPECT_FLOAT_EQ(thumb.offset, 360);
    const QImage image = grab();
    save(image, "terminal_thumb");
    EXPECT_TRUE(has_colour(image, QRect(590, 365, 8, 30), QColor(26, 26, 26), 1));
    EXPECT_TRUE(filled_with(image, QRect(588, 0, 12, 350), QColor(0, 0, 0)));

    QTest::mousePress(&bar, Qt::LeftButton, {}, {6, 370});
    EXPECT_TRUE(bar.dragging());
    EXPECT_TRUE(has_colour(grab(), QRect(590, 365, 8, 30), QColor(51, 51, 51), 1));  // brighter while dragged
    QTest::mouseMove(&bar, {6, 100});  // grabbed 10 pixels below its top: the top to 90 of 360
    EXPECT_TRUE(terminal.split_state().split_active);
    EXPECT_NEAR(terminal.split_state().split_line, 60, 1e-3);
    EXPECT_NEAR(bar.thumb().offset, 90, 1e-3);
    QTest::mouseMove(&bar, {6, 900});
    EXPECT_FALSE(terminal.split_state().split_active);
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 210);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {6, 900});
    EXPECT_FALSE(bar.dragging());
}

TEST_F(SplitTerminalPaneTest, WithLessThanAPageOfLinesTheThumbCannotOpenTheSplit) {
    fill(5);
    SplitTerminalPane& terminal = make_terminal(600, 400);
    Scrollbar& bar = terminal.scrollbar();
    EXPECT_FLOAT_EQ(bar.thumb().length, 400);
    QTest::mousePress(&bar, Qt::LeftButton, {}, {6, 200});
    QTest::mouseMove(&bar, {6, 0});
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, {6, 0});
    EXPECT_FALSE(terminal.split_state().split_active);
}

TEST_F(SplitTerminalPaneTest, ADragCarriesOnIntoTheOtherViewAndKeepsTheAnchorWhereItStarted) {
    fill(100);
    SplitTerminalPane& terminal = make_terminal(600, 500);
    wheel(terminal, terminal.live_view(), 50 * 120);  // the scrollback view ends at line 50
    TerminalPane& scrollback = terminal.scrollback_view();
    TerminalPane& live = terminal.live_view();
    (void)grab();
    const auto dragging = [&] { return std::get_if<Selection::Dragging>(&selection->value); };
    const auto expect_span = [&](TextPoint start, TextPoint end) {
        const auto* d = dragging();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->start.line, start.line);
        EXPECT_EQ(d->start.offset, start.offset);
        EXPECT_EQ(d->end.line, end.line);
        EXPECT_EQ(d->end.offset, end.offset);
    };
    // Points of the live view in the scrollback view's coordinates (it lies 300 pixels lower), and back.
    const auto in_live = [](QPoint live_point) { return live_point + QPoint(0, 300); };
    const auto in_scrollback = [](QPoint scrollback_point) { return scrollback_point - QPoint(0, 300); };

    QTest::mousePress(&scrollback, Qt::LeftButton, {}, at(2, 1, 300));  // line 49
    QTest::mouseMove(&scrollback, at(4, 0, 300));                       // line 50
    expect_span({49, 2}, {50, 4});
    // On over the live view, whose rows hold lines 91 to 100: the selection reaches line 93 there.
    QTest::mouseMove(&scrollback, in_live(at(1, 7, 200)));
    expect_span({49, 2}, {93, 1});
    // Back up past the anchor, and out beyond both views, where nothing is hit.
    QTest::mouseMove(&scrollback, at(0, 3, 300));
    expect_span({47, 0}, {49, 2});
    QTest::mouseMove(&scrollback, in_live(at(3, 9, 200)));
    expect_span({49, 2}, {91, 3});
    QTest::mouseMove(&scrollback, in_live(QPoint(5, 250)));
    expect_span({49, 2}, {91, 3});
    (void)grab();
    const QImage image = grab();
    save(image, "terminal_selection_across_split");
    QTest::mouseRelease(&scrollback, Qt::LeftButton, {}, in_live(at(3, 9, 200)));
    ASSERT_TRUE(std::holds_alternative<Selection::Selected>(selection->value));
    // Both views highlight their part of the one selection.
    const QColor highlight(60, 60, 60);
    EXPECT_LT(share_of(image, QRect(0, 260, 2 * static_cast<int>(advance()) - 2, 20), highlight), 0.1);
    EXPECT_GT(share_of(image, QRect(2 * static_cast<int>(advance()) + 2, 260, 40, 20), highlight), 0.3);
    EXPECT_GT(share_of(image, QRect(0, 280, 60, 20), highlight), 0.3);  // line 50
    EXPECT_GT(share_of(image, QRect(0, 300, 25, 20), highlight), 0.3);  // line 91 up to column 3
    EXPECT_LT(share_of(image, QRect(3 * static_cast<int>(advance()) + 2, 300, 40, 20), highlight), 0.1);
    EXPECT_LT(share_of(image, QRect(0, 320, 100, 180), highlight), 0.1);
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied.substr(0, 9), "ne 49\nlin");
    EXPECT_EQ(copied.substr(copied.size() - 10), "ine 90\nlin");

    // From the live view up into the scrollback view; the press stays the anchor.
    QTest::mousePress(&live, Qt::LeftButton, {}, at(2, 0, 200));  // line 100
    QTest::mouseMove(&live, in_scrollback(at(3, 0, 300)));        // line 50
    expect_span({50, 3}, {100, 2});
    QTest::mouseMove(&live, {5, -400});  // above the scrollback view
    expect_span({50, 3}, {100, 2});
    QTest::mouseRelease(&live, Qt::LeftButton, {}, {5, -400});
}

TEST_F(SplitTerminalPaneTest, TheTopOfTheRangeShowsTheOldestLinesFillingTheScrollbackView) {
    fill(100);
    SplitTerminalPane& terminal = make_terminal(600, 500);
    TerminalPane& scrollback = terminal.scrollback_view();
    wheel(terminal, terminal.live_view(), 1000 * 120);
    // The 300-pixel view holds 15 lines: the top ends at line 15, with line 1 at the top edge.
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 15);
    EXPECT_FLOAT_EQ(terminal.scrollbar().range().min, 15);
    EXPECT_FLOAT_EQ(terminal.scrollbar().thumb().offset, 0);
    (void)grab();
    const QImage image = grab();
    save(image, "terminal_scrollback_top");
    scrollback.lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 5}) && scrollback.hit_test({1, 295}));
    EXPECT_EQ(scrollback.hit_test({1, 5})->line, 1U);
    EXPECT_EQ(scrollback.hit_test({1, 295})->line, 15U);
    EXPECT_TRUE(has_colour(image, QRect(0, 0, 100, 20), QColor(204, 204, 204)));
    // One notch down, the view moves by one line and stays full.
    wheel(terminal, terminal.live_view(), -120);
    scrollback.lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 5}) && scrollback.hit_test({1, 295}));
    EXPECT_EQ(scrollback.hit_test({1, 5})->line, 2U);
    EXPECT_EQ(scrollback.hit_test({1, 295})->line, 16U);
}

TEST_F(SplitTerminalPaneTest, AtTheTopAWrappedOldestLineShowsItsFirstRowAtTheTopEdge) {
    // The oldest line takes three rows of the 588-pixel view: 12 more lines fill its 15 rows.
    push_line(*buffer, plain_line(std::string(150, 'w')));
    fill(99);
    SplitTerminalPane& terminal = make_terminal(600, 500);
    TerminalPane& scrollback = terminal.scrollback_view();
    wheel(terminal, terminal.live_view(), 1000 * 120);
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 13);
    scrollback.lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 5}) && scrollback.hit_test({1, 295}));
    EXPECT_EQ(scrollback.hit_test({1, 5})->line, 1U);
    EXPECT_EQ(scrollback.hit_test({1, 5})->offset, 0U);
    EXPECT_EQ(scrollback.hit_test({1, 295})->line, 13U);
    EXPECT_TRUE(has_colour(grab(), QRect(0, 0, 100, 20), QColor(204, 204, 204)));
}

TEST_F(SplitTerminalPaneTest, ScrolledBackDuringAFloodTheViewKeepsShowingTheOldestHeldLines) {
    for (std::size_t i = 1; i <= core::TerminalBuffer::kMaxLines; ++i)
        push_line(*buffer, plain_line("line " + std::to_string(i)));
    SplitTerminalPane& terminal = make_terminal(600, 500);
    TerminalPane& scrollback = terminal.scrollback_view();
    wheel(terminal, terminal.live_view(), 20'000 * 120);
    ASSERT_FLOAT_EQ(terminal.split_state().split_line, 15);
    *selection = Selection{Selection::Selected{{300, 2}, {600, 4}}};
    QTest::mouseClick(&scrollback, Qt::LeftButton, {}, {5, -50});  // focuses the view, hits no text

    // 500 new lines push lines 1 to 500 out; a line in the middle of the range stays put meanwhile.
    for (int i = 1; i <= 500; ++i) {
        push_line(*buffer, plain_line("new " + std::to_string(i)));
        if (i % 100 == 0) {
            terminal.lines_arrived();
            QTest::qWait(20);
        }
    }
    terminal.lines_arrived();
    QTest::qWait(40);
    EXPECT_TRUE(terminal.split_state().split_active);
    EXPECT_FLOAT_EQ(terminal.split_state().split_line, 515);
    EXPECT_FLOAT_EQ(terminal.scrollbar().range().min, 515);
    EXPECT_FLOAT_EQ(terminal.scrollbar().thumb().offset, 0);
    const QImage image = grab();
    save(image, "terminal_scrollback_top_after_flood");
    scrollback.lay_out();
    ASSERT_TRUE(scrollback.hit_test({1, 5}));
    EXPECT_EQ(scrollback.hit_test({1, 5})->line, 501U);
    // The selection's held part is highlighted and copied.
    EXPECT_GT(share_of(image, QRect(0, 0, 60, 20), QColor(60, 60, 60)), 0.3);
    QTest::keyClick(&terminal, Qt::Key_C, Qt::ControlModifier);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied.substr(0, 9), "line 501\n");
    EXPECT_EQ(copied.substr(copied.size() - 13), "line 599\nline");

    wheel(terminal, terminal.live_view(), -120 * 20'000);
    EXPECT_FALSE(terminal.split_state().split_active);
}

TEST_F(SplitTerminalPaneTest, LinesArrivingInAFloodRepaintAtMostOnceAFrame) {
    SplitTerminalPane& terminal = make_terminal(600, 400);
    (void)grab();
    const std::size_t before = terminal.live_view().paragraphs_built();
    for (int i = 0; i < 1000; ++i) {
        push_line(*buffer, plain_line("flood " + std::to_string(i)));
        terminal.lines_arrived();
    }
    QTest::qWait(50);
    // One paint (or a few frames) laid out the 20 visible lines, not a thousand.
    EXPECT_LE(terminal.live_view().paragraphs_built() - before, 60U);
    EXPECT_EQ(terminal.scrollbar().range().max, 1000);
}

}  // namespace
}  // namespace quorle::ui::testing
