#include "feed/ui/ExtensionLink.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "common/qt/QtText.h"

namespace quillcast {

ExtensionLink::ExtensionLink(ExtPath path, std::string attribute, QLineEdit* box, Guard guard)
    : QObject(box),
      path_(std::move(path)),
      attribute_(std::move(attribute)),
      box_(box),
      guard_(std::move(guard)) {
  Setup();
}

ExtensionLink::ExtensionLink(ExtPath path, std::string attribute, QComboBox* box, Guard guard)
    : QObject(box),
      path_(std::move(path)),
      attribute_(std::move(attribute)),
      box_(box->lineEdit()),
      combo_(box),
      guard_(std::move(guard)) {
  Setup();
  // The combo box takes the keys while it has the focus and hands them to its text part
  // past that part's filters.
  box->installEventFilter(this);
  // Choosing an entry of the list is typing it.
  connect(box, &QComboBox::textActivated, this, [this] {
    OnTextEdited();
    Commit();
  });
}

ExtensionLink::~ExtensionLink() {
  if (table_ != nullptr) table_->RemoveObserver(this);
}

void ExtensionLink::Setup() {
  box_->installEventFilter(this);
  connect(box_, &QLineEdit::textEdited, this, &ExtensionLink::OnTextEdited);
  connect(box_, &QLineEdit::editingFinished, this, [this] { Commit(); });
  Refresh();
}

void ExtensionLink::SetTable(FeedDocument* document, DataSet* table) {
  if (table == table_ && document == document_) return;
  if (table_ != nullptr) table_->RemoveObserver(this);
  document_ = table != nullptr ? document : nullptr;
  table_ = document_ != nullptr ? table : nullptr;
  typed_ = false;
  if (table_ != nullptr) table_->AddObserver(this);
  Refresh();
}

std::string ExtensionLink::StoredText() const {
  if (table_ == nullptr) return {};
  const auto value = attribute_.empty() ? ExtText(*document_, *table_, path_)
                                        : ExtAttribute(*document_, *table_, path_, attribute_);
  return value.value_or(std::string());
}

void ExtensionLink::Refresh(bool record_changed) {
  if (box_ == nullptr || writing_) return;
  if (table_ == nullptr) {
    box_->clear();
    box_->setEnabled(false);
    return;
  }
  box_->setEnabled(true);
  if (typed_ && !record_changed) return;  // never overwrite what the user is typing
  typed_ = false;
  const QString text = Q(StoredText());
  // The list shows the stored value as its current entry when it holds it.
  if (combo_ != nullptr) {
    const int entry = combo_->findText(text);
    if (entry >= 0 && combo_->currentIndex() != entry) combo_->setCurrentIndex(entry);
  }
  if (box_->text() != text) {
    box_->setText(text);
    box_->setCursorPosition(0);
  }
}

void ExtensionLink::OnTextEdited() {
  refused_ = false;  // new text is looked at anew
  if (table_ == nullptr || typed_) return;
  typed_ = true;
  if (!table_->Editing()) {
    // Starting the edit may create the record; what was typed stays in the box.
    beginning_edit_ = true;
    const bool ok = guard_([this] { table_->Edit(); });
    beginning_edit_ = false;
    if (!ok) {
      typed_ = false;
      Refresh();
    }
  }
}

void ExtensionLink::WriteTypedText() {
  if (!typed_ || table_ == nullptr || box_ == nullptr) return;
  const std::string text = S(box_->text().trimmed());
  writing_ = true;
  try {
    if (check_ && !text.empty()) check_(text);
    if (!table_->Editing()) table_->Edit();
    if (text.empty() && remove_when_empty_) {
      RemoveExt(*document_, *table_, path_);
    } else if (attribute_.empty()) {
      SetExtText(*document_, *table_, path_, text);
    } else {
      SetExtAttribute(*document_, *table_, path_, attribute_, text);
    }
  } catch (...) {
    writing_ = false;
    throw;
  }
  writing_ = false;
  typed_ = false;
  Refresh();
  if (after_write_) after_write_(text);
}

bool ExtensionLink::Commit() {
  // One key press can finish the editing twice (the line edit, then its combo box): the user
  // hears of a refusal once.
  if (refused_ && typed_) return false;
  // Nothing typed, nothing to write: the guard is not asked, which also keeps a box losing the
  // focus while its window is destroyed away from that window.
  if (!typed_ || table_ == nullptr || box_ == nullptr) return true;
  const bool ok = guard_([this] { WriteTypedText(); });
  if (!ok && typed_) {
    refused_ = true;
    QTimer::singleShot(0, this, [this] { refused_ = false; });
  }
  return ok;
}

bool ExtensionLink::eventFilter(QObject* watched, QEvent* event) {
  // The event's kind is looked at first: the boxes are compared only for a key, never while
  // one of them is being destroyed.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && typed_ &&
      (watched == box_ || (combo_ != nullptr && watched == combo_))) {
    typed_ = false;
    Refresh();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillcast
