#include <gtest/gtest.h>

#include <memory>

#include "common/Error.h"
#include "feed/DataSet.h"

namespace quillcast {
namespace {

enum { kName, kNumber, kFlag, kKey };

FieldDef Field(const char* name, FieldKind kind, int width, const char* label) {
  FieldDef def;
  def.name = name;
  def.kind = kind;
  def.width = width;
  def.label = label;
  return def;
}

std::vector<FieldDef> Fields() {
  return {Field("name", FieldKind::kText, 5, "Name"),
          Field("number", FieldKind::kInteger, 0, "Number"),
          Field("flag", FieldKind::kBoolean, 0, "Flag"), Field("key", FieldKind::kInteger, 0, "")};
}

Record Row(std::string name, std::int64_t key) {
  Record record;
  record.values = {std::move(name), {}, {}, key};
  return record;
}

// A field's text holds any bytes, whatever their length; copies stand apart from the original
// and a text moved away leaves nothing behind.
TEST(FieldTextTest, KeepsEveryByteThroughCopiesAndMoves) {
  const std::string samples[] = {"", "a", std::string("nul\0inside", 10),
                                 std::string(1 << 20, 'x')};
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample.size());
    Value value = sample;
    const Value copy = value;
    ASSERT_TRUE(std::holds_alternative<FieldText>(copy));
    EXPECT_EQ(std::get<FieldText>(copy).view(), sample);
    EXPECT_EQ(copy, value);

    value = std::string("changed");
    EXPECT_EQ(std::get<FieldText>(copy).view(), sample);

    FieldText moved = std::get<FieldText>(copy);
    FieldText taken = std::move(moved);
    EXPECT_EQ(taken, sample);
    EXPECT_TRUE(moved.empty());  // what a move leaves behind
    moved = std::move(taken);
    EXPECT_EQ(moved, sample);
  }
}

// Texts read with a record share one block the record holds: they stay right however the
// record is moved, copied or assigned over, and a copy outlives the record it came from.
TEST(TextStoreTest, TextsInARecordsBlockLiveAsLongAsTheirRecord) {
  const std::string long_text(5000, 'd');
  const auto read = [&] {
    auto record = std::make_unique<Record>();
    record->values.resize(3);
    TextStore::Layout layout;
    const size_t title = layout.Add("Episode 1");
    const size_t body = layout.Add(long_text);
    record->texts.Hold(layout);
    record->values[0] = record->texts.Text(title);
    record->values[1] = record->texts.Text(body);
    record->values[2] = std::int64_t{7};
    return record;
  };
  const auto expect_texts = [&](const Record& record) {
    EXPECT_EQ(std::get<FieldText>(record.values[0]), "Episode 1");
    EXPECT_EQ(std::get<FieldText>(record.values[1]), long_text);
    EXPECT_EQ(std::get<FieldText>(record.values[1]).data()[long_text.size()], '\0');
  };

  auto original = read();
  Record copy = *original;
  original.reset();
  expect_texts(copy);

  Record moved = std::move(copy);
  expect_texts(moved);

  Record assigned = *read();
  assigned = moved;
  expect_texts(assigned);
  assigned = *read();
  expect_texts(assigned);
  Record& same = assigned;
  assigned = same;  // a record assigned to itself keeps its texts
  expect_texts(assigned);

  // A value replaced in the record leaves the others as they were.
  assigned.values[0] = std::string("Episode 2");
  EXPECT_EQ(std::get<FieldText>(assigned.values[0]), "Episode 2");
  EXPECT_EQ(std::get<FieldText>(assigned.values[1]), long_text);
}

// A table kept in descending order of "key", like the items newest first.
class IndexedTable : public ::testing::Test {
 protected:
  IndexedTable() {
    table_.hooks.index_key = [](const Record& record) {
      return -std::get<std::int64_t>(record.values[kKey]);
    };
  }

  std::string Names() const {
    std::string names;
    for (int row = 0; row < table_.RecordCount(); ++row) {
      names += (row ? "," : "") + table_.DisplayTextAt(row, kName);
    }
    return names;
  }

  DataSet table_{"T", Fields()};
};

TEST_F(IndexedTable, LoadSortsOnceAndEqualKeysKeepTheirOrder) {
  table_.LoadRecords({Row("a", 1), Row("b", 3), Row("c", 2), Row("d", 3)});
  EXPECT_EQ(Names(), "b,d,c,a");
  EXPECT_EQ(table_.RecNo(), 0);
  EXPECT_TRUE(table_.Bof());
  EXPECT_FALSE(table_.Eof());
}

