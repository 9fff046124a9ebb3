// The item grid as it is painted: its lines where a plain table draws them, its texts as their
// glyphs would be drawn in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <random>

#include "feed/FeedFile.h"
#include "feed/ui/DataNavigator.h"
#include "feed/ui/ItemGrid.h"
#include "feed/ui/KernedLetters.h"
#include "ui/UiFixture.h"

namespace quillcast::testing {
namespace {

struct GridCase {
  const char* name;
  int rows;
  int columns;
  int hidden_row;     // -1 for none
  int hidden_column;  // -1 for none
  int scroll_x;       // scroll bar values
  int scroll_y;
  bool right_to_left;
  bool headers_hidden;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

// A style that wants the outer lines where a header is hidden.
class OuterLinesStyle : public QProxyStyle {
 public:
  OuterLinesStyle() : QProxyStyle("Fusion") {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_Table_AlwaysDrawLeftTopGridLines) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

class GridLinesTest : public ::testing::TestWithParam<GridCase> {};

// A plain table sized and scrolled as the grid is; both show empty cells, so that only the
// lines can differ.
void Match(QTableView& view, const ItemGrid& grid, const GridCase& c) {
  view.setLayoutDirection(grid.layoutDirection());
  view.horizontalHeader()->setDefaultSectionSize(grid.horizontalHeader()->defaultSectionSize());
  view.verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setFixedWidth(grid.verticalHeader()->width());
  view.horizontalHeader()->setVisible(!c.headers_hidden);
  view.verticalHeader()->setVisible(!c.headers_hidden);
  view.setWordWrap(false);
}

void Prepare(QTableView& view, QAbstractItemModel& model, const GridCase& c) {
  view.setModel(&model);
  if (c.hidden_row >= 0) view.setRowHidden(c.hidden_row, true);
  if (c.hidden_column >= 0) view.setColumnHidden(c.hidden_column, true);
  view.resize(520, 260);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectionModel()->clearCurrentIndex();
  view.horizontalScrollBar()->setValue(c.scroll_x);
  view.verticalScrollBar()->setValue(c.scroll_y);
}

TEST_P(GridLinesTest, LinesAreWhereAPlainTableDrawsThem) {
  const GridCase& c = GetParam();
  QStandardItemModel model(c.rows, c.columns);
  ItemGrid grid;
  if (c.right_to_left) grid.setLayoutDirection(Qt::RightToLeft);
  grid.horizontalHeader()->setVisible(!c.headers_hidden);
  grid.verticalHeader()->setVisible(!c.headers_hidden);
  QTableView plain;
  OuterLinesStyle outer_lines;
  if (c.headers_hidden) {
    grid.setStyle(&outer_lines);
    plain.setStyle(&outer_lines);
  }
  Match(plain, grid, c);
  Prepare(grid, model, c);
  Prepare(plain, model, c);
  ASSERT_EQ(grid.viewport()->size(), plain.viewport()->size());
  ASSERT_EQ(grid.horizontalScrollBar()->value(), plain.horizontalScrollBar()->value());
  ASSERT_EQ(grid.verticalScrollBar()->value(), plain.verticalScrollBar()->value());

  const QImage painted = grid.viewport()->grab().toImage();
  const QImage expected = plain.viewport()->grab().toImage();
  ASSERT_EQ(painted.size(), expected.size());
  int differing = 0;
  for (int y = 0; y < painted.height(); ++y) {
    for (int x = 0; x < painted.width(); ++x) {
      if (painted.pixel(x, y) != expected.pixel(x, y)) {
        if (differing++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GridLinesTest,
    ::testing::Values(GridCase{"FewerCellsThanRoom", 3, 2, -1, -1, 0, 0, false, false},
                      GridCase{"MoreCellsThanRoom", 40, 9, -1, -1, 0, 0, false, false},
                      GridCase{"Scrolled", 40, 9, -1, -1, 3, 7, false, false},
                      GridCase{"HiddenRowAndColumn", 40, 9, 2, 1, 0, 0, false, false},
                      GridCase{"RightToLeft", 40, 9, -1, 1, 2, 0, true, false},
                      GridCase{"NoHeaders", 40, 9, -1, -1, 0, 0, false, true},
                      GridCase{"NoHeadersRightToLeft", 40, 9, -1, -1, 0, 0, true, true}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// Glyphs that reach beyond their advance (hooks, stacked accents, marks, other scripts) and
// texts cut with "..." stay inside their cell's text area, at any column width.
TEST(GridCellTextTest, TextStaysInsideItsCell) {
  const QStringList texts = {
      "Episode 12: History coffee design",
      "https://cdn.example.org/audio/0.mp3",
      "jjjj fff \u0192\u0192",
      "\u1ED6 \u1EA4 \u1EAA \u01FA",
      "e\u0301\u0302\u0303\u0304 stacked",
      "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
      "\u4E2D\u6587\u5B57\u7B26\u6D4B\u8BD5",
      "WWWWWWWWWWWWWWWWWWWW",
      "x\u0336\u0336y g y p q",
      "\u0E01\u0E49\u0E33 \u0E1B\u0E35\u0E48 \u0E1F\u0E49\u0E32",
      "80485083"};
  QStandardItemModel model(static_cast<int>(texts.size()), 4);
  for (int row = 0; row < texts.size(); ++row) {
    for (int column = 0; column < 4; ++column)
      model.setItem(row, column, new QStandardItem(texts[row]));
  }
  for (int width : {9, 16, 30, 60, 100, 240}) {
    ItemGrid grid;
    grid.setModel(&model);
    grid.horizontalHeader()->setDefaultSectionSize(width);
    grid.resize(1100, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.selectionModel()->clearCurrentIndex();
    const QImage image = grid.viewport()->grab().toImage();
    const QRgb base = grid.palette().color(QPalette::Base).rgb();
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    int outside = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
      for (int column = 0; column < model.columnCount(); ++column) {
        const QRect cell = grid.visualRect(model.index(row, column)) & image.rect();
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
          for (int x = cell.left(); x <= cell.right(); ++x) {
            const bool in_margin = x < cell.left() + margin || x > cell.right() - margin;
            outside += in_margin && image.pixel(x, y) != base;
          }
        }
      }
    }
    EXPECT_EQ(outside, 0) << "columns " << width << " pixels wide";
  }
}

// Each cell's text area shows the pixels of its text cut with "..." and drawn glyph by glyph in
// place (but for a glyph edge's colour rounded one step the other way), each line break (CR LF
// too) as a space.
void ExpectCellsShowTheirLines(ItemGrid& grid, const QStandardItemModel& model,
                               const ::testing::Message& when) {
  const QImage shown = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QImage expected = shown;
  QPainter painter(&expected);
  const QPalette::ColorGroup group = grid.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
  const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
  std::vector<QRect> areas;
  for (int row = 0; row < model.rowCount(); ++row) {
    const bool selected = grid.selectionModel()->isRowSelected(row, {});
    for (int column = 0; column < model.columnCount(); ++column) {
      const QRect area = grid.visualRect(model.index(row, column)).adjusted(margin, 0, -margin, 0);
      areas.push_back(area);
      QString line = model.item(row, column)->text();
      line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
      line.replace(QChar::ParagraphSeparator, u' ').replace(QChar(0x85), u' ');
      const QStaticText text(
          QFontMetricsF(grid.font()).elidedText(line, Qt::ElideRight, area.width()));
      const bool right = model.item(row, column)->textAlignment() & Qt::AlignRight;
      const int top = area.top() + qRound((area.height() - text.size().height()) / 2);
      const int left = right ? qRound(area.right() + 1 - text.size().width()) : area.left();
      painter.setClipRect(area);
      painter.fillRect(area, QColor(shown.pixel(area.topLeft())));
      painter.setFont(grid.font());
      painter.setPen(
          grid.palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
      painter.drawStaticText(QPoint(left, top), text);
    }
  }
  painter.end();
  int differing = 0;
  for (const QRect& area : areas) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
        const bool alike = std::abs(qRed(a) - qRed(b)) <= 1 &&
                           std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                           std::abs(qBlue(a) - qBlue(b)) <= 1;
        if (!alike && differing++ < 5) {
          ADD_FAILURE() << when << ": pixel " << x << "," << y << " differs";
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << when;
}

// Texts are drawn from pictures made once, where the pictures give the same pixels: each cell's
// text area shows the pixels of its text cut with "..." and drawn glyph by glyph in place (but
// for a glyph edge's colour rounded one step the other way), in plain and selected rows, left
// and right aligned, in any script, short or long, each line break (CR LF too) as a space.
TEST(GridCellTextTest, CellsShowTheGlyphsAsDrawnInPlace) {
  const QStringList texts = {
      "Episode 12: History coffee design", "https://cdn.example.org/audio/0.mp3",
      "jjjj fff \u0192\u0192 Wag", "1943669970", "two\nlines\r\nand\u2029more\u0085end",
      "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
      "x\u0336\u0336y g", "A\tB", "Hello gypsy\tX",
      // Long values, cut from their start: words, then line breaks that take little room
      // before the words.
      QString("Weekly guide music health finale garden notes design ").repeated(12),
      QString("\r\n").repeated(60) + "tail words here",
      // Letters kerned closer than their advances, letters the font joins into one glyph, and
      // a value that begins as another one does.
      QString("AVAVAVAVAVAVAVAVAVAVAVAVAVAVAVAV"), "Wavy Yoga To Ta LT P. F, r. y,",
      "office coffee flow fifty", "https://cdn.example.org/audio/0.mp3?from=feed"};
  QStandardItemModel model(static_cast<int>(texts.size()), 2);
  for (int row = 0; row < texts.size(); ++row) {
    model.setItem(row, 0, new QStandardItem(texts[row]));
    auto* right = new QStandardItem(texts[row]);
    right->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model.setItem(row, 1, right);
  }
  ItemGrid grid;
  grid.setModel(&model);
  grid.horizontalHeader()->setDefaultSectionSize(110);
  grid.resize(400, 420);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  // Rows are selected as a person does, a click on the first one's header and Ctrl+clicks on
  // the others'; the current cell's focus frame is then put aside, as it is no text.
  const auto select_rows = [&](std::initializer_list<int> rows) {
    QHeaderView* headers = grid.verticalHeader();
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const int row : rows) {
      const QPoint at(headers->width() / 2,
                      headers->sectionViewportPosition(row) + headers->sectionSize(row) / 2);
      QTest::mouseClick(headers->viewport(), Qt::LeftButton, modifiers, at);
      modifiers = Qt::ControlModifier;
    }
    grid.selectionModel()->clearCurrentIndex();
    ASSERT_EQ(grid.selectionModel()->selectedRows().size(), static_cast<qsizetype>(rows.size()));
  };
  select_rows({1, 3, 5});
  // The pictures made, the pictures kept, then the same texts in the other colour.
  for (int pass = 0; pass < 3; ++pass) {
    if (pass == 2) select_rows({0, 2, 4, 6, 8});
    ExpectCellsShowTheirLines(grid, model, ::testing::Message() << "pass " << pass);
  }
}

// A long value is cut from its start where the start alone tells the cut: the cut falls where
// the whole value's would, whatever letters follow the start, in columns of any width.
TEST(GridCellTextTest, ALongValueIsCutWhereTheWholeValueIsCut) {
  std::mt19937 random(1213);
  const QString often = "AVWTYLPFaeoyvwij.,' ";
  const int widths[] = {23, 40, 61, 94, 133, 177};
  QStandardItemModel model(36, std::size(widths));
  for (int row = 0; row < model.rowCount(); ++row) {
    for (int column = 0; column < model.columnCount(); ++column) {
      QString text;
      const int length = std::uniform_int_distribution<int>(20, 70)(random);
      for (int i = 0; i < length; ++i) {
        text += random() % 2 == 0 ? often[int(random() % often.size())]
                                  : QChar(char16_t(0x20 + random() % 95));
      }
      model.setItem(row, column, new QStandardItem(text));
    }
  }
  ItemGrid grid;
  grid.setModel(&model);
  for (int column = 0; column < model.columnCount(); ++column)
    grid.setColumnWidth(column, widths[column]);
  grid.resize(620, 900);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.selectionModel()->clearCurrentIndex();
  ASSERT_EQ(grid.rowAt(grid.viewport()->height() - 1), -1) << "every row is in view";
  ExpectCellsShowTheirLines(grid, model, ::testing::Message() << "random values");
}

// Lines of printable letters laid out from their advances and kerning are cut where the font's
// layout cuts them, and drawn to the same pixels, in every face and size the font comes in.
TEST(KernedLettersTest, LinesAreCutAndDrawnAsTheFontsLayoutDoes) {
  struct Face {
    const char* family;
    qreal points;
    bool bold, italic;
    int stretch;
    bool ligatures;  // "ffi" is one glyph
  };
  const Face faces[] = {{"DejaVu Sans", 9, false, false, QFont::Unstretched, true},
                        {"DejaVu Serif", 11, false, true, QFont::Unstretched, true},
                        {"DejaVu Sans Mono", 10, true, false, QFont::Unstretched, false},
                        {"DejaVu Sans", 13.5, true, true, QFont::Condensed, true},
                        {"DejaVu Sans", 6, false, false, QFont::Unstretched, true}};
  // Kerned pairs, words, addresses, dates, runs of spaces and signs, and random lines.
  QStringList lines = {"AVAVAVAVAVAVAVAVAVAVAVAV",
                       "To Ta Te Yo Ya LT LY P. F, r. y, v. w.",
                       "Episode 12345: Weekly code design",
                       "https://cdn.example.org/audio/0.mp3",
                       "Mon, 05 Jan 2004 13:45:07 GMT",
                       "  two  spaces  ",
                       "x",
                       "",
                       "\"Quoted\" 'words' (and) [more] {still} <tags/> a->b != c",
                       "Wait\u2026 AV\u2026 T\u2026"};
  std::mt19937 random(20261213);
  const QString often = "AVWTYLPFaeoyvw.,' ";
  for (int i = 0; i < 150; ++i) {
    QString line;
    const int length = std::uniform_int_distribution<int>(1, 48)(random);
    for (int j = 0; j < length; ++j) {
      line += random() % 3 == 0 ? often[int(random() % often.size())]
                                : QChar(char16_t(0x20 + random() % 95));
    }
    lines << line;
  }
  for (const Face& face : faces) {
    QFont font(face.family);
    font.setPointSizeF(face.points);
    font.setBold(face.bold);
    font.setItalic(face.italic);
    font.setStretch(face.stretch);
    const auto where = ::testing::Message()
                       << face.family << " " << face.points << (face.bold ? " bold" : "")
                       << (face.italic ? " italic" : "") << " stretch " << face.stretch;
    KernedLetters letters(font);
    // Letters that kern, and letters the font joins into one glyph.
    ASSERT_TRUE(letters.Covers(u"AVAVA To, y. Wa")) << where;
    EXPECT_EQ(letters.Covers(u"office"), !face.ligatures) << where;
    const QFontMetricsF metrics(font);
    int covered = 0;
    for (const QString& line : lines) {
      if (!letters.Covers(line)) continue;
      ++covered;
      for (int width = 0; width <= 260; width += 7) {
        ASSERT_EQ(letters.Cut(line, width), metrics.elidedText(line, Qt::ElideRight, width))
            << where << ": \"" << line.toStdString() << "\" at " << width;
      }
      const QSize size(qCeil(metrics.horizontalAdvance(line)) + 16, qCeil(metrics.height()) + 8);
      QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
      QImage expected = drawn;
      for (QImage* target : {&drawn, &expected}) {
        target->fill(Qt::transparent);
        QPainter painter(target);
        painter.setFont(font);
        painter.setPen(QColor(20, 40, 200));
        const QPointF origin(4.25, 4 + metrics.ascent());
        if (target == &drawn) {
          letters.Draw(painter, origin, line);
        } else {
          painter.drawText(origin, line);
        }
      }
      ASSERT_EQ(drawn, expected) << where << ": \"" << line.toStdString() << "\"";
    }
    // Most lines are laid out here; those with letters the font joins are not.
    EXPECT_GT(covered, lines.size() / 2) << where;
  }
}

// A font whose layout changes letters (small capitals here) lays out nothing from letters.
TEST(KernedLettersTest, AFontThatChangesLettersIsLeftToItsLayout) {
  QFont font("DejaVu Sans");
  font.setCapitalization(QFont::SmallCaps);
  EXPECT_FALSE(KernedLetters(font).Covers(u"Small capitals"));
  font.setCapitalization(QFont::MixedCase);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  KernedLetters spaced(font);
  if (spaced.Covers(u"Spaced out")) {
    EXPECT_EQ(spaced.Cut(u"Spaced out letters", 60),
              QFontMetricsF(font).elidedText("Spaced out letters", Qt::ElideRight, 60));
  }
}

// The row headers show what a plain table's headers show, section by section, as rows are
// selected, the current row moves, the window's palette changes and another style takes over:
// a section is never shown as a section of another kind looked.
TEST(GridCellTextTest, RowHeadersShowWhatAPlainTableShows) {
  QStandardItemModel model(12, 2);
  ItemGrid grid;
  QTableView plain;
  for (QTableView* view : {static_cast<QTableView*>(&grid), &plain}) {
    view->setModel(&model);
    view->verticalHeader()->setSectionsClickable(true);
    view->verticalHeader()->setHighlightSections(true);
    view->verticalHeader()->setDefaultSectionSize(grid.verticalHeader()->defaultSectionSize());
    view->verticalHeader()->setFixedWidth(grid.verticalHeader()->width());
    view->resize(300, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  QProxyStyle other("Windows");
  const auto expect_alike = [&](const char* when) {
    QApplication::processEvents();
    const QImage shown =
        grid.verticalHeader()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected =
        plain.verticalHeader()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), expected.size()) << when;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
        const bool alike = std::abs(qRed(a) - qRed(b)) <= 1 &&
                           std::abs(qGreen(a) - qGreen(b)) <= 1 &&
                           std::abs(qBlue(a) - qBlue(b)) <= 1;
        if (!alike && differing++ < 5) ADD_FAILURE() << when << ": pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(differing, 0) << when;
  };
  // Both views take the same clicks on their row headers.
  const auto click_row = [&](int row, Qt::KeyboardModifiers modifiers) {
    for (QTableView* view : {static_cast<QTableView*>(&grid), &plain}) {
      QHeaderView* headers = view->verticalHeader();
      QTest::mouseClick(headers->viewport(), Qt::LeftButton, modifiers,
                        QPoint(headers->width() / 2, headers->sectionViewportPosition(row) +
                                                         headers->sectionSize(row) / 2));
    }
  };
  expect_alike("opened");
  expect_alike("painted again");
  click_row(2, Qt::NoModifier);
  expect_alike("one row selected");
  click_row(5, Qt::ControlModifier);
  click_row(6, Qt::ControlModifier);
  expect_alike("rows selected apart and side by side");
  click_row(9, Qt::ShiftModifier);
  expect_alike("a range selected");
  QPalette palette = grid.palette();
  palette.setColor(QPalette::Button, QColor(200, 120, 40));
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 160));
  grid.setPalette(palette);
  plain.setPalette(palette);
  expect_alike("another palette");
  grid.setStyle(&other);
  plain.setStyle(&other);
  expect_alike("another style");
}

// A style that draws a panel of its own for the cells of alternate rows that are not selected.
class MarkedPanelsStyle : public QProxyStyle {
 public:
  static constexpr QRgb kMark = 0xFFC000C0;
  MarkedPanelsStyle() : QProxyStyle("Fusion") {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (element == PE_PanelItemViewItem && cell != nullptr && !(cell->state & State_Selected) &&
        (cell->features & QStyleOptionViewItem::Alternate)) {
      painter->fillRect(option->rect, QColor::fromRgba(kMark));
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
};

// Cells show the panel their style draws for them, whatever it drew for cells of another kind
// and whatever the style before it drew: one that draws nothing is left out, no other.
TEST(GridCellTextTest, CellsShowThePanelTheirStyleDraws) {
  QStandardItemModel model(6, 2);
  for (int row = 0; row < 6; ++row) {
    for (int column = 0; column < 2; ++column)
      model.setItem(row, column, new QStandardItem(QString("Episode %1").arg(row)));
  }
  ItemGrid grid;
  grid.setModel(&model);
  grid.setAlternatingRowColors(true);
  grid.resize(400, 300);
  QProxyStyle plain("Fusion");
  MarkedPanelsStyle marked;
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid.visualRect(model.index(3, 0)).center());
  grid.selectionModel()->clearCurrentIndex();
  ASSERT_TRUE(grid.selectionModel()->isSelected(model.index(3, 0)));
  // The grid's own style first, which leaves out the row panels its base draws as nothing.
  for (QStyle* style : std::initializer_list<QStyle*>{nullptr, &plain, &marked}) {
    if (style != nullptr) grid.setStyle(style);
    const bool marking = style == &marked;
    const QImage shown = grid.viewport()->grab().toImage();
    const QPalette::ColorGroup group =
        grid.isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    for (int row = 0; row < model.rowCount(); ++row) {
      for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex index = model.index(row, column);
        const bool selected = grid.selectionModel()->isSelected(index);
        const bool alternate = row % 2 == 1;
        const QRgb expected = selected ? grid.palette().color(group, QPalette::Highlight).rgba()
                              : alternate && marking ? MarkedPanelsStyle::kMark
                              : alternate
                                  ? grid.palette().color(group, QPalette::AlternateBase).rgba()
                                  : grid.palette().color(group, QPalette::Base).rgba();
        const QRect cell = grid.visualRect(index);
        EXPECT_EQ(shown.pixel(cell.left() + 1, cell.center().y()), expected)
            << (style == nullptr ? "own"
                : marking        ? "marked"
                                 : "plain")
            << " style, row " << row << ", column " << column;
      }
    }
  }
}

// A style that draws over its scroll bars: a mark at a place that follows the value, or a shade
// from one end to the other.
class AlteredBarStyle : public QProxyStyle {
 public:
  enum Alteration { kValueMark, kLengthwiseShade };
  explicit AlteredBarStyle(Alteration alteration)
      : QProxyStyle("Fusion"), alteration_(alteration) {}
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) return;
    const bool vertical = bar->orientation == Qt::Vertical;
    if (alteration_ == kValueMark) {
      const int at = 20 + bar->sliderValue % 7;
      painter->fillRect(vertical ? QRect(0, at, 1, 1) : QRect(at, 0, 1, 1), Qt::red);
      return;
    }
    const QRect r = bar->rect;
    QLinearGradient shade(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    shade.setColorAt(0, QColor(0, 0, 255, 0));
    shade.setColorAt(1, QColor(0, 0, 255, 90));
    painter->fillRect(r, shade);
  }

 private:
  Alteration alteration_;
};

// The grid and a plain table over one model of many rows and columns, both shown.
class GridScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (QTableView* view : std::initializer_list<QTableView*>{&grid_, &plain_}) {
      view->setModel(&model_);
      view->resize(420, 380);
      view->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
  }
  static QScrollBar* BarOf(QTableView& view, Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? view.verticalScrollBar() : view.horizontalScrollBar();
  }
  // Whether the grid's bar shows what the plain table's shows at the same value; the plain bar
  // takes the grid's range first, as the plain table's rows may be sized otherwise.
  bool ShowsWhatAPlainBarShows(Qt::Orientation orientation) {
    QScrollBar* bar = BarOf(grid_, orientation);
    QScrollBar* plain = BarOf(plain_, orientation);
    plain->setRange(bar->minimum(), bar->maximum());
    plain->setPageStep(bar->pageStep());
    plain->setSingleStep(bar->singleStep());
    plain->setValue(bar->value());
    EXPECT_EQ(bar->size(), plain->size());
    return bar->grab().toImage().convertToFormat(QImage::Format_RGB32) ==
           plain->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  QStandardItemModel model_{3000, 40};
  ItemGrid grid_;
  QTableView plain_;
};

// The grid's scroll bars show what plain scroll bars show at every value, drawn afresh, at a
// place seen before, and wherever the slider is, in any style: one whose bar changes along its
// length or with the value as well.
TEST_F(GridScrollBarTest, BarsShowWhatPlainScrollBarsShow) {
  AlteredBarStyle marked(AlteredBarStyle::kValueMark);
  AlteredBarStyle shaded(AlteredBarStyle::kLengthwiseShade);
  for (QStyle* style : std::initializer_list<QStyle*>{nullptr, &marked, &shaded}) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      grid_.setLayoutDirection(direction);
      plain_.setLayoutDirection(direction);
      for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar* bar = BarOf(grid_, orientation);
        bar->setStyle(style);
        BarOf(plain_, orientation)->setStyle(style);
        const int top = bar->maximum();
        ASSERT_GT(top, 20);
        // Drawn afresh, at the ends, at the middle's place with another value, clear of the
        // ends, near them, and at places seen before.
        const std::vector<int> values{0,
                                      top,
                                      top / 2,
                                      top / 2 + 1,
                                      1,
                                      top - 1,
                                      top * 37 / 100,
                                      top * 61 / 100,
                                      top * 37 / 100,
                                      2,
                                      top * 61 / 100,
                                      top * 9 / 10,
                                      top - 2,
                                      top / 2 + 1,
                                      top / 3,
                                      0};
        for (const int value : values) {
          bar->setValue(value);
          EXPECT_TRUE(ShowsWhatAPlainBarShows(orientation))
              << (style == nullptr   ? "application"
                  : style == &marked ? "marked"
                                     : "shaded")
              << " style, " << (direction == Qt::LeftToRight ? "left to right" : "right to left")
              << ", " << (orientation == Qt::Vertical ? "vertical" : "horizontal") << " bar at "
              << value << " of " << top;
        }
        bar->setStyle(nullptr);
        BarOf(plain_, orientation)->setStyle(nullptr);
      }
    }
  }
}

// After clicks on the grid's scroll bar, the bar shows what a plain one shows at its value.
TEST_F(GridScrollBarTest, ClickedBarsShowWhatPlainScrollBarsShow) {
  QScrollBar* bar = grid_.verticalScrollBar();
  // The groove below the slider pages down, the arrow at the end steps down.
  const QPoint groove(bar->width() / 2, bar->height() * 3 / 4);
  const QPoint down_arrow(bar->width() / 2, bar->height() - 4);
  for (int i = 0; i < 6; ++i) {
    const int before = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, i % 2 ? down_arrow : groove);
    ASSERT_GT(bar->value(), before);
    EXPECT_TRUE(ShowsWhatAPlainBarShows(Qt::Vertical))
        << (i % 2 ? "after a click on the arrow" : "after a click on the groove") << ", at "
        << bar->value();
  }
  // Held on the groove, then released.
  const int before = bar->value();
  QTest::mousePress(bar, Qt::LeftButton, {}, groove);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, groove);
  ASSERT_GT(bar->value(), before);
  EXPECT_TRUE(ShowsWhatAPlainBarShows(Qt::Vertical)) << "after the button is up";
  // A right click is the menu's: the bar does not count as held after it.
  QTest::mousePress(bar, Qt::RightButton, {}, groove);
  QTest::mouseRelease(bar, Qt::RightButton, {}, groove);
  bar->setValue(bar->maximum() / 3);
  EXPECT_TRUE(ShowsWhatAPlainBarShows(Qt::Vertical)) << "after a right click";
}

// Six items, newest first: a post that changes a date moves its row over the others.
constexpr char kSixItems[] =
    "<rss version=\"2.0\"><channel><title>T</title><link>http://e/</link>"
    "<description>D</description>"
    "<item><title>one</title><pubDate>Sat, 06 Jan 2007 00:00:00 GMT</pubDate></item>"
    "<item><title>two</title><pubDate>Fri, 05 Jan 2007 00:00:00 GMT</pubDate></item>"
    "<item><title>three</title><pubDate>Thu, 04 Jan 2007 00:00:00 GMT</pubDate></item>"
    "<item><title>four</title><pubDate>Wed, 03 Jan 2007 00:00:00 GMT</pubDate></item>"
    "<item><title>five</title><pubDate>Tue, 02 Jan 2007 00:00:00 GMT</pubDate></item>"
    "<item><title>six</title><pubDate>Mon, 01 Jan 2007 00:00:00 GMT</pubDate></item>"
    "</channel></rss>";

class GridRepaintTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    WriteFile(File("six.xml"), kSixItems);
    child_ = Main().OpenDocument(Q(File("six.xml")));
    ASSERT_NE(child_, nullptr);
    grid_ = child_->grid();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main()));
    QApplication::processEvents();
  }

  QPoint CellCentre(int row, int column) const {
    return grid_->visualRect(grid_->model()->index(row, column)).center();
  }

  void ClickCell(int row, int column) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
  }

  std::string Titles() const {
    std::string titles;
    for (int row = 0; row < child_->ItemCDS().RecordCount(); ++row) {
      titles += (row ? "," : "") + child_->ItemCDS().DisplayTextAt(row, kItTitle);
    }
    return titles;
  }

  // What the window shows of the grid, once the pending repaints ran, against the grid painted
  // afresh: a row that changed and was not repainted shows as a difference.
  void ExpectShownAsPaintedAfresh(const char* when) {
    QApplication::processEvents();
    const QPoint at = grid_->mapTo(grid_->window(), QPoint(0, 0));
    const QImage shown =
        grid_->window()
            ->screen()
            ->grabWindow(grid_->window()->winId(), at.x(), at.y(), grid_->width(), grid_->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    const QImage afresh = grid_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), afresh.size()) << when;
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != afresh.pixel(x, y);
    }
    EXPECT_EQ(differing, 0) << when;
  }

  TMDIChild* child_ = nullptr;
  ItemGrid* grid_ = nullptr;
};

