#include "feed/ui/ItemGridModel.h"

#include <algorithm>

#include "common/Utf8.h"
#include "common/qt/QtText.h"

namespace quillcast {

ItemGridModel::ItemGridModel(DataSet& items, Guard guard, QObject* parent)
    : QAbstractTableModel(parent), items_(&items), guard_(std::move(guard)), columns_(0) {
  for (int field = 0; field < items.FieldCount(); ++field) {
    if (!items.Field(field).calculated) columns_ = field + 1;
    if (items.Field(field).name == "pubDate") read_only_column_ = field;
  }
  items.AddObserver(this);
}

ItemGridModel::~ItemGridModel() { Detach(); }

void ItemGridModel::Detach() {
  if (items_ == nullptr) return;
  beginResetModel();
  items_->RemoveObserver(this);
  items_ = nullptr;
  endResetModel();
}

int ItemGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || items_ == nullptr ? 0 : items_->RecordCount();
}

int ItemGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant ItemGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || items_ == nullptr) return {};
  const int field = FieldOfColumn(index.column());
  if (role == kTypedWidthRole) {
    const FieldDef& def = items_->Field(field);
    if (def.kind == FieldKind::kText && def.cut_to_width && def.width > 0) return def.width;
    return {};
  }
  if (role == kTooLongToEditRole) return TooLongForACell(index.row(), field);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // A cell shows the start of a long value; its editor takes what a text box takes.
  const size_t shown = role == Qt::DisplayRole ? kCellShownChars : kMaxShownChars;
  return Q(items_->DisplayStartAt(index.row(), field, shown));
}

bool ItemGridModel::TooLongForACell(int row, int field) const {
  const auto* text = std::get_if<FieldText>(&items_->ValueAt(row, field));
  return text != nullptr && text->size() > kMaxShownChars &&
         utf8::Left(*text, kMaxShownChars).size() < text->size();
}

QVariant ItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (items_ == nullptr) return {};
  if (role == Qt::ToolTipRole && orientation == Qt::Horizontal) {
    // A title cut by a narrow column is read whole from its tooltip.
    if (section < 0 || section >= columns_) return {};
    return Q(items_->Field(FieldOfColumn(section)).DisplayLabel());
  }
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= columns_) return {};
    return Q(items_->Field(FieldOfColumn(section)).DisplayLabel());
  }
  // The row indicator: the current row, and whether it is being edited or inserted.
  if (section != items_->RecNo()) return QString();
  switch (items_->state()) {
    case DataSetState::kEdit:
      return QString::fromUtf8("\u270E");
    case DataSetState::kInsert:
      return QString::fromUtf8("\u2731");
    default:
      return QString::fromUtf8("\u25B6");
  }
}

Qt::ItemFlags ItemGridModel::flags(const QModelIndex& index) const {
  // Asked for every cell of a selection (a header asks whether its whole column is selected),
  // so it reads no record.
  if (!index.isValid() || items_ == nullptr) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (index.column() != read_only_column_) flags |= Qt::ItemIsEditable;
  return flags;
}

bool ItemGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || items_ == nullptr || role != Qt::EditRole) return false;
  DataSet& items = *items_;
  const int row = index.row();
  const std::string text = S(value.toString());
  const int field = FieldOfColumn(index.column());
  if (items.DisplayTextAt(row, field) == text && !items.Editing()) return false;
  const bool ok = guard_([&] {
    if (items.RecNo() != row) items.MoveTo(row);
    if (items.RecNo() != row) return;
    items.Edit();
    const FieldDef& def = items.Field(field);
    if (def.kind == FieldKind::kText && def.cut_to_width && def.width > 0 &&
        utf8::CharCount(text) > static_cast<size_t>(def.width)) {
      // Longer than typing allows: a value read from a file, kept whole.
      items.SetValue(field, text);
    } else {
      items.SetText(field, text);
    }
  });
  if (!ok) emit editRefused();
  return ok;
}

void ItemGridModel::BeforeReset() {
  ++changing_;
  beginResetModel();
}

void ItemGridModel::DataSetReset() {
  endResetModel();
  // The row headers are all painted again, the indicator on the cursor's row.
  indicator_row_ = items_->RecNo();
  --changing_;
}

void ItemGridModel::BeforeRowsInserted(int first, int last) {
  ++changing_;
  beginInsertRows({}, first, last);
}

void ItemGridModel::RowsInserted(int, int) {
  endInsertRows();
  indicator_row_ = items_->RecNo();
  --changing_;
}

void ItemGridModel::BeforeRowsRemoved(int first, int last) {
  ++changing_;
  beginRemoveRows({}, first, last);
}

void ItemGridModel::RowsRemoved(int, int) {
  endRemoveRows();
  indicator_row_ = items_->RecNo();
  --changing_;
}

// A posted record that moves to its sorted place is announced as changed rows, not as a move
// of rows: item views answer a move by saving the state of every row's header section and
// laying out all rows again, which for one record among 100 000 costs more than the repaint.
void ItemGridModel::BeforeRowMoved(int from, int to) {
  ++changing_;
  emit rowAboutToMove(from, to);
}

void ItemGridModel::RowMoved(int from, int to) {
  // The current cell, the selection's corners and open editors stay with their records.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    after.append(index.isValid() ? this->index(MovedRow(index.row(), from, to), index.column())
                                 : index);
  }
  changePersistentIndexList(before, after);
  emit dataChanged(index(std::min(from, to), 0), index(std::max(from, to), columns_ - 1));
  emit rowMoved(from, to);
  --changing_;
}

int ItemGridModel::MovedRow(int row, int from, int to) {
  if (row == from) return to;
  if (from < to && row > from && row <= to) return row - 1;
  if (to < from && row >= to && row < from) return row + 1;
  return row;
}

void ItemGridModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, columns_ - 1));
  emit indicatorChanged(row);
}

void ItemGridModel::CursorMoved(int row) {
  // The row indicator leaves one row and reaches another; no other header changes.
  const int count = rowCount();
  for (int changed : {indicator_row_, row}) {
    if (changed >= 0 && changed < count) emit indicatorChanged(changed);
  }
  indicator_row_ = row;
  emit cursorMoved(row);
}

void ItemGridModel::StateChanged(DataSetState) {
  const int row = items_->RecNo();
  if (row >= 0 && row < rowCount()) emit indicatorChanged(row);
}

}  // namespace quillcast