TEST_F(IndexedTable, PostMovesTheRecordToItsPlaceAndTellsTheObservers) {
  struct Moves : DataSetObserver {
    std::vector<std::pair<int, int>> moved;
    void RowMoved(int from, int to) override { moved.emplace_back(from, to); }
  } observer;
  table_.AddObserver(&observer);
  table_.LoadRecords({Row("a", 40), Row("b", 30), Row("c", 20), Row("d", 10)});
  table_.MoveTo(3);
  table_.Edit();
  table_.SetValue(kKey, std::int64_t{35});
  EXPECT_EQ(Names(), "a,b,c,d") << "the edit buffer does not move the row";
  table_.Post();
  EXPECT_EQ(Names(), "a,d,b,c");
  EXPECT_EQ(table_.RecNo(), 1) << "the cursor follows the posted record";
  EXPECT_EQ(observer.moved, (std::vector<std::pair<int, int>>{{3, 1}}));

  table_.Edit();
  table_.SetText(kName, "e");
  table_.Post();
  EXPECT_EQ(Names(), "a,e,b,c") << "an unchanged key keeps its place among equals";
  EXPECT_EQ(observer.moved.size(), 1u);
  table_.RemoveObserver(&observer);
}

TEST_F(IndexedTable, InsertShowsTheNewRowBeforeTheCurrentOneUntilPost) {
  table_.LoadRecords({Row("a", 30), Row("b", 20), Row("c", 10)});
  table_.MoveTo(1);
  table_.Insert();
  EXPECT_EQ(table_.state(), DataSetState::kInsert);
  EXPECT_EQ(table_.RecNo(), 1);
  table_.SetText(kName, "new");
  table_.SetValue(kKey, std::int64_t{5});
  EXPECT_EQ(Names(), "a,new,b,c");
  table_.Post();
  EXPECT_EQ(Names(), "a,b,c,new");

  table_.Append();
  table_.Cancel();
  EXPECT_EQ(Names(), "a,b,c,new") << "a cancelled insertion leaves nothing";
}

TEST_F(IndexedTable, MovingPostsAChangedBufferAndCancelsAnUnchangedOne) {
  table_.LoadRecords({Row("a", 30), Row("b", 20)});
  table_.Insert();
  table_.Next();
  EXPECT_EQ(table_.RecordCount(), 2) << "unchanged insertion cancelled";
  table_.First();
  table_.Edit();
  table_.SetText(kName, "x");
  table_.Next();
  EXPECT_EQ(table_.state(), DataSetState::kBrowse);
  EXPECT_EQ(Names(), "x,b");
}

TEST_F(IndexedTable, RefusedPostKeepsTheBuffer) {
  table_.LoadRecords({Row("a", 1)});
  table_.hooks.before_post = [] { throw QuillError("refused"); };
  table_.Edit();
  table_.SetText(kName, "typed");
  EXPECT_THROW(table_.Post(), QuillError);
  EXPECT_EQ(table_.state(), DataSetState::kEdit);
  EXPECT_EQ(table_.DisplayText("name"), "typed");
  EXPECT_THROW(table_.Next(), QuillError) << "a move cannot leave a refused edit";
  table_.Cancel();
  EXPECT_EQ(table_.DisplayText("name"), "a");
}

TEST_F(IndexedTable, DeleteKeepsTheCursorOnTheNextRecord) {
  table_.LoadRecords({Row("a", 3), Row("b", 2), Row("c", 1)});
  table_.MoveTo(1);
  table_.Delete();
  EXPECT_EQ(Names(), "a,c");
  EXPECT_EQ(table_.RecNo(), 1);
  table_.Delete();
  EXPECT_EQ(table_.RecNo(), 0);
  table_.Delete();
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_TRUE(table_.Bof() && table_.Eof());
  EXPECT_THROW(table_.Delete(), QuillError);
}

TEST(DataSetObserverTest, FreeingATableAViewStillWatchesIsCaught) {
  DataSetObserver observer;
  EXPECT_DEBUG_DEATH(
      {
        DataSet table("T", Fields());
        table.AddObserver(&observer);
      },
      "a view still watches a table being freed");
  DataSet table("T", Fields());
  table.AddObserver(&observer);
  table.RemoveObserver(&observer);
}

