#include <gtest/gtest.h>

#include "common/ResourceStr.h"
#include "feed/Extensions.h"
#include "feed/FeedTestUtil.h"
#include "feed/PodcastValues.h"

namespace quillcast {
namespace {

using testing::ErrorOf;
using testing::Load;

TEST(PodcastValues, Durations) {
  const std::pair<std::int64_t, const char*> written[] = {
      {0, "00:00:00"}, {59, "00:00:59"}, {3600 + 2 * 60 + 3, "01:02:03"}, {360000, "100:00:00"}};
  for (const auto& [seconds, text] : written) EXPECT_EQ(DurationText(seconds), text);
  for (const char* text : {"125", "2:05", "02:05", "1:02:03", "100:00:00"}) {
    EXPECT_TRUE(IsDurationText(text)) << text;
  }
  for (const char* text : {"", "1:60", "1:2:3:4", "1h", ":30", "1::3", "-5", "1:05 "}) {
    EXPECT_FALSE(IsDurationText(text)) << text;
  }
}

TEST(PodcastValues, FillEnclosurePostsTheCurrentItem) {
  auto doc = Load(
      "<rss version=\"2.0\"><channel><title>T</title><link>L</link><description>D</description>"
      "<item><title>A</title><enclosure url=\"http://e/a.mp3\" length=\"1\" type=\"x/y\"/>"
      "</item></channel></rss>");
  FillEnclosure(*doc, {48044, "audio/wav", 3});
  DataSet& items = doc->ItemCDS();
  EXPECT_EQ(items.state(), DataSetState::kBrowse);
  EXPECT_TRUE(doc->Modified());
  EXPECT_EQ(items.AsString("length"), "48044");
  EXPECT_EQ(items.AsString("type"), "audio/wav");
  EXPECT_EQ(items.AsString("enclosure_url"), "http://e/a.mp3");
  EXPECT_EQ(ExtText(*doc, items, {{xmlns::kITunes, "duration"}}), "00:00:03");
  // What is not known stays as it was.
  FillEnclosure(*doc, {std::nullopt, "", std::nullopt});
  EXPECT_EQ(items.AsString("type"), "audio/wav");

  FeedDocument empty;
  EXPECT_EQ(ErrorOf([&] { FillEnclosure(empty, {1, "audio/mpeg", 1}); }), res::kDefineChannelFirst);
}

}  // namespace
}  // namespace quillcast