// The grid's cells take from the item table what a plain delegate would take: the table
// gives them nothing else to show that the grid leaves out. A role the table starts to answer
// (a colour, a font, an alignment) shows here as a difference.
TEST_F(GridRepaintTest, CellsTakeWhatAPlainDelegateTakes) {
  struct Plain : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
  } plain;
  auto* grid_delegate = qobject_cast<EllipsisDelegate*>(grid_->itemDelegate());
  ASSERT_NE(grid_delegate, nullptr);
  ClickCell(2, kItTitle);
  QTest::keyClick(grid_, Qt::Key_A);  // an edit in progress changes the row's indicator only
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  for (int row = 0; row < grid_->model()->rowCount(); ++row) {
    for (int column = 0; column < grid_->model()->columnCount(); ++column) {
      const QModelIndex index = grid_->model()->index(row, column);
      QStyleOptionViewItem expected;
      expected.initFrom(grid_);
      QStyleOptionViewItem taken = expected;
      plain.initStyleOption(&expected, index);
      grid_delegate->initStyleOption(&taken, index);
      const auto where = ::testing::Message() << "row " << row << ", column " << column;
      EXPECT_EQ(taken.text, expected.text) << where;
      EXPECT_EQ(taken.features, expected.features) << where;
      EXPECT_EQ(taken.font, expected.font) << where;
      EXPECT_EQ(taken.displayAlignment, expected.displayAlignment) << where;
      EXPECT_EQ(taken.palette, expected.palette) << where;
      EXPECT_EQ(taken.backgroundBrush, expected.backgroundBrush) << where;
      EXPECT_EQ(taken.checkState, expected.checkState) << where;
      EXPECT_EQ(taken.icon.isNull(), expected.icon.isNull()) << where;
      EXPECT_EQ(taken.index, expected.index) << where;
    }
  }
}