// Follows the table as a view does: rows are read when they are announced, so the copy is
// right only when every notification names the rows as they stand.
struct MirrorView : DataSetObserver {
  explicit MirrorView(const DataSet& t) : table(t) { Rebuild(); }
  void Rebuild() {
    rows.clear();
    for (int row = 0; row < table.RecordCount(); ++row) {
      rows.push_back(table.DisplayTextAt(row, kName));
    }
  }
  void DataSetReset() override {
    ++resets;
    Rebuild();
  }
  void BeforeRowsInserted(int first, int last) override {
    ASSERT_EQ(static_cast<int>(rows.size()), table.RecordCount()) << "announced after the change";
    pending = {first, last};
  }
  void RowsInserted(int first, int last) override {
    ASSERT_EQ(pending, std::make_pair(first, last));
    ASSERT_EQ(table.RecordCount(), static_cast<int>(rows.size()) + last - first + 1);
    for (int row = first; row <= last; ++row) {
      rows.insert(rows.begin() + row, table.DisplayTextAt(row, kName));
    }
    ++ranges;
  }
  void BeforeRowsRemoved(int first, int last) override {
    ASSERT_EQ(static_cast<int>(rows.size()), table.RecordCount());
    ASSERT_LE(last, table.RecordCount() - 1);
    rows.erase(rows.begin() + first, rows.begin() + last + 1);
    ++ranges;
  }
  void RowChanged(int row) override {
    rows[static_cast<size_t>(row)] = table.DisplayTextAt(row, kName);
  }
  void CursorMoved(int) override { ++cursor_moves; }

