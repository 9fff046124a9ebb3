/*
 * Checks reading and editing of namespaced extension elements through paths of ExtStep values,
 * each giving a namespace, a local name, an index among same-named siblings and optionally a key
 * attribute with its value. ExtText, ExtAttribute and ExtCount read. SetExtText, SetExtAttribute
 * and RemoveExt open the channel or item DataSet for editing, so Post, Cancel or EndPendingEdits
 * settles them like any field edit. The edit cases load kFeed afresh, make one change, and require
 * that the saved text differs from the original only in the named lines. Other tests cover how
 * prefixes are found, chosen and declared on rss.
 */
#include <gtest/gtest.h>

#include "common/ResourceStr.h"
#include "feed/Extensions.h"
#include "feed/FeedTestUtil.h"
#include "feed/ItemClipboard.h"

namespace quillcast {
namespace {

using testing::ErrorOf;
using testing::Lf;
using testing::Load;

// A podcast that binds the iTunes namespace to a prefix of its own.
constexpr char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rss version=\"2.0\" xmlns:it=\"http://www.itunes.com/dtds/podcast-1.0.dtd\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\n"
    "  <channel>\n"
    "    <title>Show</title>\n"
    "    <link>https://show.example/</link>\n"
    "    <description>About</description>\n"
    "    <it:author>Ann</it:author>\n"
    "    <atom:link rel=\"alternate\" href=\"https://show.example/\"/>\n"
    "    <dc:creator>Ann</dc:creator>\n"
    "    <it:category text=\"Arts\">\n"
    "      <it:category text=\"Books\"/>\n"
    "    </it:category>\n"
    "    <language>en</language>\n"
    "    <item>\n"
    "      <title>One</title>\n"
    "      <it:duration>1:00</it:duration>\n"
    "      <guid>g1</guid>\n"
    "      <content:encoded xmlns:content=\"http://purl.org/rss/1.0/modules/content/\">"
    "<![CDATA[<p>Notes</p>]]></content:encoded>\n"
    "      <dc:subject>x</dc:subject>\n"
    "    </item>\n"
    "  </channel>\n"
    "</rss>\n";

// kSelfLink carries index 0 and the key pair rel and self, so among atom link elements only one
// whose rel is self is taken; kFeed's only one is rel="alternate".
const ExtStep kAuthor{xmlns::kITunes, "author"};
const ExtStep kExplicit{xmlns::kITunes, "explicit"};
const ExtStep kDuration{xmlns::kITunes, "duration"};
const ExtStep kPodcastGuid{xmlns::kPodcast, "guid"};
const ExtStep kSelfLink{xmlns::kAtom, "link", 0, "rel", "self"};

// The index counts elements of the same namespace and name at one level: Category(1) is a second
// top-level category, which kFeed does not have until an edit makes it.
ExtStep Category(int index) { return {xmlns::kITunes, "category", index}; }

// The saved text, with LF line ends.
std::string Saved(FeedDocument& doc) { return Lf(GetRSSText(doc)); }

// Only the first match is replaced; a missing text is reported as a failure naming it, and the
// text comes back unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each search restarts one character past the last match, so overlapping matches count: "aa"
// occurs twice in "aaa".
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// kFeed binds the namespace to the prefix it, so these reads succeed only if matching goes by
// namespace URI. ExtCount of the top-level category is 1 because the nested Books category is
// reached only through the two-step path.
TEST(ExtensionsRead, FindsValuesThroughTheDocumentsOwnPrefix) {
  auto doc = Load(kFeed);
  DataSet& channel = doc->RSSCDS();
  EXPECT_EQ(ExtText(*doc, channel, {kAuthor}), "Ann");
  EXPECT_EQ(ExtAttribute(*doc, channel, {Category(0)}, "text"), "Arts");
  EXPECT_EQ(ExtAttribute(*doc, channel, {Category(0), Category(0)}, "text"), "Books");
  EXPECT_EQ(ExtCount(*doc, channel, {Category(0)}), 1);
  EXPECT_EQ(ExtText(*doc, channel, {kExplicit}), std::nullopt);
  // The alternate link is not the feed's own.
  EXPECT_EQ(ExtAttribute(*doc, channel, {kSelfLink}, "href"), std::nullopt);
  // A declaration on the element itself counts.
  EXPECT_EQ(ExtText(*doc, doc->ItemCDS(), {{xmlns::kContent, "encoded"}}), "<p>Notes</p>");
  // Another namespace with the same local name is not the one asked for.
  EXPECT_EQ(ExtText(*doc, channel, {{xmlns::kPodcast, "author"}}), std::nullopt);
}

// Each edit changes exactly its own lines of the saved file.
struct EditCase {
  const char* name;
  // Applied to a freshly loaded kFeed; it may leave the data set in edit, which the loop settles
  // with EndPendingEdits.
  std::function<void(FeedDocument&)> edit;
  const char* before;  // lines of the saved file
  const char* after;
};

// The before texts are matched against the saved text, not kFeed, which is why self-closing tags
// read " />" with a space. Added elements land after <language>, the last channel child before the
// first item.
TEST(ExtensionsEdit, ChangesOnlyWhatItNames) {
  const EditCase cases[] = {
      {"replace text", [](FeedDocument& d) { SetExtText(d, d.RSSCDS(), {kAuthor}, "Bob"); },
       "    <it:author>Ann</it:author>\n", "    <it:author>Bob</it:author>\n"},
      {"add with the existing prefix",
       [](FeedDocument& d) { SetExtText(d, d.RSSCDS(), {kExplicit}, "true"); },
       "    <language>en</language>\n",
       "    <language>en</language>\n    <it:explicit>true</it:explicit>\n"},
      {"remove by setting empty",
       [](FeedDocument& d) { SetExtText(d, d.ItemCDS(), {kDuration}, ""); },
       "      <it:duration>1:00</it:duration>\n", ""},
      {"replace an attribute of a nested element",
       [](FeedDocument& d) {
         SetExtAttribute(d, d.RSSCDS(), {Category(0), Category(0)}, "text", "Design");
       },
       "      <it:category text=\"Books\" />\n", "      <it:category text=\"Design\" />\n"},
      {"remove a nested element, its parent keeps its attribute",
       [](FeedDocument& d) {
         RemoveExt(d, d.RSSCDS(), {Category(0), Category(0)});
       },
       "    <it:category text=\"Arts\">\n      <it:category text=\"Books\" />\n"
       "    </it:category>\n",
       "    <it:category text=\"Arts\" />\n"},
      {"a repeated element added after the others",
       [](FeedDocument& d) {
         // The first call makes a second category after the existing one, and the second call
         // makes a child inside that new element.
         SetExtAttribute(d, d.RSSCDS(), {Category(1)}, "text", "Technology");
         SetExtAttribute(d, d.RSSCDS(), {Category(1), Category(0)}, "text", "Podcasting");
       },
       "    <language>en</language>\n",
       "    <language>en</language>\n    <it:category text=\"Technology\">\n"
       "      <it:category text=\"Podcasting\" />\n    </it:category>\n"},
      {"a keyed element made beside another of its name",
       [](FeedDocument& d) {
         // No atom link has rel="self", so a new one is written with its key attribute first, and
         // the alternate link is left alone.
         SetExtAttribute(d, d.RSSCDS(), {kSelfLink}, "href", "https://show.example/feed.xml");
       },
       "    <language>en</language>\n",
       "    <language>en</language>\n"
       "    <atom:link rel=\"self\" href=\"https://show.example/feed.xml\" />\n"},
      {"a CDATA section stays one",
       [](FeedDocument& d) {
         // The & would need escaping as plain text; inside the kept CDATA section it is written as
         // is.
         SetExtText(d, d.ItemCDS(), {{xmlns::kContent, "encoded"}}, "<p>New & more</p>");
       },
       "<![CDATA[<p>Notes</p>]]>", "<![CDATA[<p>New & more</p>]]>"},
      {"setting the value it has changes nothing",
       [](FeedDocument& d) { SetExtText(d, d.RSSCDS(), {kAuthor}, "Ann"); }, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Load(kFeed);
    const std::string original = Saved(*doc);
    c.edit(*doc);
    // Edits stay pending in the data set until posted, and Saved would not show them otherwise.
    doc->EndPendingEdits();
    const std::string expected =
        std::string(c.before).empty() ? original : Replaced(original, c.before, c.after);
    EXPECT_EQ(Saved(*doc), expected);
    // What was written reads back the same.
    EXPECT_EQ(testing::Rewrite(GetRSSText(*doc)), GetRSSText(*doc));
  }
}

// Once the first category is removed, the one added at index 1 answers at index 0, and the
// top-level count is back to 1.
TEST(ExtensionsEdit, RemovingTheFirstOfARepeatedElementKeepsTheOthers) {
  auto doc = Load(kFeed);
  DataSet& channel = doc->RSSCDS();
  SetExtAttribute(*doc, channel, {Category(1)}, "text", "Technology");
  RemoveExt(*doc, channel, {Category(0)});
  EXPECT_EQ(ExtCount(*doc, channel, {Category(0)}), 1);
  EXPECT_EQ(ExtAttribute(*doc, channel, {Category(0)}, "text"), "Technology");
  // The record's order still places every element, the added one after the others.
  channel.Post();
  // The run shows the Arts category gone and the added one after language, just before the first
  // item.
  EXPECT_NE(Saved(*doc).find("    <atom:link rel=\"alternate\" href=\"https://show.example/\" />\n"
                             "    <dc:creator>Ann</dc:creator>\n"
                             "    <language>en</language>\n"
                             "    <it:category text=\"Technology\" />\n"
                             "    <item>\n"),
            std::string::npos)
      << Saved(*doc);
}

// Three podcast-namespace elements, in both data sets, still give one declaration, bound to the
// prefix podcast, while the rss element still begins with its existing declaration. The later
// explicit element reuses the it prefix, so that URI still appears once.
TEST(ExtensionsNamespaces, DeclaredOnceOnRssUnderTheUsualPrefix) {
  auto doc = Load(kFeed);
  SetExtText(*doc, doc->RSSCDS(), {kPodcastGuid}, "c2b8a2a3-d0a4-5d0e-9c43-8a8a1f0e4c11");
  SetExtAttribute(*doc, doc->RSSCDS(), {{xmlns::kPodcast, "funding"}}, "url",
                  "https://show.example/support");
  SetExtText(*doc, doc->ItemCDS(), {{xmlns::kPodcast, "season"}}, "2");
  doc->EndPendingEdits();
  const std::string saved = Saved(*doc);
  EXPECT_EQ(Occurrences(saved, "xmlns:podcast=\"https://podcastindex.org/namespace/1.0\""), 1);
  EXPECT_NE(saved.find("<rss version=\"2.0\" xmlns:it="), std::string::npos);
  EXPECT_NE(saved.find("<podcast:guid>c2b8a2a3"), std::string::npos);
  EXPECT_NE(saved.find("<podcast:funding url=\"https://show.example/support\" />"),
            std::string::npos);
  EXPECT_NE(saved.find("<podcast:season>2</podcast:season>"), std::string::npos);
  // The iTunes namespace has a prefix already; no second one is declared.
  SetExtText(*doc, doc->RSSCDS(), {kExplicit}, "false");
  doc->EndPendingEdits();
  EXPECT_EQ(Occurrences(Saved(*doc), "podcast-1.0.dtd"), 1);
}

// An element made for a value needs its prefix declared wherever the item goes: pasted into a
// feed that declares nothing, the item is saved with the declaration.
TEST(ExtensionsNamespaces, AMadeElementsPrefixTravelsWithACopiedItem) {
  // kPlain declares no namespace, so the content element made in source needs a declaration that
  // target lacks as well.
  constexpr char kPlain[] =
      "<rss version=\"2.0\"><channel><title>T</title><link>L</link><description>D</description>"
      "<item><title>One</title></item></channel></rss>";
  auto source = Load(kPlain);
  SetExtText(*source, source->ItemCDS(), {{xmlns::kContent, "encoded"}}, "<p>Notes</p>");
  source->EndPendingEdits();
  const auto copied = CopyItems(*source, {0});
  ASSERT_TRUE(copied);

  auto target = Load(kPlain);
  EXPECT_EQ(PasteItems(*target, *copied), 1u);
  const std::string saved = Saved(*target);
  EXPECT_EQ(Occurrences(saved, "xmlns:content=\"http://purl.org/rss/1.0/modules/content/\""), 1)
      << saved;
  EXPECT_NE(saved.find("<content:encoded>"), std::string::npos) << saved;
}

// The prefix podcast already names another URI, so the new element gets podcast2 and its own
// declaration. The old guid belongs to that other namespace, so it stays and ExtText answers
// "new".
TEST(ExtensionsNamespaces, APrefixBoundElsewhereIsNotTaken) {
  auto doc = Load(
      "<rss version=\"2.0\" xmlns:podcast=\"urn:other\"><channel><title>T</title><link>L</link>"
      "<description>D</description><podcast:guid>old</podcast:guid></channel></rss>");
  SetExtText(*doc, doc->RSSCDS(), {kPodcastGuid}, "new");
  doc->EndPendingEdits();
  const std::string saved = Saved(*doc);
  EXPECT_NE(saved.find("xmlns:podcast2=\"https://podcastindex.org/namespace/1.0\""),
            std::string::npos);
  EXPECT_NE(saved.find("<podcast:guid>old</podcast:guid>"), std::string::npos);
  EXPECT_NE(saved.find("<podcast2:guid>new</podcast2:guid>"), std::string::npos);
  EXPECT_EQ(ExtText(*doc, doc->RSSCDS(), {kPodcastGuid}), "new");
}

// The declared URI differs from the one in kFeed only in letter case. The new author element still
// takes the document's itunes prefix, with no second declaration.
TEST(ExtensionsNamespaces, TheITunesNamespaceIsReadInEitherLetterCase) {
  auto doc = Load(
      "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/DTDs/Podcast-1.0.dtd\"><channel>"
      "<title>T</title><link>L</link><description>D</description>"
      "<itunes:explicit>yes</itunes:explicit></channel></rss>");
  EXPECT_EQ(ExtText(*doc, doc->RSSCDS(), {kExplicit}), "yes");
  SetExtText(*doc, doc->RSSCDS(), {kAuthor}, "Ann");
  doc->EndPendingEdits();
  const std::string saved = Saved(*doc);
  EXPECT_EQ(Occurrences(saved, "xmlns:itunes"), 1);
  EXPECT_NE(saved.find("<itunes:author>Ann</itunes:author>"), std::string::npos);
}

class Recorder : public DataSetObserver {
 public:
  void RowChanged(int row) override { changed.push_back(row); }
  void StateChanged(DataSetState state) override { states.push_back(state); }
  std::vector<int> changed;
  std::vector<DataSetState> states;
};

// SetExtText alone moves items into kEdit and reports row 0. The document counts as modified only
// at Post, which also reports the item count of 1. Cancel then drops the pending 3:00, and the
// posted 2:00 reads back.
TEST(ExtensionsTable, AnEditGoesThroughEditAndPostLikeAField) {
  auto doc = Load(kFeed);
  DataSet& items = doc->ItemCDS();
  int counted = -1;
  doc->on_item_count_changed = [&](int count) { counted = count; };
  Recorder recorder;
  items.AddObserver(&recorder);
  SetExtText(*doc, items, {kDuration}, "2:00");
  EXPECT_EQ(items.state(), DataSetState::kEdit);
  EXPECT_FALSE(doc->Modified());
  EXPECT_EQ(recorder.changed, std::vector<int>{0});
  items.Post();
  EXPECT_TRUE(doc->Modified());
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(ExtText(*doc, items, {kDuration}), "2:00");
  items.RemoveObserver(&recorder);

  // Cancel takes the change back.
  SetExtText(*doc, items, {kDuration}, "3:00");
  items.Cancel();
  EXPECT_EQ(ExtText(*doc, items, {kDuration}), "2:00");
}

// With the title emptied, Post throws the same message as for a field edit, stays in kEdit and
// keeps the pending extension value. On an empty document an item edit is refused before any
// declaration or item row is made.
TEST(ExtensionsTable, TheTablesRulesRefuseAsForAField) {
  auto doc = Load(kFeed);
  DataSet& channel = doc->RSSCDS();
  channel.Edit();
  channel.SetText("title", "");
  SetExtText(*doc, channel, {kAuthor}, "Bob");
  EXPECT_EQ(ErrorOf([&] { channel.Post(); }), Format(res::kChannelFieldRequired, {"Title"}));
  EXPECT_EQ(channel.state(), DataSetState::kEdit);
  EXPECT_EQ(ExtText(*doc, channel, {kAuthor}), "Bob");

  // A new document has no channel to hold an item, and its rss element stays as it was.
  FeedDocument empty;
  EXPECT_EQ(ErrorOf([&] { SetExtText(empty, empty.ItemCDS(), {kDuration}, "1:00"); }),
            res::kDefineChannelFirst);
  EXPECT_EQ(empty.RssExtra().attributes, "");
  EXPECT_EQ(empty.ItemCDS().RecordCount(), 0);
}

// The first extension edit on an empty document starts the channel record, the plain fields join
// the same edit, and one Post stores them all. The declaration takes the prefix itunes.
TEST(ExtensionsTable, ANewChannelGetsItsNamespaceAndValue) {
  FeedDocument doc;
  DataSet& channel = doc.RSSCDS();
  SetExtText(doc, channel, {kExplicit}, "false");
  channel.SetText("title", "T");
  channel.SetText("link", "https://t.example/");
  channel.SetText("description", "D");
  channel.Post();
  const std::string saved = Saved(doc);
  EXPECT_NE(saved.find("<rss version=\"2.0\" "
                       "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"),
            std::string::npos);
  EXPECT_NE(saved.find("    <itunes:explicit>false</itunes:explicit>\n"), std::string::npos);
  auto reloaded = Load(GetRSSText(doc));
  EXPECT_EQ(ExtText(*reloaded, reloaded->RSSCDS(), {kExplicit}), "false");
}

}  // namespace
}  // namespace quillcast