TEST_F(GridRepaintTest, APostThroughTheCellEditorShowsTheNewValue) {
  ExpectShownAsPaintedAfresh("opened");
  ClickCell(1, kItTitle);
  QTest::keyClick(grid_, Qt::Key_R);  // typing opens the cell's editor
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  QTest::keyClicks(grid_->OpenEditor(), "enamed");
  QTest::keyClick(grid_->OpenEditor(), Qt::Key_Return);
  QTest::keyClick(grid_, Qt::Key_Down);  // leaving the row posts it
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles(), "one,renamed,three,four,five,six");
  EXPECT_EQ(grid_->model()->index(1, kItTitle).data().toString(), "renamed");
  ExpectShownAsPaintedAfresh("after the post");
}

TEST_F(GridRepaintTest, ARowMovedByItsDateIsShownInItsPlaceWithItsSelection) {
  // Rows 0 to 2 selected by keyboard, the cursor on row 2's date.
  ClickCell(0, kItPubDate);
  QTest::keyClick(grid_, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(grid_, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(grid_->SelectedRows(), QList<int>({0, 1, 2}));
  ExpectShownAsPaintedAfresh("selected");

  // The oldest date: "three" goes to the end, its selection with it.
  dialogs_.answer = "Sun, 31 Dec 2006 00:00:00 GMT";
  QTest::keyClick(grid_, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Titles(), "one,two,four,five,six,three");
  EXPECT_EQ(child_->ItemCDS().RecNo(), 5);
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(5, kItPubDate));
  EXPECT_EQ(grid_->SelectedRows(), QList<int>({0, 1, 5}));
  ExpectShownAsPaintedAfresh("moved down");

  // The newest date: "six" comes to the top, unselected as it was; the current row moves on.
  ClickCell(4, kItPubDate);
  dialogs_.answer = "Sun, 07 Jan 2007 00:00:00 GMT";
  QTest::keyClick(grid_, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Titles(), "six,one,two,four,five,three");
  EXPECT_EQ(grid_->currentIndex(), grid_->model()->index(0, kItPubDate));
  EXPECT_EQ(grid_->SelectedRows(), QList<int>({0}));
  ExpectShownAsPaintedAfresh("moved up");

  // A selected record that moves into another selected block keeps both selected.
  ClickCell(1, kItPubDate);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    CellCentre(3, kItPubDate));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    CellCentre(5, kItPubDate));
  ASSERT_EQ(grid_->SelectedRows(), QList<int>({1, 2, 3, 5}));
  dialogs_.answer = "Fri, 05 Jan 2007 12:00:00 GMT";  // between "one" and "two"
  QTest::keyClick(grid_, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Titles(), "six,one,three,two,four,five");
  EXPECT_EQ(grid_->SelectedRows(), QList<int>({1, 2, 3, 4}));
  ExpectShownAsPaintedAfresh("moved inside the selection");
}

