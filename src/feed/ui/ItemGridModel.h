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

  // The most characters typing may put into a cell, for fields that have such a width.
  static constexpr int kTypedWidthRole = Qt::UserRole + 1;

  ItemGridModel(DataSet& items, Guard guard, QObject* parent = nullptr);
  ~ItemGridModel() override;

  // Grid columns are the item fields up to the calculated ones.
  int FieldOfColumn(int column) const { return column; }
  // Null once detached.
  DataSet* items() { return items_; }
  // Lets go of the table before it is freed; the model is empty from then on.
  void Detach();
  // True while the table is changing rows: the view's reactions to the change (a current row
  // that moves off a removed row) must not move the table's cursor in the middle of it.
  bool InTableChange() const { return changing_ > 0; }
  // Where a row stands once the record at row `from` has moved to row `to`.
  static int MovedRow(int row, int from, int to);
  // A cell shows at most this many characters of its value.
  static constexpr size_t kCellShownChars = 1000;
  // True for a cell whose value is too long for a cell editor: the text dialog edits it.
  static constexpr int kTooLongToEditRole = Qt::UserRole + 2;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 signals:
  // The table's cursor moved to `row` (-1 when the table is empty).
  void cursorMoved(int row);
  // A cell's text was refused; the error has been shown.
  void editRefused();
  // One record moves from row `from` to row `to` (its row once moved); the rows between shift
  // by one. The model keeps the persistent indexes with their records; a view puts the rest
  // of its state right after rowMoved.
  void rowAboutToMove(int from, int to);
  void rowMoved(int from, int to);
  // The row indicator of `row` shows something else now (the current row, or its state).
  // Not announced as a change of header data: item views answer that by laying out all rows
  // and repainting everything.
  void indicatorChanged(int row);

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

  DataSet* items_;
  Guard guard_;
  int columns_;
  int changing_ = 0;
  int read_only_column_ = -1;  // pubDate changes through its "..." button only
  int indicator_row_ = -1;     // where the row indicator was last shown
};

}  // namespace quillcast
