#include "feed/DataSet.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "common/Ascii.h"
#include "common/Error.h"
#include "common/ResourceStr.h"
#include "common/Utf8.h"

namespace quillcast {

FieldText::FieldText(std::string_view text) {
  if (text.empty()) return;
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + text.size() + 1));
  if (block == nullptr) throw std::bad_alloc();
  block->Fill(text);
  bits_ = reinterpret_cast<std::uintptr_t>(block);
}

size_t TextStore::Layout::Add(std::string_view text) {
  using Block = FieldText::Block;
  const size_t at = size_;
  // The header, the bytes, a NUL and the padding to the next block.
  const size_t room =
      (sizeof(Block) + text.size() + 1 + alignof(Block) - 1) & ~(alignof(Block) - 1);
  if (capacity_ - size_ < room) Grow(room);
  char* const start = bytes_.get() + at;
  // The padding lies in the last eight bytes, cleared first.
  std::memset(start + room - 8, 0, 8);
  reinterpret_cast<Block*>(start)->Fill(text);
  size_ += room;
  return at;
}

void TextStore::Layout::Grow(size_t more) {
  const size_t capacity = std::max(2 * capacity_, size_ + std::max<size_t>(more, 1024));
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void TextStore::Hold(const Layout& layout) {
  auto* bytes = static_cast<char*>(std::malloc(std::max<size_t>(layout.size_, 1)));
  if (bytes == nullptr) throw std::bad_alloc();
  if (layout.size_ != 0) std::memcpy(bytes, layout.bytes_.get(), layout.size_);
  Reset(bytes);
}

FieldText TextStore::Text(size_t at) const {
  FieldText text;
  const auto* block = reinterpret_cast<const FieldText::Block*>(bytes_ + at);
  if (block->size != 0) text.bits_ = reinterpret_cast<std::uintptr_t>(block) | FieldText::kInStore;
  return text;
}

namespace {

const Value kNull{};

// A non-empty leading part of `word`, without regard to case.
bool IsLeadingPartOf(std::string_view text, std::string_view word) {
  if (text.empty() || text.size() > word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii::Lower(text[i]) != ascii::Lower(word[i])) return false;
  }
  return true;
}

// Leading blanks and a sign are allowed; "$" or "0x" reads hexadecimal digits. 64 bits.
bool ParseInteger(std::string_view text, std::int64_t& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > kMax + (negative ? 1 : 0)) return false;
  value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

std::string LocalText(DateTime instant) {
  const auto t = DateTimeToLocal(instant);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

}  // namespace

const ExtraXml::Part* ExtraXml::FindPart(std::string_view part_name) const {
  for (const auto& part : parts) {
    if (part.name == part_name) return &part;
  }
  return nullptr;
}

const std::string* ExtraXml::AsReadText(int field, const Value& value) const {
  for (const auto& read : as_read) {
    if (read.field == field && read.value == value) return &read.text;
  }
  return nullptr;
}

ExtraXml::Part& ExtraXml::PartFor(std::string_view part_name) {
  for (auto& part : parts) {
    if (part.name == part_name) return part;
  }
  parts.push_back({std::string(part_name), {}, {}});
  return parts.back();
}

DataSet::DataSet(std::string name, std::vector<FieldDef> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

DataSet::~DataSet() { assert(observers_.empty() && "a view still watches a table being freed"); }

int DataSet::FieldIndex(std::string_view field_name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == field_name) return static_cast<int>(i);
  }
  throw QuillError(Format(res::kFieldNotFound, {field_name}));
}

void DataSet::AddObserver(DataSetObserver* observer) { observers_.push_back(observer); }

