// Binds one text box (or the edit part of a combo box) to an extension value of the current
// record: the text or an attribute of the element a path names in the record's kept XML. It
// keeps the rules of a field's box: typing starts an edit, Enter or leaving the box writes the
// value, Esc puts the stored value back, and the table posts when the record changes.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "feed/Extensions.h"

class QComboBox;
class QLineEdit;

namespace quillcast {

class ExtensionLink : public QObject, private DataSetObserver {
  Q_OBJECT

 public:
  using Guard = std::function<bool(const std::function<void()>&)>;

  // `attribute` empty binds the element's text.
  ExtensionLink(ExtPath path, std::string attribute, QLineEdit* box, Guard guard);
  ExtensionLink(ExtPath path, std::string attribute, QComboBox* box, Guard guard);
  ~ExtensionLink() override;

  // The document and which of its tables the box follows; null leaves it empty and disabled.
  void SetTable(FeedDocument* document, DataSet* table);
  // An emptied box removes the whole element, not only its value (a link's address ...).
  void SetRemoveWhenEmpty(bool remove) { remove_when_empty_ = remove; }
  // Looks at typed text before it is written; raises a refusal.
  void SetCheck(std::function<void(const std::string&)> check) { check_ = std::move(check); }
  // Runs after a value was written, inside the same guard.
  void SetAfterWrite(std::function<void(const std::string&)> after) {
    after_write_ = std::move(after);
  }

  QLineEdit* box() const { return box_; }
  const ExtPath& path() const { return path_; }
  // The stored value of the current record.
  std::string StoredText() const;
  // Writes typed text now, as leaving the box does; shows a refusal and returns false.
  bool Commit();
  // The same, raising a refusal.
  void WriteTypedText();
  void Refresh(bool record_changed = true);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Setup();
  void OnTextEdited();
  void DataSetReset() override { Refresh(true); }
  void RowChanged(int) override { Refresh(false); }
  void CursorMoved(int) override { Refresh(!beginning_edit_); }
  void StateChanged(DataSetState) override { Refresh(false); }

  ExtPath path_;
  std::string attribute_;
  FeedDocument* document_ = nullptr;
  DataSet* table_ = nullptr;
  QPointer<QLineEdit> box_;
  QPointer<QComboBox> combo_;  // the box's combo box, if it has one
  Guard guard_;
  bool remove_when_empty_ = false;
  std::function<void(const std::string&)> check_;
  std::function<void(const std::string&)> after_write_;
  bool typed_ = false;
  bool writing_ = false;
  bool beginning_edit_ = false;
  bool refused_ = false;
};

}  // namespace quillcast