// The grid's highlight, its current cell and the table's cursor (the row indicator) name one
// record after every key a person presses: Delete works on what is highlighted.
class GridCursorTest : public GridRepaintTest {
 protected:
  // The record the table's cursor is on, the grid's current row and its highlighted rows.
  void ExpectOn(int row, const char* when) {
    EXPECT_EQ(child_->ItemCDS().RecNo(), row) << when;
    EXPECT_EQ(grid_->currentIndex().row(), row) << when;
    EXPECT_EQ(grid_->SelectedRows(), QList<int>({row})) << when;
  }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid_, static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
  }
};

TEST_F(GridCursorTest, CtrlHomeAndCtrlEndTakeTheHighlightAlong) {
  struct Case {
    const char* name;
    int from;
    Qt::Key key;
    int to;
  } cases[] = {{"Ctrl+Home", 2, Qt::Key_Home, 0},     {"Ctrl+End", 1, Qt::Key_End, 5},
               {"Ctrl+Up", 3, Qt::Key_Up, 2},         {"Ctrl+Down", 3, Qt::Key_Down, 4},
               {"Ctrl+PageUp", 4, Qt::Key_PageUp, 0}, {"Ctrl+PageDown", 1, Qt::Key_PageDown, 5}};
  for (const Case& c : cases) {
    ClickCell(c.from, kItTitle);
    Press(c.key, Qt::ControlModifier);
    ExpectOn(c.to, c.name);
  }
  // Delete then removes the record the indicator is on.
  ClickCell(2, kItTitle);
  Press(Qt::Key_Home, Qt::ControlModifier);
  prompts_.confirmations = {true};
  Press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Titles(), "two,three,four,five,six");
}

