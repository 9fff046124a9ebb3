// The item grid as it is painted: its lines where a plain table draws them.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "feed/ui/ItemGrid.h"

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

}  // namespace
}  // namespace quillcast::testing
