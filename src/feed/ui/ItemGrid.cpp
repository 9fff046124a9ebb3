#include "feed/ui/ItemGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

#include "feed/ui/FieldLink.h"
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

bool ItemGrid::OnEllipsisButton(const QPoint& position) const {
  const QModelIndex current = currentIndex();
  return HasEllipsis(current) &&
         EllipsisDelegate::ButtonRect(visualRect(current)).contains(position);
}

void ItemGrid::mousePressEvent(QMouseEvent* event) {
  // The current cell's "..." button works whether or not the cell's editor is open; the view
  // itself would only close the editor.
  if (event->button() == Qt::LeftButton && OnEllipsisButton(event->position().toPoint())) {
    ellipsis_pressed_ = true;
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void ItemGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (ellipsis_pressed_) {
    ellipsis_pressed_ = false;
    event->accept();
    // The handler commits what was typed into the cell before it opens the cell's dialog.
    if (OnEllipsisButton(event->position().toPoint())) emit ellipsisClicked(currentIndex());
    return;
  }
  QTableView::mouseReleaseEvent(event);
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
  // Typing stops at the field's width, as in the bound boxes.
  const QVariant width = index.data(ItemGridModel::kTypedWidthRole);
  if (auto* box = qobject_cast<QLineEdit*>(editor); box != nullptr && width.isValid()) {
    box->setValidator(new WidthValidator(width.toInt(), box));
  }
  return editor;
}

void EllipsisDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // A longer value read from a file is shown whole.
  if (auto* box = qobject_cast<QLineEdit*>(editor)) {
    if (auto* limit = dynamic_cast<WidthValidator*>(const_cast<QValidator*>(box->validator()))) {
      limit->Allow(index.data(Qt::EditRole).toString());
    }
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void EllipsisDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  // The editor leaves the "..." button uncovered.
  if (grid_->HasEllipsis(index)) {
    QRect area = editor->geometry();
    area.setRight(std::min(area.right(), ButtonRect(option.rect).left() - 1));
    editor->setGeometry(area);
  }
}

}  // namespace quillcast
