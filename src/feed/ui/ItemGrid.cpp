#include "feed/ui/ItemGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

#include "feed/ui/ItemGridModel.h"

namespace quillcast {

ItemGrid::ItemGrid(QWidget* parent) : QTableView(parent) {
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
  QList<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
    if (!rows.contains(index.row())) rows.append(index.row());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void ItemGrid::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  if (auto* items = qobject_cast<ItemGridModel*>(model)) {
    connect(items, &ItemGridModel::editRefused, this, [this] { refused_ = true; });
  }
}

void ItemGrid::commitData(QWidget* editor) {
  refused_ = false;
  QTableView::commitData(editor);
}

void ItemGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (refused_ && hint != QAbstractItemDelegate::RevertModelCache) {
    // A refused text stays in its editor, for the user to mend, or to drop with Esc.
    refused_ = false;
    editor->setFocus();
    return;
  }
  refused_ = false;
  QTableView::closeEditor(editor, hint);
  if (editor == editor_) editor_ = nullptr;
}

bool ItemGrid::CommitEditor() {
  if (editor_ == nullptr) return true;
  QWidget* editor = editor_;
  commitData(editor);
  if (refused_) {
    refused_ = false;
    editor->setFocus();
    return false;
  }
  closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
  return true;
}

void ItemGrid::RevertEditor() {
  if (editor_ != nullptr) closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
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
  if (!grid_->HasEllipsis(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem text_option = option;
  text_option.rect.setRight(ButtonRect(option.rect).left() - 1);
  QStyledItemDelegate::paint(painter, text_option, index);
  QStyleOptionButton button;
  button.rect = ButtonRect(option.rect);
  button.text = "...";
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

QWidget* EllipsisDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  grid_->EditorOpened(editor);
  return editor;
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

}  // namespace quillcast