void DataSet::RemoveObserver(DataSetObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void DataSet::Open() { LoadRecords(std::vector<std::unique_ptr<Record>>()); }

void DataSet::LoadRecords(std::vector<Record> records) {
  std::vector<std::unique_ptr<Record>> owned;
  owned.reserve(records.size());
  for (auto& record : records) owned.push_back(std::make_unique<Record>(std::move(record)));
  LoadRecords(std::move(owned));
}

void DataSet::LoadRecords(std::vector<std::unique_ptr<Record>> records) {
  Notify([](DataSetObserver& o) { o.BeforeReset(); });
  buffer_.reset();
  buffer_modified_ = false;
  records_ = std::move(records);
  // Sorted on the keys laid side by side: in a large table the records themselves lie far
  // apart in memory, so each is visited once. The records' sequence numbers follow their places
  // here, so the order is the one Before gives.
  std::vector<std::pair<std::int64_t, size_t>> order(hooks.index_key ? records_.size() : 0);
  for (size_t i = 0; i < records_.size(); ++i) {
    Record& record = *records_[i];
    record.values.resize(fields_.size());
    record.seq = next_load_seq_++;
    Calculate(record);
    if (hooks.index_key) order[i] = {record.index_key, i};
  }
  if (hooks.index_key) {
    std::sort(order.begin(), order.end());
    std::vector<std::unique_ptr<Record>> sorted(records_.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(records_[order[i].second]);
    records_ = std::move(sorted);
  }
  current_ = 0;
  bof_ = true;
  eof_ = records_.empty();
  state_ = DataSetState::kBrowse;
  Notify([](DataSetObserver& o) { o.DataSetReset(); });
  if (hooks.after_open) hooks.after_open();
}

void DataSet::RequireActive() const {
  if (state_ == DataSetState::kInactive) throw QuillError(res::kDataSetClosed);
}

Record* DataSet::EditTarget() {
  if (state_ == DataSetState::kEdit) return buffer_.get();
  if (state_ == DataSetState::kInsert) return records_[static_cast<size_t>(current_)].get();
  return nullptr;
}

const Record* DataSet::EditTarget() const { return const_cast<DataSet*>(this)->EditTarget(); }

void DataSet::SetState(DataSetState state) {
  if (state_ == state) return;
  state_ = state;
  Notify([state](DataSetObserver& o) { o.StateChanged(state); });
}

void DataSet::Calculate(Record& record) {
  if (hooks.calculate_fields) hooks.calculate_fields(record);
  if (hooks.index_key) record.index_key = hooks.index_key(record);
}

bool DataSet::Before(const Record& a, const Record& b) const {
  if (a.index_key != b.index_key) return a.index_key < b.index_key;
  return a.seq < b.seq;
}

int DataSet::Reposition(int row) {
  if (!hooks.index_key) return row;
  const auto at = static_cast<size_t>(row);
  const Record& record = *records_[at];
  const bool after_prev = at == 0 || Before(*records_[at - 1], record);
  const bool before_next = at + 1 == records_.size() || Before(record, *records_[at + 1]);
  if (after_prev && before_next) return row;
  // One binary search among the others, then one rotation over the rows in between.
  const auto before = [this](const auto& a, const auto& b) { return Before(*a, *b); };
  const auto begin = records_.begin();
  const auto here = begin + static_cast<std::ptrdiff_t>(at);
  int to;
  if (!after_prev) {
    const auto place = std::lower_bound(begin, here, *here, before);
    to = static_cast<int>(place - begin);
    Notify([row, to](DataSetObserver& o) { o.BeforeRowMoved(row, to); });
    std::rotate(place, here, here + 1);
  } else {
    const auto place = std::lower_bound(here + 1, records_.end(), *here, before);
    to = static_cast<int>(place - begin) - 1;
    Notify([row, to](DataSetObserver& o) { o.BeforeRowMoved(row, to); });
    std::rotate(here, here + 1, place);
  }
  Notify([row, to](DataSetObserver& o) { o.RowMoved(row, to); });
  return to;
}

void DataSet::ResetFlagsAfterChange() {
  bof_ = records_.empty();
  eof_ = records_.empty();
  if (current_ >= RecordCount()) current_ = std::max(0, RecordCount() - 1);
}

void DataSet::First() {
  RequireActive();
  CheckBrowseMode();
  current_ = 0;
  bof_ = true;
  eof_ = records_.empty();
  Notify([this](DataSetObserver& o) { o.CursorMoved(RecNo()); });
}

void DataSet::Last() {
  RequireActive();
  CheckBrowseMode();
  current_ = std::max(0, RecordCount() - 1);
  eof_ = true;
  bof_ = records_.empty();
  Notify([this](DataSetObserver& o) { o.CursorMoved(RecNo()); });
}

void DataSet::MoveBy(int distance) {
  RequireActive();
  CheckBrowseMode();
  if (distance == 0 || records_.empty()) return;
  if ((distance > 0 && eof_) || (distance < 0 && bof_)) return;
  bof_ = false;
  eof_ = false;
  const int last = RecordCount() - 1;
  int target = current_ + distance;
  if (target > last) {
    target = last;
    eof_ = true;
  } else if (target < 0) {
    target = 0;
    bof_ = true;
  }
  const bool moved = target != current_;
  current_ = target;
  if (moved) Notify([this](DataSetObserver& o) { o.CursorMoved(current_); });
}

void DataSet::MoveToRecordAt(int row) {
  RequireActive();
  const bool chosen = Editing() && row != current_ && row >= 0 && row < RecordCount();
  const Record* target = chosen ? records_[static_cast<size_t>(row)].get() : nullptr;
  CheckBrowseMode();
  if (target != nullptr &&
      (row >= RecordCount() || records_[static_cast<size_t>(row)].get() != target)) {
    // The record is at most one row away from where it was.
    for (int near : {row - 1, row + 1}) {
      if (near >= 0 && near < RecordCount() &&
          records_[static_cast<size_t>(near)].get() == target) {
        row = near;
        break;
      }
    }
  }
  MoveTo(row);
}

void DataSet::Edit() {
  RequireActive();
  if (Editing()) return;
  if (records_.empty()) {
    Insert();
    return;
  }
  if (hooks.before_edit) hooks.before_edit();
  buffer_ = std::make_unique<Record>(*records_[static_cast<size_t>(current_)]);
  buffer_modified_ = false;
  SetState(DataSetState::kEdit);
}

void DataSet::Insert() {
  RequireActive();
  CheckBrowseMode();
  BeginInsert(records_.empty() ? 0 : static_cast<size_t>(current_));
}

void DataSet::Append() {
  RequireActive();
  CheckBrowseMode();
  BeginInsert(records_.size());
}

void DataSet::BeginInsert(size_t at) {
  if (hooks.before_edit) hooks.before_edit();
  auto record = std::make_unique<Record>();
  record->values.resize(fields_.size());
  const int row = static_cast<int>(at);
  Notify([row](DataSetObserver& o) { o.BeforeRowsInserted(row, row); });
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
  current_ = row;
  bof_ = false;
  eof_ = false;
  Notify([row](DataSetObserver& o) { o.RowsInserted(row, row); });
  SetState(DataSetState::kInsert);
  Notify([this](DataSetObserver& o) { o.CursorMoved(current_); });
  if (hooks.on_new_record) {
    try {
      hooks.on_new_record();
    } catch (...) {
      Cancel();
      throw;
    }
  }
  buffer_modified_ = false;
}

void DataSet::Post() {
  RequireActive();
  if (!Editing()) return;
  if (hooks.before_post) hooks.before_post();
  const Record& target = *EditTarget();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].required && std::holds_alternative<std::monostate>(target.values[i])) {
      throw QuillError(Format(res::kFieldMustHaveValue, {fields_[i].DisplayLabel()}));
    }
  }
  Record& stored = *records_[static_cast<size_t>(current_)];
  if (state_ == DataSetState::kEdit) {
    stored = std::move(*buffer_);
    buffer_.reset();
  } else {
    stored.seq = next_post_seq_--;
  }
  Calculate(stored);
  buffer_modified_ = false;
  current_ = Reposition(current_);
  ResetFlagsAfterChange();
  SetState(DataSetState::kBrowse);
  Notify([this](DataSetObserver& o) { o.RowChanged(current_); });
  Notify([this](DataSetObserver& o) { o.CursorMoved(current_); });
  if (hooks.after_post) hooks.after_post();
}