TEST_F(GridCursorTest, APostedNewItemLeavesTheHighlightWithTheCursor) {
  ClickCell(2, kItTitle);
  Press(Qt::Key_Insert);
  ASSERT_EQ(child_->ItemCDS().state(), DataSetState::kInsert);
  QTest::keyClick(grid_, Qt::Key_F);  // typing opens the cell's editor
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  QTest::keyClicks(grid_->OpenEditor(), "resh");
  QTest::keyClick(grid_->OpenEditor(), Qt::Key_Return);
  Press(Qt::Key_Down);  // leaving the new row posts it; it is the newest, so it goes first
  ASSERT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles().substr(0, 6), "fresh,");
  ExpectOn(child_->ItemCDS().RecNo(), "after the post");
  prompts_.confirmations = {true};
  const std::string current = child_->ItemCDS().DisplayTextAt(child_->ItemCDS().RecNo(), kItTitle);
  Press(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Titles().find(current), std::string::npos) << current;
}

TEST_F(GridCursorTest, LeavingAnUnchangedNewRowLandsOnTheRowChosen) {
  // By a click on a row below the new one, and by the arrow keys.
  ClickCell(0, kItTitle);
  Press(Qt::Key_Insert);
  ASSERT_EQ(Titles(), ",one,two,three,four,five,six");
  ClickCell(2, kItTitle);  // "two"
  EXPECT_EQ(Titles(), "one,two,three,four,five,six");
  ExpectOn(1, "clicked");

  ClickCell(3, kItTitle);  // "four"
  Press(Qt::Key_Insert);
  ASSERT_EQ(Titles(), "one,two,three,,four,five,six");
  Press(Qt::Key_Down);
  ExpectOn(3, "Down");
  EXPECT_EQ(child_->ItemCDS().DisplayTextAt(3, kItTitle), "four");
  Press(Qt::Key_Insert);
  Press(Qt::Key_Up);
  ExpectOn(2, "Up");
  EXPECT_EQ(child_->ItemCDS().DisplayTextAt(2, kItTitle), "three");
}

