#include "feed/ui/FieldLink.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "common/Utf8.h"
#include "common/qt/QtText.h"

namespace quillcast {

namespace {

// Characters as the user sees them: a pair of UTF-16 surrogates is one.
int CharCount(const QString& text) {
  int count = 0;
  for (int i = 0; i < text.size(); ++i) {
    if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++count;
  }
  return count;
}

}  // namespace

WidthValidator::WidthValidator(int width, QLineEdit* box)
    : QValidator(box), width_(width), allowance_(width) {
  connect(box, &QLineEdit::textChanged, this, &WidthValidator::Allow);
}

void WidthValidator::Allow(const QString& text) { allowance_ = std::max(width_, CharCount(text)); }

QValidator::State WidthValidator::validate(QString& input, int& pos) const {
  int excess = CharCount(input) - allowance_;
  if (excess <= 0) return Acceptable;
  // Drop the characters just typed or pasted, the ones before the cursor, as a box with a
  // maximum length does; never half a character.
  int from = pos;
  while (excess > 0 && from > 0) {
    --from;
    if (from > 0 && input[from].isLowSurrogate() && input[from - 1].isHighSurrogate()) --from;
    --excess;
  }
  if (excess > 0) return Invalid;
  input.remove(from, pos - from);
  pos = from;
  return Acceptable;
}

FieldLink::FieldLink(DataSet& table, int field, QLineEdit* box, Guard guard)
    : QObject(box), table_(&table), field_(field), box_(box), guard_(std::move(guard)) {
  Setup(table.Field(field), true);
}

FieldLink::FieldLink(DataSet& table, int field, QComboBox* box, Guard guard)
    : QObject(box), table_(&table), field_(field), box_(box->lineEdit()), guard_(std::move(guard)) {
  Setup(table.Field(field), true);
  FollowList(box);
}

FieldLink::FieldLink(DataSet* table, const FieldDef& def, int field, QComboBox* box, Guard guard,
                     bool limit_length)
    : QObject(box), table_(table), field_(field), box_(box->lineEdit()), guard_(std::move(guard)) {
  Setup(def, limit_length);
  FollowList(box);
}

void FieldLink::FollowList(QComboBox* box) {
  // The combo box takes the keys while it has the focus, and hands them to its text part past
  // that part's filters: Esc is looked for on the combo box too.
  box->installEventFilter(this);
  list_ = box;
  // Leaving the box picks the entry that matches its text; letter case must match too, or a
  // value read as "AUDIO/MPEG" would be rewritten without the user touching it.
  if (QCompleter* completer = box->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
  // Choosing an entry of the list is typing it.
  connect(box, &QComboBox::textActivated, this, [this] {
    OnTextEdited();
    Commit();
  });
}

FieldLink::FieldLink(DataSet* table, const FieldDef& def, int field, QLineEdit* box, Guard guard,
                     bool limit_length)
    : QObject(box), table_(table), field_(field), box_(box), guard_(std::move(guard)) {
  Setup(def, limit_length);
}

FieldLink::~FieldLink() {
  if (table_ != nullptr) table_->RemoveObserver(this);
}

void FieldLink::Setup(const FieldDef& def, bool limit_length) {
  if (def.kind == FieldKind::kInteger) {
    // Integer boxes take digits and signs only.
    box_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9+-]*"), box_));
  } else if (limit_length && def.kind == FieldKind::kText && def.cut_to_width && def.width > 0) {
    width_limit_ = new WidthValidator(def.width, box_);
    box_->setValidator(width_limit_);
  }
  watched_ = box_;
  read_only_ = box_->isReadOnly();
  box_->installEventFilter(this);
  connect(box_, &QLineEdit::textEdited, this, &FieldLink::OnTextEdited);
  connect(box_, &QLineEdit::editingFinished, this, [this] { Commit(); });
  if (table_ != nullptr) table_->AddObserver(this);
  Refresh();
}

void FieldLink::SetTable(DataSet* table) {
  if (table == table_) return;
  if (table_ != nullptr) table_->RemoveObserver(this);
  table_ = table;
  typed_ = false;
  if (table_ != nullptr) table_->AddObserver(this);
  Refresh();
}

void FieldLink::Detach() {
  if (table_ != nullptr) table_->RemoveObserver(this);
  table_ = nullptr;
  typed_ = false;
}

void FieldLink::Refresh(bool record_changed) {
  if (box_ == nullptr || writing_) return;
  if (table_ == nullptr) {
    box_->clear();
    box_->setEnabled(false);
    return;
  }
  box_->setEnabled(true);
  if (typed_ && !record_changed) return;  // never overwrite what the user is typing
  typed_ = false;
  // A value too long to lay out shows its start, and the box only shows it: typing there would
  // replace the whole value with its start.
  bool cut = false;
  const QString text =
      table_->IsEmpty() ? QString()
                        : Q(table_->DisplayStartAt(table_->RecNo(), field_, kMaxShownChars, &cut));
  cut_ = cut;
  if (box_->isReadOnly() != (read_only_ || cut_)) box_->setReadOnly(read_only_ || cut_);
  if (box_->text() != text) {
    if (width_limit_ != nullptr) width_limit_->Allow(text);
    box_->setText(text);
    box_->setCursorPosition(0);  // a long value shows its beginning
  }
  ShowListEntry(text);
}

void FieldLink::ShowListEntry(const QString& text) {
  // The list's current entry is the box's text exactly, so that leaving the box finds nothing
  // to choose.
  if (list_ == nullptr) return;
  const int entry = list_->findText(text);
  if (entry >= 0 && entry != list_->currentIndex()) list_->setCurrentIndex(entry);
}

std::string FieldLink::Text() const {
  if (table_ == nullptr || box_ == nullptr) return {};
  if (cut_ && !typed_) return table_->DisplayText(table_->Field(field_).name);
  return S(box_->text());
}

void FieldLink::OnTextEdited() {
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

void FieldLink::WriteTypedText() {
  // While the edit is being started (a refusal's message box takes the focus from the box)
  // there is nothing to write yet.
  if (!typed_ || beginning_edit_ || table_ == nullptr || box_ == nullptr) return;
  writing_ = true;
  try {
    if (!table_->Editing()) table_->Edit();
    const std::string text = S(box_->text());
    const int width = table_->Field(field_).width;
    if (width_limit_ != nullptr && utf8::CharCount(text) > static_cast<size_t>(width)) {
      // Longer than typing allows: a value read from a file, kept whole.
      table_->SetValue(field_, text);
    } else {
      table_->SetText(field_, text);
    }
  } catch (...) {
    writing_ = false;
    throw;
  }
  writing_ = false;
  typed_ = false;
  Refresh();
}

bool FieldLink::Commit() {
  if (!typed_ || table_ == nullptr) return true;
  return guard_([this] { WriteTypedText(); });
}

bool FieldLink::eventFilter(QObject* watched, QEvent* event) {
  const auto* combo = qobject_cast<QComboBox*>(watched);
  if ((watched == watched_ || (combo != nullptr && combo->lineEdit() == watched_)) &&
      event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && typed_) {
    typed_ = false;
    Refresh();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool FieldLinkGroup::Submit() {
  for (FieldLink* link : links_) {
    if (!link->HasTypedText()) continue;
    if (!link->Commit()) {
      // The refused text stays where the user typed it.
      if (link->box() != nullptr) link->box()->setFocus();
      return false;
    }
  }
  return true;
}

void FieldLinkGroup::SubmitOrThrow() {
  for (FieldLink* link : links_) link->WriteTypedText();
}

void FieldLinkGroup::Revert() {
  for (FieldLink* link : links_) link->Refresh(true);
}

bool FieldLinkGroup::SetTable(DataSet* table) {
  if (table == table_) return true;
  if (!Submit()) return false;
  table_ = table;
  for (FieldLink* link : links_) link->SetTable(table);
  return true;
}

void FieldLinkGroup::Detach() {
  for (FieldLink* link : links_) link->Detach();
  table_ = nullptr;
}

}  // namespace quillcast