void DataSet::Cancel() {
  RequireActive();
  if (state_ == DataSetState::kEdit) {
    buffer_.reset();
    buffer_modified_ = false;
    SetState(DataSetState::kBrowse);
    Notify([this](DataSetObserver& o) { o.RowChanged(current_); });
  } else if (state_ == DataSetState::kInsert) {
    const int row = current_;
    Notify([row](DataSetObserver& o) { o.BeforeRowsRemoved(row, row); });
    records_.erase(records_.begin() + row);
    buffer_modified_ = false;
    ResetFlagsAfterChange();
    Notify([row](DataSetObserver& o) { o.RowsRemoved(row, row); });
    SetState(DataSetState::kBrowse);
    Notify([this](DataSetObserver& o) { o.CursorMoved(RecNo()); });
  }
}

void DataSet::Delete() {
  RequireActive();
  if (state_ == DataSetState::kInsert) {
    Cancel();
    return;
  }
  if (records_.empty()) throw QuillError(res::kDataSetEmpty);
  if (hooks.before_delete) hooks.before_delete();
  if (state_ == DataSetState::kEdit) {
    buffer_.reset();
    buffer_modified_ = false;
    SetState(DataSetState::kBrowse);
  }
  const int row = current_;
  Notify([row](DataSetObserver& o) { o.BeforeRowsRemoved(row, row); });
  records_.erase(records_.begin() + row);
  ResetFlagsAfterChange();
  Notify([row](DataSetObserver& o) { o.RowsRemoved(row, row); });
  Notify([this](DataSetObserver& o) { o.CursorMoved(RecNo()); });
  if (hooks.after_delete) hooks.after_delete();
}

