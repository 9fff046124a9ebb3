#include "feed/ui/WrappingTabs.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <algorithm>

namespace quillcast {

WrappingTabBar::WrappingTabBar(QWidget* parent) : QTabBar(parent) {
  setUsesScrollButtons(false);
  setElideMode(Qt::ElideNone);
  setExpanding(false);
  setMouseTracking(true);
}

int WrappingTabBar::AvailableWidth() const {
  const QWidget* pages = parentWidget();
  return std::max(1, pages != nullptr ? pages->width() : width());
}

int WrappingTabBar::RowHeight() const {
  int height = 0;
  for (int i = 0; i < count(); ++i) height = std::max(height, tabSizeHint(i).height());
  return height;
}

std::vector<std::vector<int>> WrappingTabBar::Rows(int width) const {
  std::vector<std::vector<int>> rows;
  int used = 0;
  for (int i = 0; i < count(); ++i) {
    if (!isTabVisible(i)) continue;
    const int tab = tabSizeHint(i).width();
    if (rows.empty() || (used > 0 && used + tab > width)) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    used += tab;
  }
  // The current tab's row stands next to the page it shows.
  const auto current = std::find_if(rows.begin(), rows.end(), [this](const std::vector<int>& row) {
    return std::find(row.begin(), row.end(), currentIndex()) != row.end();
  });
  if (current != rows.end()) std::rotate(current, current + 1, rows.end());
  return rows;
}

std::vector<QRect> WrappingTabBar::Layout() const {
  std::vector<QRect> rects(static_cast<size_t>(count()));
  const int width = AvailableWidth();
  const auto rows = Rows(width);
  const int height = RowHeight();
  for (size_t r = 0; r < rows.size(); ++r) {
    int used = 0;
    for (int i : rows[r]) used += tabSizeHint(i).width();
    // Wrapped rows share out the spare width, so that they line up at both ends.
    const int spare = rows.size() > 1 ? std::max(0, width - used) : 0;
    const int n = static_cast<int>(rows[r].size());
    int x = 0;
    for (int k = 0; k < n; ++k) {
      const int i = rows[r][static_cast<size_t>(k)];
      const int w = tabSizeHint(i).width() + spare / n + (k < spare % n ? 1 : 0);
      rects[static_cast<size_t>(i)] = QRect(x, static_cast<int>(r) * height, w, height);
      x += w;
    }
  }
  return rects;
}

QRect WrappingTabBar::WrappedTabRect(int index) const {
  if (index < 0 || index >= count()) return {};
  return Layout()[static_cast<size_t>(index)];
}

int WrappingTabBar::WrappedTabAt(const QPoint& position) const {
  const std::vector<QRect> rects = Layout();
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].contains(position)) return static_cast<int>(i);
  }
  return -1;
}

QSize WrappingTabBar::sizeHint() const {
  return QSize(AvailableWidth(), std::max(1, RowCount()) * RowHeight());
}

QSize WrappingTabBar::minimumSizeHint() const {
  int widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, tabSizeHint(i).width());
  return QSize(widest, std::max(1, RowCount()) * RowHeight());
}

void WrappingTabBar::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const std::vector<QRect> rects = Layout();
  const auto rows = Rows(AvailableWidth());
  const auto draw = [&](int row, size_t k) {
    const int i = rows[static_cast<size_t>(row)][k];
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.rect = rects[static_cast<size_t>(i)];
    option.row = row;
    const size_t n = rows[static_cast<size_t>(row)].size();
    option.position = n == 1       ? QStyleOptionTab::OnlyOneTab
                      : k == 0     ? QStyleOptionTab::Beginning
                      : k + 1 == n ? QStyleOptionTab::End
                                   : QStyleOptionTab::Middle;
    option.state.setFlag(QStyle::State_MouseOver, i == hovered_);
    painter.drawControl(QStyle::CE_TabBarTab, option);
  };
  // The current tab is drawn last, over its neighbours.
  int current_row = -1;
  size_t current_k = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t k = 0; k < rows[r].size(); ++k) {
      if (rows[r][k] == currentIndex()) {
        current_row = static_cast<int>(r);
        current_k = k;
        continue;
      }
      draw(static_cast<int>(r), k);
    }
  }
  if (current_row >= 0) draw(current_row, current_k);
}

void WrappingTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const int index = WrappedTabAt(event->position().toPoint());
  if (index >= 0 && isTabEnabled(index)) setCurrentIndex(index);
  event->accept();
}

void WrappingTabBar::mouseMoveEvent(QMouseEvent* event) {
  const int index = WrappedTabAt(event->position().toPoint());
  if (index != hovered_) {
    hovered_ = index;
    update();
  }
  event->accept();
}

void WrappingTabBar::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void WrappingTabBar::leaveEvent(QEvent* event) {
  hovered_ = -1;
  update();
  QTabBar::leaveEvent(event);
}

void WrappingTabBar::tabLayoutChange() {
  QTabBar::tabLayoutChange();
  updateGeometry();
  update();
}

WrappingTabWidget::WrappingTabWidget(QWidget* parent)
    : QTabWidget(parent), bar_(new WrappingTabBar) {
  setTabBar(bar_);
}

}  // namespace quillcast
