// The item grid's model: a virtual table over ItemCDS in index order, so a feed of 100 000
// items costs nothing until rows are shown. It follows the table's change notifications.
#pragma once

#include <QAbstractTableModel>
#include <functional>

#include "feed/DataSet.h"

namespace quillcast {

class ItemGridModel : public QAbstractTableModel, private DataSetObserver {
  Q_OBJECT

 public:
  // `guard` runs an edit and shows its error; it returns false when the edit was refused.
  using Guard = std::function<bool(const std::function<void()>&)>;

  ItemGridModel(DataSet& items, Guard guard, QObject* parent = nullptr);
  ~ItemGridModel() override;

  // Grid columns are the item fields up to the calculated ones.
  int FieldOfColumn(int column) const { return column; }
  // A cell shows at most this many characters of its value.
  static constexpr size_t kCellShownChars = 1000;
  // True for a cell whose value is too long for a cell editor: the text dialog edits it.
  static constexpr int kTooLongToEditRole = Qt::UserRole + 1;
  DataSet& items() { return items_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  // The table's cursor moved to `row` (-1 when the table is empty).
  void cursorMoved(int row);

 private:
  void BeforeReset() override;
  void DataSetReset() override;
  void BeforeRowsInserted(int first, int last) override;
  void RowsInserted(int first, int last) override;
  void BeforeRowsRemoved(int first, int last) override;
  void RowsRemoved(int first, int last) override;
  void BeforeRowMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
  void RowChanged(int row) override;
  void CursorMoved(int row) override;
  void StateChanged(DataSetState state) override;

  bool TooLongForACell(int row, int field) const;

  DataSet& items_;
  Guard guard_;
  int columns_;
  int read_only_column_ = -1;
  int indicator_row_ = -1;  // where the row indicator was last shown  // pubDate changes through
                            // its "..." button only
};

}  // namespace quillcast