void DataSet::CheckBrowseMode() {
  if (!Editing()) return;
  if (buffer_modified_) {
    Post();
  } else {
    Cancel();
  }
}

namespace {

// Progress is reported every this many records, so that the report costs nothing.
constexpr size_t kProgressStep = 256;

bool GoOn(const Progress& progress, size_t done, size_t total) {
  return !progress || done % kProgressStep != 0 || progress(done, total);
}

// Runs of adjacent rows in ascending `rows`, as [first, last] pairs.
std::vector<std::pair<int, int>> Runs(const std::vector<int>& rows) {
  std::vector<std::pair<int, int>> runs;
  for (int row : rows) {
    if (!runs.empty() && runs.back().second + 1 == row) {
      runs.back().second = row;
    } else {
      runs.emplace_back(row, row);
    }
  }
  return runs;
}

}  // namespace

size_t DataSet::InsertRecords(const std::vector<Record>& records, const Progress& progress,
                              const std::function<void(Record&)>& prepare) {
  RequireActive();
  CheckBrowseMode();
  if (records.empty()) return 0;
  if (hooks.before_edit) hooks.before_edit();
  std::vector<std::unique_ptr<Record>> added;
  added.reserve(records.size());
  std::exception_ptr refusal;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!GoOn(progress, i, records.size())) break;
    auto record = std::make_unique<Record>(records[i]);
    record->values.resize(fields_.size());
    try {
      if (hooks.on_new_record) hooks.on_new_record();
      if (hooks.before_post) hooks.before_post();
      for (size_t f = 0; f < fields_.size(); ++f) {
        if (fields_[f].required && std::holds_alternative<std::monostate>(record->values[f])) {
          throw QuillError(Format(res::kFieldMustHaveValue, {fields_[f].DisplayLabel()}));
        }
      }
      if (prepare) prepare(*record);
    } catch (...) {
      refusal = std::current_exception();
      break;
    }
    record->seq = next_post_seq_--;
    Calculate(*record);
    added.push_back(std::move(record));
  }
  const size_t stored = added.size();
  if (stored > 0) {
    const Record* last = added.back().get();
    current_ = MergeRecords(std::move(added), last);
    ResetFlagsAfterChange();
    Notify([this](DataSetObserver& o) { o.CursorMoved(current_); });
    if (hooks.after_post) hooks.after_post();
  }
  if (refusal) std::rethrow_exception(refusal);
  return stored;
}

