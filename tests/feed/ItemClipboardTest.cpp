/*
 * Exercises copying, pasting and deleting feed items through CopyItems, PasteItems and
 * DeleteItems. The fixture fills a source document with a defined channel and five dated items.
 * The helpers below define a channel, append one item and list the titles in row order. The tests
 * check the rows taken and their order, where the item cursor ends, the effect of a stopped copy,
 * date placement and namespace carrying on paste, and refusal when the channel is undefined.
 */
#include <gtest/gtest.h>

#include "common/Error.h"
#include "feed/ItemClipboard.h"
#include "feed/RSSReader.h"
#include "feed/RSSWriter.h"

namespace quillcast {
namespace {

// Opens the channel record, sets three fields and posts it; without this a target refuses
// PasteItems, as the undefined-channel test shows.
void DefineChannel(FeedDocument& doc) {
  auto& channel = doc.RSSCDS();
  channel.Edit();
  channel.SetText("title", "A feed");
  channel.SetText("link", "http://example.org/");
  channel.SetText("description", "About things");
  channel.Post();
}

// Each item is posted on its own; rows then follow date order, not the order of appending.
void AddItem(FeedDocument& doc, const std::string& title, const std::string& pub_date) {
  auto& items = doc.ItemCDS();
  items.Append();
  items.SetText("title", title);
  items.SetText("pubDate", pub_date);
  items.Post();
}

// Joins the displayed titles in row order with commas and none before the first, for example
// "i4,i3,i2,i1,i0" for the fixture.
std::string Titles(const FeedDocument& doc) {
  std::string titles;
  for (int row = 0; row < doc.ItemCDS().RecordCount(); ++row) {
    titles += (row ? "," : "") + doc.ItemCDS().DisplayTextAt(row, kItTitle);
  }
  return titles;
}

// Items dated one day apart from 2004-01-05, "i0" the oldest.
class ItemClipboardTest : public ::testing::Test {
 protected:
  ItemClipboardTest() {
    DefineChannel(source_);
    // Day 0 gets "Mon, 10 Jan 2004 13:45:07 GMT" and day 4 gets 14 Jan, so "i4" is the newest.
    for (int day = 0; day < 5; ++day) {
      AddItem(source_, "i" + std::to_string(day),
              "Mon, " + std::to_string(10 + day) + " Jan 2004 13:45:07 GMT");
    }
  }
  FeedDocument source_;
};

TEST_F(ItemClipboardTest, CopyTakesTheRowsInOrderAndEndsOnTheLast) {
  EXPECT_EQ(Titles(source_), "i4,i3,i2,i1,i0");
  source_.ItemCDS().MoveTo(0);
  // Rows 1, 3 and 4 hold i3, i1 and i0; the copy keeps that order and leaves the cursor on row 4,
  // the last row taken.
  const auto copied = CopyItems(source_, {1, 3, 4});
  ASSERT_TRUE(copied);
  ASSERT_EQ(copied->size(), 3u);
  EXPECT_EQ(std::get<FieldText>((*copied)[0].values[kItTitle]), "i3");
  EXPECT_EQ(std::get<FieldText>((*copied)[2].values[kItTitle]), "i0");
  EXPECT_EQ(source_.ItemCDS().RecNo(), 4);

  // Without rows, the current item as the user sees it, a typed value included.
  auto& items = source_.ItemCDS();
  items.MoveTo(2);
  // The edit stays unposted, so the copy below must read the pending value.
  items.Edit();
  items.SetText("author", "typed");
  const auto current = CopyItems(source_, {});
  ASSERT_EQ(current->size(), 1u);
  EXPECT_EQ(std::get<FieldText>((*current)[0].values[kItAuthor]), "typed");

  // The callback takes two size_t arguments; returning false stops the copy, which then yields an
  // empty result.
  EXPECT_FALSE(CopyItems(source_, {0, 1}, [](size_t, size_t) { return false; }))
      << "a stopped copy gives nothing, so the buffer stays as it was";
}

TEST_F(ItemClipboardTest, PasteEndsAsPostingOneByOne) {
  // Rows 0, 2 and 4 give a buffer of i4, i2 and i0.
  auto buffer = *CopyItems(source_, {0, 2, 4});
  buffer[1].extra.elements = "<x:kept xmlns:x=\"urn:x\"/>\r\n";
  FeedDocument target;
  DefineChannel(target);
  AddItem(target, "t", "Mon, 12 Jan 2004 00:00:00 GMT");
  target.SetModified(false);
  std::vector<int> counts;
  target.on_item_count_changed = [&](int count) { counts.push_back(count); };

  // t is dated 12 Jan at midnight, earlier than i2 at 13:45 that day, so i2 lands before t and i0
  // ends on row 3.
  EXPECT_EQ(PasteItems(target, buffer), 3u);
  EXPECT_EQ(Titles(target), "i4,i2,t,i0") << "each item where its date belongs";
  EXPECT_TRUE(target.Modified());
  EXPECT_EQ(counts, std::vector<int>{4}) << "one item count update, at the end";
  EXPECT_EQ(target.ItemCDS().RecNo(), 3) << "on the last item pasted";
  // Row 1 is i2, the buffer's middle item, so its extra elements and pubDate text must match the
  // buffer.
  EXPECT_EQ(target.ItemCDS().RecordAt(1).extra.elements, buffer[1].extra.elements);
  EXPECT_EQ(std::get<FieldText>(target.ItemCDS().ValueAt(1, kItPubDate)),
            std::get<FieldText>(buffer[1].values[kItPubDate]));
}

TEST_F(ItemClipboardTest, PastedItemsBringTheirNamespaceDeclarations) {
  FeedDocument podcast;
  LoadRSSText(podcast,
              "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
              "<channel><title>P</title><link>l</link><description>d</description>"
              "<item><title>ep</title><itunes:duration>12:00</itunes:duration></item>"
              "</channel></rss>");
  const auto buffer = *CopyItems(podcast, {0});
  FeedDocument target;
  DefineChannel(target);
  // The target declares no itunes prefix, so the saved text holds one only if the paste brought
  // it.
  ASSERT_EQ(PasteItems(target, buffer), 1u);
  const std::string saved = GetRSSText(target);
  EXPECT_NE(saved.find("xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\""),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<itunes:duration>12:00</itunes:duration>"), std::string::npos) << saved;
}

TEST_F(ItemClipboardTest, PasteIntoAnUndefinedChannelAddsNothing) {
  const auto buffer = *CopyItems(source_, {0, 1});
  FeedDocument target;
  std::string message;
  try {
    PasteItems(target, buffer);
  } catch (const QuillError& error) {
    message = error.what();
  }
  EXPECT_EQ(message, "Before adding items you must define channel!");
  EXPECT_TRUE(target.ItemCDS().IsEmpty());
  EXPECT_FALSE(target.Modified());
  EXPECT_EQ(target.RSSCDS().state(), DataSetState::kInsert)
      << "as one insertion would, the channel record is opened";
}

TEST_F(ItemClipboardTest, DeleteTakesTheRowsOrTheCurrentItem) {
  source_.SetModified(false);
  // The rows are given out of order; rows 3 and 0 hold i1 and i4, which leaves i3, i2 and i0.
  EXPECT_EQ(DeleteItems(source_, {3, 0}), 2u);
  EXPECT_EQ(Titles(source_), "i3,i2,i0");
  EXPECT_TRUE(source_.Modified());
  source_.ItemCDS().MoveTo(1);
  // With no rows the current item is deleted, here row 1, i2.
  EXPECT_EQ(DeleteItems(source_, {}), 1u);
  EXPECT_EQ(Titles(source_), "i3,i0");
}

}  // namespace
}  // namespace quillcast