  const DataSet& table;
  std::vector<std::string> rows;
  std::pair<int, int> pending;
  int resets = 0;
  int ranges = 0;
  int cursor_moves = 0;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

std::vector<Record> Rows(std::initializer_list<std::pair<const char*, int>> rows) {
  std::vector<Record> records;
  for (const auto& [name, key] : rows) records.push_back(Row(name, key));
  return records;
}

// What inserting and posting the records one at a time gives.
std::string OneByOne(const std::vector<Record>& start, const std::vector<Record>& added,
                     int& cursor) {
  DataSet table("T", Fields());
  table.hooks.index_key = [](const Record& r) { return -std::get<std::int64_t>(r.values[kKey]); };
  table.LoadRecords(start);
  for (const Record& record : added) {
    table.Insert();
    table.SetValue(kName, record.values[kName]);
    table.SetValue(kKey, record.values[kKey]);
    table.Post();
  }
  cursor = table.RecNo();
  std::string names;
  for (int row = 0; row < table.RecordCount(); ++row) {
    names += (row ? "," : "") + table.DisplayTextAt(row, kName);
  }
  return names;
}

TEST_F(IndexedTable, BulkInsertEndsAsPostingOneByOneWithOneNotificationPerRun) {
  const auto start = Rows({{"a", 50}, {"b", 40}, {"c", 30}, {"d", 20}});
  struct Case {
    std::vector<Record> added;
    int ranges;  // -1: a reset
  } cases[] = {
      {Rows({{"x", 35}}), 1},
      {Rows({{"x", 35}, {"y", 36}, {"z", 60}}), 2},
      {Rows({{"x", 40}, {"y", 40}, {"z", 10}}), 2},  // equal keys: the later post comes first
      {Rows({{"x", 5}, {"y", 45}, {"z", 25}, {"w", 55}}), 4},
  };
  for (auto& c : cases) {
    table_.LoadRecords(start);
    MirrorView view(table_);
    int posts = 0;
    table_.hooks.after_post = [&] { ++posts; };
    table_.AddObserver(&view);
    EXPECT_EQ(table_.InsertRecords(c.added), c.added.size());
    table_.RemoveObserver(&view);
    int cursor = -1;
    EXPECT_EQ(Names(), OneByOne(start, c.added, cursor));
    EXPECT_EQ(table_.RecNo(), cursor) << "the cursor ends on the last record stored";
    EXPECT_EQ(Joined(view.rows), Names());
    EXPECT_EQ(view.ranges, c.ranges);
    EXPECT_EQ(view.resets, 0);
    EXPECT_EQ(view.cursor_moves, 1);
    EXPECT_EQ(posts, 1);
  }
}

TEST_F(IndexedTable, BulkChangesOfManyScatteredRowsResetTheViewsOnce) {
  std::vector<Record> start, added;
  for (int i = 0; i < 100; ++i) start.push_back(Row("s" + std::to_string(i), 2 * i));
  for (int i = 0; i < 40; ++i) added.push_back(Row("n" + std::to_string(i), 2 * i + 1));
  table_.LoadRecords(start);
  MirrorView view(table_);
  table_.AddObserver(&view);
  table_.InsertRecords(added);
  int cursor = -1;
  EXPECT_EQ(Names(), OneByOne(start, added, cursor));
  EXPECT_EQ(table_.RecNo(), cursor);
  EXPECT_EQ(view.resets, 1);
  EXPECT_EQ(view.ranges, 0);

  std::vector<int> every_third;
  for (int row = 0; row < table_.RecordCount(); row += 3) every_third.push_back(row);
  EXPECT_EQ(table_.DeleteRows(every_third), every_third.size());
  EXPECT_EQ(view.resets, 2);
  EXPECT_EQ(Joined(view.rows), Names());
  EXPECT_EQ(table_.RecordCount(), 140 - static_cast<int>(every_third.size()));
  EXPECT_EQ(table_.RecNo(), 0);
  table_.RemoveObserver(&view);
}

TEST_F(IndexedTable, BulkInsertStopsAtTheFirstRefusalKeepingTheRecordsBefore) {
  table_.LoadRecords(Rows({{"a", 50}}));
  int checks = 0, posts = 0;
  table_.hooks.before_post = [&] {
    if (++checks == 3) throw QuillError("refused");
  };
  table_.hooks.after_post = [&] { ++posts; };
  EXPECT_THROW(table_.InsertRecords(Rows({{"x", 10}, {"y", 60}, {"z", 30}, {"w", 40}})),
               QuillError);
  EXPECT_EQ(Names(), "y,a,x");
  EXPECT_EQ(table_.RecNo(), 0) << "on the last record stored";
  EXPECT_EQ(posts, 1);

  checks = -10;
  posts = 0;
  table_.hooks.on_new_record = [] { throw QuillError("no channel"); };
  EXPECT_THROW(table_.InsertRecords(Rows({{"q", 1}})), QuillError);
  EXPECT_EQ(Names(), "y,a,x");
  EXPECT_EQ(posts, 0) << "nothing stored, nothing marked";
  EXPECT_EQ(table_.state(), DataSetState::kBrowse);
}

TEST_F(IndexedTable, StoppedBulkChangesKeepWhatWasDone) {
  std::vector<Record> added;
  for (int i = 0; i < 1000; ++i) added.push_back(Row("n" + std::to_string(i), i));
  table_.LoadRecords(Rows({{"a", 5000}}));
  const Progress stop_at_512 = [](size_t done, size_t) { return done < 512; };
  EXPECT_EQ(table_.InsertRecords(added, stop_at_512), 512u) << "the items posted so far stay";
  EXPECT_EQ(table_.RecordCount(), 513);
  EXPECT_EQ(table_.DisplayTextAt(1, kName), "n511");

  std::vector<int> all(static_cast<size_t>(table_.RecordCount()));
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  const Progress stop_at_256 = [](size_t done, size_t) { return done < 256; };
  EXPECT_EQ(table_.DeleteRows(all, stop_at_256), 256u);
  EXPECT_EQ(table_.RecordCount(), 257) << "the rows not yet deleted stay";
  EXPECT_EQ(table_.DisplayTextAt(0, kName), "a") << "deletion goes from the last row up";
  EXPECT_EQ(table_.RecNo(), 256);
}

TEST_F(IndexedTable, BulkDeleteRemovesRunsFromTheBottomUpAndEndsAPendingEditFirst) {
  table_.LoadRecords(Rows({{"a", 6}, {"b", 5}, {"c", 4}, {"d", 3}, {"e", 2}, {"f", 1}}));
  MirrorView view(table_);
  int deletes = 0, hooks_run = 0;
  table_.hooks.before_delete = [&] { ++hooks_run; };
  table_.hooks.after_delete = [&] { ++deletes; };
  table_.AddObserver(&view);
  table_.MoveTo(5);
  table_.Edit();
  table_.SetText(kName, "g");
  view.cursor_moves = 0;
  EXPECT_EQ(table_.DeleteRows({4, 1, 2, 4, 99, -1}), 3u);
  table_.RemoveObserver(&view);
  EXPECT_EQ(Names(), "a,d,g") << "the edit was posted, rows outside the table ignored";
  EXPECT_EQ(Joined(view.rows), Names());
  EXPECT_EQ(view.ranges, 2);
  EXPECT_EQ(view.cursor_moves, 2) << "the post's, then the deletion's";
  EXPECT_EQ(table_.RecNo(), 1) << "at the lowest deleted row";
  EXPECT_EQ(hooks_run, 3);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(table_.DeleteRows({}), 0u);
  EXPECT_EQ(deletes, 1);
}

TEST(DataSetCursorTest, EndFlagsFollowTheMoves) {
  DataSet table("T", Fields());
  table.Open();
  EXPECT_TRUE(table.Bof() && table.Eof()) << "an empty table sets both";
  table.LoadRecords({Row("a", 1), Row("b", 2), Row("c", 3)});

  const struct {
    const char* move;
    int rec_no;
    bool bof;
    bool eof;
  } steps[] = {
      {"open", 0, true, false},   {"prior", 0, true, false},  {"next", 1, false, false},
      {"next", 2, false, false},  {"next", 2, false, true},   {"next", 2, false, true},
      {"prior", 1, false, false}, {"first", 0, true, false},  {"last", 2, false, true},
      {"prior", 1, false, false}, {"prior", 0, false, false}, {"prior", 0, true, false},
  };
  for (const auto& step : steps) {
    const std::string move = step.move;
    if (move == "prior") table.Prior();
    if (move == "next") table.Next();
    if (move == "first") table.First();
    if (move == "last") table.Last();
    EXPECT_EQ(table.RecNo(), step.rec_no) << move;
    EXPECT_EQ(table.Bof(), step.bof) << move << " at " << step.rec_no;
    EXPECT_EQ(table.Eof(), step.eof) << move << " at " << step.rec_no;
  }
}

TEST(DataSetTextTest, TextEntryFollowsTheConversionRules) {
  DataSet table("T", Fields());
  table.Open();
  table.Insert();
  const struct {
    int field;
    const char* text;
    Value expected;
  } accepted[] = {
      {kName, "abcdefgh", std::string("abcde")},
      {kName, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")},
      {kName, "", Value{}},
      {kNumber, "12", std::int64_t{12}},
      {kNumber, "  -12", std::int64_t{-12}},
      {kNumber, "$1F", std::int64_t{31}},
      {kNumber, "0x10", std::int64_t{16}},
      {kNumber, "3000000000", std::int64_t{3000000000}},
      {kNumber, "-9223372036854775808", std::int64_t{INT64_MIN}},
      {kNumber, "", Value{}},
      {kFlag, "t", true},
      {kFlag, "tRuE", true},
      {kFlag, "f", false},
      {kFlag, "FA", false},
      {kFlag, "", Value{}},
  };
  for (const auto& c : accepted) {
    table.SetText(c.field, c.text);
    EXPECT_EQ(table.Get(c.field), c.expected) << c.text;
  }

  const struct {
    int field;
    const char* text;
    const char* message;
  } refused[] = {
      {kNumber, "12x", "'12x' is not a valid integer value for field 'Number'"},
      {kNumber, "12 ", "'12 ' is not a valid integer value for field 'Number'"},
      {kNumber, "9223372036854775808",
       "'9223372036854775808' is not a valid integer value for field 'Number'"},
      {kKey, "x", "'x' is not a valid integer value for field 'key'"},
      {kFlag, "x", "'x' is not a valid boolean value for field 'Flag'"},
      {kFlag, "Truth", "'Truth' is not a valid boolean value for field 'Flag'"},
  };
  table.SetText(kNumber, "7");
  for (const auto& c : refused) {
    try {
      table.SetText(c.field, c.text);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const QuillError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_EQ(table.Get(kNumber), Value{std::int64_t{7}}) << "a refusal changes nothing";
}

TEST(DataSetTextTest, ValuesSetDirectlyAreNeverCut) {
  DataSet table("T", Fields());
  table.Open();
  table.Insert();
  table.SetValue(kName, std::string(300, 'x'));
  EXPECT_EQ(table.AsString("name").size(), 300u);
  EXPECT_THROW(table.FieldIndex("nope"), QuillError);
}

TEST(DataSetTextTest, WritingOutsideAnEditIsRefused) {
  DataSet table("T", Fields());
  table.LoadRecords({Row("a", 1)});
  EXPECT_THROW(table.SetText(kName, "b"), QuillError);
}

}  // namespace
}  // namespace quillcast