int DataSet::MergeRecords(std::vector<std::unique_ptr<Record>> added, const Record* last) {
  // Where each added record stands once merged, ascending.
  std::vector<int> rows;
  rows.reserve(added.size());
  if (hooks.index_key) {
    std::sort(added.begin(), added.end(),
              [this](const auto& a, const auto& b) { return Before(*a, *b); });
    size_t old_at = 0;
    for (size_t i = 0; i < added.size(); ++i) {
      while (old_at < records_.size() && Before(*records_[old_at], *added[i])) ++old_at;
      rows.push_back(static_cast<int>(old_at + i));
    }
  } else {
    // Each insertion goes before the current record, which is the one inserted before it.
    std::reverse(added.begin(), added.end());
    const size_t at = records_.empty() ? 0 : static_cast<size_t>(current_);
    for (size_t i = 0; i < added.size(); ++i) rows.push_back(static_cast<int>(at + i));
  }
  int last_row = 0;
  for (size_t i = 0; i < added.size(); ++i) {
    if (added[i].get() == last) last_row = rows[i];
  }
  const auto runs = Runs(rows);
  if (runs.size() > kMaxNotifiedRuns) {
    std::vector<std::unique_ptr<Record>> merged;
    merged.reserve(records_.size() + added.size());
    size_t old_at = 0;
    for (size_t i = 0; i < added.size(); ++i) {
      while (merged.size() < static_cast<size_t>(rows[i])) {
        merged.push_back(std::move(records_[old_at++]));
      }
      merged.push_back(std::move(added[i]));
    }
    while (old_at < records_.size()) merged.push_back(std::move(records_[old_at++]));
    Notify([](DataSetObserver& o) { o.BeforeReset(); });
    records_ = std::move(merged);
    Notify([](DataSetObserver& o) { o.DataSetReset(); });
    return last_row;
  }
  // Few runs: each goes in with its own notification, the table always as the views see it.
  size_t next = 0;
  for (const auto& run : runs) {
    const int first = run.first;
    const int last_in_run = run.second;
    const auto count = static_cast<std::ptrdiff_t>(last_in_run - first + 1);
    const auto from = added.begin() + static_cast<std::ptrdiff_t>(next);
    Notify([first, last_in_run](DataSetObserver& o) { o.BeforeRowsInserted(first, last_in_run); });
    records_.insert(records_.begin() + first, std::make_move_iterator(from),
                    std::make_move_iterator(from + count));
    Notify([first, last_in_run](DataSetObserver& o) { o.RowsInserted(first, last_in_run); });
    next += static_cast<size_t>(count);
  }
  return last_row;
}

size_t DataSet::DeleteRows(std::vector<int> rows, const Progress& progress) {
  RequireActive();
  CheckBrowseMode();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [this](int row) { return row < 0 || row >= RecordCount(); }),
             rows.end());
  if (rows.empty()) return 0;
  // From the last row up, as one deletion at a time goes; a stop keeps the rows above.
  size_t done = 0;
  for (; done < rows.size(); ++done) {
    if (!GoOn(progress, done, rows.size())) break;
    if (hooks.before_delete) hooks.before_delete();
  }
  if (done == 0) return 0;
  rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(done));
  const auto runs = Runs(rows);
  if (runs.size() > kMaxNotifiedRuns) {
    Notify([](DataSetObserver& o) { o.BeforeReset(); });
    std::vector<bool> gone(records_.size());
    for (int row : rows) gone[static_cast<size_t>(row)] = true;
    size_t kept = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
      if (gone[i]) continue;
      if (kept != i) records_[kept] = std::move(records_[i]);
      ++kept;
    }
    records_.resize(kept);
    Notify([](DataSetObserver& o) { o.DataSetReset(); });
  } else {
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      const int first = run->first;
      const int last = run->second;
      Notify([first, last](DataSetObserver& o) { o.BeforeRowsRemoved(first, last); });
      records_.erase(records_.begin() + first, records_.begin() + last + 1);
      Notify([first, last](DataSetObserver& o) { o.RowsRemoved(first, last); });
    }
  }
  current_ = rows.front();
  ResetFlagsAfterChange();
  Notify([this](DataSetObserver& o) { o.CursorMoved(RecNo()); });
  if (hooks.after_delete) hooks.after_delete();
  return done;
}

const Value& DataSet::Get(int field) const {
  if (records_.empty()) return kNull;
  return RecordAt(current_).values.at(static_cast<size_t>(field));
}

bool DataSet::IsNull(std::string_view field_name) const {
  return std::holds_alternative<std::monostate>(Get(field_name));
}

