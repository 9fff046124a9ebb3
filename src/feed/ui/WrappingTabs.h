// Tabbed pages whose tabs wrap onto several rows when they do not fit the width, so that every
// page stays reachable and no caption is cut in a narrow window.
#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <vector>

namespace quillcast {

class WrappingTabBar : public QTabBar {
 public:
  explicit WrappingTabBar(QWidget* parent = nullptr);

  // Where tab `index` stands; an empty rectangle for a hidden tab.
  QRect WrappedTabRect(int index) const;
  int RowCount() const { return static_cast<int>(Rows(AvailableWidth()).size()); }
  int WrappedTabAt(const QPoint& position) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void tabLayoutChange() override;

 private:
  // The tabs of each row, top to bottom, each row in tab order.
  std::vector<std::vector<int>> Rows(int width) const;
  std::vector<QRect> Layout() const;
  int RowHeight() const;
  // The width the pages give the bar, known before the bar itself is laid out.
  int AvailableWidth() const;

  int hovered_ = -1;
};

// A QTabWidget with a WrappingTabBar.
class WrappingTabWidget : public QTabWidget {
 public:
  explicit WrappingTabWidget(QWidget* parent = nullptr);
  WrappingTabBar* wrapping_tab_bar() const { return bar_; }

 private:
  WrappingTabBar* bar_;
};

}  // namespace quillcast
