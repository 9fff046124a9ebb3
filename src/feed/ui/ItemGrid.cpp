#include "feed/ui/ItemGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <vector>

#include "feed/ui/ItemGridModel.h"

namespace quillcast {

namespace {

// The row indicator column is as wide as it is set; its size hint never needs to measure the
// texts of its sections (it would, after every change of the row indicator, for 200 rows).
class RowIndicatorHeader : public QHeaderView {
 public:
  explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true);
    setHighlightSections(true);
  }
  QSize sizeHint() const override { return QSize(minimumWidth(), defaultSectionSize()); }
};

}  // namespace

ItemGrid::ItemGrid(QWidget* parent) : QTableView(parent) {
  setVerticalHeader(new RowIndicatorHeader(this));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A double click shows the item inspector; typing or F2 edits the cell.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(true);
  setShowGrid(true);
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultSectionSize(100);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance("\u2731") + 14);
  setItemDelegate(new EllipsisDelegate(this));
}

bool ItemGrid::HasEllipsis(const QModelIndex& index) const {
  return index.isValid() && index == currentIndex() && ellipsis_columns_.contains(index.column());
}

QList<int> ItemGrid::SelectedRows() const {
  // Walks the selection's ranges, not its cells: selecting all of a large feed is one range.
  const int count = model() != nullptr ? model()->rowCount() : 0;
  std::vector<bool> selected(static_cast<size_t>(count));
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = std::max(0, range.top()); row <= range.bottom() && row < count; ++row) {
      selected[static_cast<size_t>(row)] = true;
    }
  }
  QList<int> rows;
  for (int row = 0; row < count; ++row) {
    if (selected[static_cast<size_t>(row)]) rows.append(row);
  }
  return rows;
}

bool ItemGrid::HasSelectedRows() const {
  return selectionModel() != nullptr && selectionModel()->hasSelection();
}

void ItemGrid::keyPressEvent(QKeyEvent* event) {
  if (state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
      emit insertRequested();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
      emit deleteRequested();
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::ControlModifier && HasEllipsis(currentIndex())) {
      emit ellipsisClicked(currentIndex());
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

QRect EllipsisDelegate::ButtonRect(const QRect& cell) {
  const int width = std::min(18, cell.width());
  return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void EllipsisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const bool ellipsis = grid_->HasEllipsis(index);
  QRect text_area = cell.rect;
  if (ellipsis) text_area.setRight(ButtonRect(option.rect).left() - 1);
  PaintCell(painter, cell, text_area);
  if (!ellipsis) return;
  QStyleOptionButton button;
  button.rect = ButtonRect(option.rect);
  button.text = "...";
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

void EllipsisDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& cell,
                                 const QRect& text_area) const {
  // Panel and focus as the style draws them; the text laid out once per text and width, so
  // that repainting the rows after a change costs little.
  const QWidget* widget = cell.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = text_area.adjusted(margin, 0, -margin, 0);
  if (!cell.text.isEmpty() && area.width() > 0) {
    const QStaticText& text = LaidOut(cell.text, cell.font, area.width());
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    painter->save();
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    painter->setClipRect(area, Qt::IntersectClip);
    const qreal top = area.top() + (area.height() - text.size().height()) / 2;
    const qreal left = cell.displayAlignment & Qt::AlignRight
                           ? area.right() + 1 - text.size().width()
                           : area.left();
    painter->drawStaticText(QPointF(left, top), text);
    painter->restore();
  }
  if (cell.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(cell);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = cell.palette.color(
        cell.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
}

const QStaticText& EllipsisDelegate::LaidOut(const QString& text, const QFont& font,
                                             int width) const {
  if (font != laid_out_font_) {
    laid_out_.clear();
    laid_out_font_ = font;
  }
  const QString key = QString::number(width) + QLatin1Char('|') + text;
  if (const QStaticText* cached = laid_out_.object(key)) return *cached;
  // One line, cut with "..." where it does not fit, as the grid shows a cell.
  QString line = text;
  line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  auto* laid_out = new QStaticText(QFontMetrics(font).elidedText(line, Qt::ElideRight, width));
  laid_out->setTextFormat(Qt::PlainText);
  laid_out->prepare(QTransform(), font);
  laid_out_.insert(key, laid_out);
  return *laid_out;
}

bool EllipsisDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease && grid_->HasEllipsis(index)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (ButtonRect(option.rect).contains(mouse->position().toPoint())) {
      emit grid_->ellipsisClicked(index);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

QWidget* EllipsisDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // Typing into a cell that shows the start of a long value would replace the value with it.
  if (index.data(ItemGridModel::kTooLongToEditRole).toBool()) return nullptr;
  return QStyledItemDelegate::createEditor(parent, option, index);
}

}  // namespace quillcast