std::string DataSet::ValueToText(const Value& value) {
  if (const auto* text = std::get_if<FieldText>(&value)) return text->str();
  if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
  if (const auto* instant = std::get_if<DateTime>(&value)) return LocalText(*instant);
  return {};
}

std::string DataSet::AsString(std::string_view field_name) const {
  const int field = FieldIndex(field_name);
  return ValueToText(Get(field));
}

std::string DataSet::DisplayText(std::string_view field_name) const {
  if (records_.empty()) return {};
  return DisplayTextAt(current_, FieldIndex(field_name));
}

Value DataSet::TextToValue(int field, std::string_view text) const {
  const FieldDef& def = Field(field);
  if (def.set_text) return def.set_text(text);
  if (text.empty()) return {};
  switch (def.kind) {
    case FieldKind::kText:
      if (def.cut_to_width && def.width > 0) {
        return std::string(utf8::Left(text, static_cast<size_t>(def.width)));
      }
      return std::string(text);
    case FieldKind::kInteger: {
      std::int64_t number = 0;
      if (!ParseInteger(text, number)) {
        throw QuillError(Format(res::kInvalidInteger, {text, def.DisplayLabel()}));
      }
      return number;
    }
    case FieldKind::kBoolean:
      if (IsLeadingPartOf(text, "False")) return false;
      if (IsLeadingPartOf(text, "True")) return true;
      throw QuillError(Format(res::kInvalidBoolean, {text, def.DisplayLabel()}));
    case FieldKind::kDateTime: {
      const auto instant = ParseRSSDate(text);
      if (!instant) {
        throw QuillError(Format(res::kInvalidDateTime, {text}));
      }
      return *instant;
    }
  }
  return {};
}

void DataSet::SetText(std::string_view field_name, std::string_view text) {
  SetText(FieldIndex(field_name), text);
}

void DataSet::SetText(int field, std::string_view text) {
  SetValue(field, TextToValue(field, text));
}

void DataSet::SetValue(std::string_view field_name, Value value) {
  SetValue(FieldIndex(field_name), std::move(value));
}

void DataSet::SetValue(int field, Value value) {
  Record* target = EditTarget();
  if (target == nullptr) throw QuillError(res::kNotEditing);
  target->values.at(static_cast<size_t>(field)) = std::move(value);
  buffer_modified_ = true;
  Notify([this](DataSetObserver& o) { o.RowChanged(current_); });
}

const ExtraXml& DataSet::Extra() const {
  static const ExtraXml kNone;
  if (records_.empty()) return kNone;
  return RecordAt(current_).extra;
}

void DataSet::SetExtra(ExtraXml extra) {
  Record* target = EditTarget();
  if (target == nullptr) throw QuillError(res::kNotEditing);
  target->extra = std::move(extra);
  buffer_modified_ = true;
  Notify([this](DataSetObserver& o) { o.RowChanged(current_); });
}

const Record& DataSet::RecordAt(int row) const {
  // While a post stores the buffer, the record itself is the current one.
  if (row == current_ && state_ == DataSetState::kEdit && buffer_) return *buffer_;
  return *records_.at(static_cast<size_t>(row));
}

const Value& DataSet::ValueAt(int row, int field) const {
  return RecordAt(row).values.at(static_cast<size_t>(field));
}

std::string DataSet::DisplayTextAt(int row, int field) const {
  const Value& value = ValueAt(row, field);
  const FieldDef& def = Field(field);
  if (def.get_text) return def.get_text(value);
  return ValueToText(value);
}

std::string DataSet::DisplayStartAt(int row, int field, size_t max_chars, bool* cut) const {
  const Value& value = ValueAt(row, field);
  const auto* text = std::get_if<FieldText>(&value);
  const FieldDef& def = Field(field);
  // Text without a display hook is cut before it is copied.
  std::string whole = text != nullptr && !def.get_text ? std::string() : DisplayTextAt(row, field);
  const std::string_view shown_from =
      text != nullptr && !def.get_text ? text->view() : std::string_view(whole);
  const std::string_view start = utf8::Left(shown_from, max_chars);
  if (cut != nullptr) *cut = start.size() < shown_from.size();
  return std::string(start);
}

}  // namespace quillcast