TEST_F(GridCursorTest, EscCancelsTheRowsEditOrInsertion) {
  ClickCell(1, kItTitle);
  Press(Qt::Key_Insert);
  ASSERT_EQ(child_->ItemCDS().state(), DataSetState::kInsert);
  Press(Qt::Key_Escape);
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles(), "one,two,three,four,five,six");
  ExpectOn(1, "insertion cancelled");

  QTest::keyClick(grid_, Qt::Key_C);
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  QTest::keyClicks(grid_->OpenEditor(), "hanged");
  QTest::keyClick(grid_->OpenEditor(), Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(child_->ItemCDS().state(), DataSetState::kEdit);
  Press(Qt::Key_Escape);
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles(), "one,two,three,four,five,six");
  EXPECT_EQ(grid_->model()->index(1, kItTitle).data().toString(), "two");
  EXPECT_FALSE(child_->Modified());
}

TEST_F(GridCursorTest, TypingIntoACellStartsTheRowsEdit) {
  ClickCell(1, kItTitle);
  QTest::keyClick(grid_, Qt::Key_N);
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kEdit);
  QTest::keyClicks(grid_->OpenEditor(), "ew");
  // The navigator's Post takes what is typed in the open cell.
  QAbstractButton* post = child_->navigator()->button(DataNavigator::kPost);
  ASSERT_TRUE(post->isEnabled());
  QTest::mouseClick(post, Qt::LeftButton);
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles(), "one,new,three,four,five,six");

  // Typed text dropped with Esc in the editor, then Esc in the grid, leaves the row as it was.
  QTest::keyClick(grid_, Qt::Key_X);
  ASSERT_NE(grid_->OpenEditor(), nullptr);
  QTest::keyClick(grid_->OpenEditor(), Qt::Key_Escape);
  QApplication::processEvents();
  Press(Qt::Key_Escape);
  EXPECT_EQ(child_->ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(Titles(), "one,new,three,four,five,six");
}

