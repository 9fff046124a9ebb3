// Binds one text box (or the edit part of a combo box) to one field of a table: it shows the
// current record's value, enters edit state when the user types, writes the text into the field
// on Enter or when the box loses the focus, and puts the field's value back on Esc.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QValidator>
#include <functional>
#include <vector>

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
  // True while the box holds text not yet written into the field.
  bool HasTypedText() const { return typed_; }
  // Lets go of the table without touching it: the table is being freed.
  void Detach();
  // The text now in the box: what was typed, or the field's whole value.
  std::string Text() const;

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
  // The box as the event filter sees it; compared as a plain object, also while it dies.
  QObject* watched_ = nullptr;
  QPointer<QComboBox> list_;
  WidthValidator* width_limit_ = nullptr;
  Guard guard_;
  bool typed_ = false;
  bool read_only_ = false;  // the box only shows its value, whatever its length
  bool cut_ = false;        // the box shows the start of a longer value
  bool writing_ = false;
  bool beginning_edit_ = false;
};

// The links of one window (the channel pages, the inspector), handled as one: typed text is
// submitted, reverted and carried over to another table together.
class FieldLinkGroup {
 public:
  void Add(FieldLink* link) { links_.push_back(link); }
  const std::vector<FieldLink*>& links() const { return links_; }

  // Writes the typed text of every box into its field. Stops at the first refusal, which is
  // shown; that box keeps the focus and the user's text, and the result is false.
  bool Submit();
  // As Submit, but the refusal is raised for the caller's guard.
  void SubmitOrThrow();
  // Puts the fields' values back into the boxes; typed text is dropped.
  void Revert();
  // Submits, then follows `table` (null: none). False, still on the old table, on a refusal.
  bool SetTable(DataSet* table);
  // Lets go of the table without submitting: it is being freed.
  void Detach();

 private:
  std::vector<FieldLink*> links_;
  DataSet* table_ = nullptr;
};

}  // namespace quillcast
