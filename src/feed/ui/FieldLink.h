// Binds one text box (or the edit part of a combo box) to one field of a table: it shows the
// current record's value, enters edit state when the user types, writes the text into the field
// on Enter or when the box loses the focus, and puts the field's value back on Esc.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QValidator>
#include <functional>

#include "feed/DataSet.h"

class QComboBox;
class QLineEdit;

namespace quillcast {

// Keeps what is typed into a box within a field's width, counted in characters. A longer value
// put into the box (read from a file) stays whole: an edit may shorten it but never lengthen it.
class WidthValidator : public QValidator {
 public:
  WidthValidator(int width, QLineEdit* box);
  // The box is about to show `text`, typed or read.
  void Allow(const QString& text);
  State validate(QString& input, int& pos) const override;

 private:
  int width_;
  int allowance_;
};

class FieldLink : public QObject, private DataSetObserver {
  Q_OBJECT

 public:
  using Guard = std::function<bool(const std::function<void()>&)>;

  FieldLink(DataSet& table, int field, QLineEdit* box, Guard guard);
  FieldLink(DataSet& table, int field, QComboBox* box, Guard guard);
  // A box that may follow no table yet; `def` is the field's definition. Unless
  // `limit_length` is false, typing makes a text box no longer than the field's width in
  // characters, while a longer value read from a file is shown and written back whole.
  FieldLink(DataSet* table, const FieldDef& def, int field, QLineEdit* box, Guard guard,
            bool limit_length = true);
  FieldLink(DataSet* table, const FieldDef& def, int field, QComboBox* box, Guard guard,
            bool limit_length = true);
  ~FieldLink() override;

  // Changes the table the box follows (the inspector follows the active document); null
  // leaves the box empty and disabled.
  void SetTable(DataSet* table);
  int field() const { return field_; }
  QLineEdit* box() const { return box_; }
  // Writes typed text into the field now, as leaving the box does; shows a refusal and returns
  // false.
  bool Commit();
  // The same, raising a refusal.
  void WriteTypedText();
  // Shows the field's value again; typed text stays until the record changes.
  void Refresh(bool record_changed = true);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Setup(const FieldDef& def, bool limit_length);
  void FollowList(QComboBox* box);
  void ShowListEntry(const QString& text);
  void OnTextEdited();
  void DataSetReset() override { Refresh(true); }
  void RowChanged(int) override { Refresh(false); }
  void CursorMoved(int) override { Refresh(!beginning_edit_); }
  void StateChanged(DataSetState) override { Refresh(false); }

  DataSet* table_;
  int field_;
  QPointer<QLineEdit> box_;
  QPointer<QComboBox> list_;
  WidthValidator* width_limit_ = nullptr;
  Guard guard_;
  bool typed_ = false;
  bool writing_ = false;
  bool beginning_edit_ = false;
};

}  // namespace quillcast