TEST_F(GridCursorTest, DeletingANewRowTakesNothingElse) {
  struct Case {
    const char* name;
    bool typed;  // a title typed into the new row, which its leaving posts
  } cases[] = {{"unchanged", false}, {"typed", true}};
  for (const Case& c : cases) {
    ClickCell(2, kItTitle);
    Press(Qt::Key_Insert);
    if (c.typed) {
      QTest::keyClick(grid_, Qt::Key_Z);
      ASSERT_NE(grid_->OpenEditor(), nullptr);
      QTest::keyClick(grid_->OpenEditor(), Qt::Key_Return);
      QApplication::processEvents();
    }
    prompts_.confirmations = {true};
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Titles(), "one,two,three,four,five,six") << c.name;
    ExpectOn(child_->ItemCDS().RecNo(), c.name);
  }
}

TEST_F(GridCursorTest, TheToolbarsDeleteLeavesTheCurrentRecordHighlighted) {
  ClickCell(2, kItTitle);
  prompts_.confirmations = {true};
  QWidget* button = nullptr;
  for (QToolBar* bar : Main().findChildren<QToolBar*>()) {
    if (QWidget* found = bar->widgetForAction(Main().Command("ItemsDelete"))) button = found;
  }
  ASSERT_NE(button, nullptr);
  Main().UpdateActions();  // the idle pass enables the command for the item clicked
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Titles(), "one,two,four,five,six");
  ExpectOn(2, "deleted");
}

TEST_F(GridCursorTest, TheNavigatorsPostAndCancelLeaveTheFocusInTheGrid) {
  for (DataNavigator::Button button : {DataNavigator::kPost, DataNavigator::kCancel}) {
    ClickCell(1, kItTitle);
    QTest::keyClick(grid_, Qt::Key_Q);
    ASSERT_NE(grid_->OpenEditor(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), grid_->OpenEditor());
    QTest::mouseClick(child_->navigator()->button(button), Qt::LeftButton);
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, grid_) << button << " " << (focus ? focus->metaObject()->className() : "none")
                            << " " << (focus ? focus->objectName().toStdString() : "");
    Press(Qt::Key_Down);
    EXPECT_EQ(child_->ItemCDS().RecNo(), 2) << button;
  }
}

TEST_F(GridCursorTest, TypingIntoTheDateColumnLeavesTheCursorWhereItIs) {
  ClickCell(3, kItPubDate);
  QTest::keyClicks(grid_, "Sat");  // "one" is dated on a Saturday
  QApplication::processEvents();
  ExpectOn(3, "typed into a read-only cell");
}

}  // namespace
}  // namespace quillcast::testing
