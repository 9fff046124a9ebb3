#include "feed/FeedValidatorRules.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillcast {
namespace {

constexpr auto E = Severity::kError;
constexpr auto W = Severity::kWarning;
constexpr auto I = Severity::kInformation;

constexpr RuleInfo kRules[] = {
    {"channel-required", E,
     "RSS 2.0 requires the channel's title, link and description; readers refuse or mislabel a "
     "feed without them."},
    {"item-title-or-description", E,
     "An item must have a title or a description, or readers have nothing to show; add one."},
    {"date-format", E,
     "RSS dates follow RFC 822, such as \"Mon, 05 Jan 2004 13:45:07 GMT\"; readers misdate or "
     "drop other layouts."},
    {"date-weekday", W,
     "The day name does not match the date; some readers reject the date. Fix the day name or "
     "the date."},
    {"date-future", I,
     "Readers sort by date, so a future date keeps the entry on top; check the date and its "
     "time zone."},
    {"url-absolute", E,
     "Readers resolve no relative addresses in RSS 2.0; write the full http:// or https:// "
     "address."},
    {"email-address", E, "RSS 2.0 wants an e-mail address here, written as \"address (Name)\"."},
    {"email-name", W,
     "RSS 2.0 writes e-mail addresses as \"address (Name)\"; other layouts are misread by some "
     "readers."},
    {"enclosure-attributes", E,
     "An enclosure needs url, length and type; podcast apps cannot download or play it "
     "without them."},
    {"enclosure-length", E,
     "The length is the file's size in bytes, a whole number; apps use it to show and check "
     "the download."},
    {"enclosure-length-zero", I,
     "A length of 0 says the size is unknown; give the file's size in bytes where it is "
     "known."},
    {"enclosure-multiple", W,
     "Readers and podcast apps take only one enclosure per item; put each file in an item of "
     "its own."},
    {"guid-duplicate", E,
     "Readers tell items apart by GUID; items that share one are shown as one or hide each "
     "other."},
    {"guid-permalink", E,
     "A GUID is a permalink unless isPermaLink=\"false\"; readers open it as a link. Set "
     "isPermaLink to false or use the address."},
    {"ttl", E, "ttl is a whole number of minutes that a reader may cache the feed."},
    {"image-required", E,
     "A channel image needs its url, title and link; readers skip an image without them."},
    {"image-size", E,
     "RSS 2.0 allows images at most 144 pixels wide and 400 high; readers may not show "
     "larger ones."},
    {"cloud", E,
     "A cloud needs domain, port (1-65535), path and protocol (xml-rpc, soap or http-post), "
     "and registerProcedure for xml-rpc, or no reader can register."},
    {"skip-hours", E,
     "skipHours lists whole hours from 0 to 23, each once; readers ignore a list they cannot "
     "read."},
    {"skip-days", E,
     "skipDays lists English day names (Monday ... Sunday), each once; readers ignore other "
     "values."},
    {"language", E,
     "The language is a language tag such as \"en\" or \"en-us\"; directories and readers use "
     "it to choose fonts and listings."},
    {"title-markup", W, "A title is plain text: readers show tags as they are. Remove the markup."},
    {"unknown-element", W,
     "Elements outside a namespace must be RSS 2.0's own; put extensions in a declared "
     "namespace or remove them."},
    {"element-repeated", W,
     "RSS 2.0 allows this element once here; readers take one of them at random."},
    {"element-content", E,
     "The element holds markup or a value of the wrong kind; readers cannot use it. Write "
     "plain text or escape the markup."},
    {"atom-self", I,
     "An atom:link with rel=\"self\" tells readers and directories the feed's own address; "
     "add it."},
    {"namespace-undeclared", E,
     "A prefix must be declared with xmlns:prefix on the rss element; XML readers refuse the "
     "feed otherwise."},
    {"namespace-uri", E,
     "A namespace is known by its exact address; readers ignore elements of a mistyped one. "
     "Use the address shown."},
    {"namespace-uri-case", W,
     "Namespace addresses are compared letter for letter; podcast apps forgive other letter "
     "case, XML readers do not. Use the address shown."},
    {"podcast-artwork", E,
     "Podcast directories require artwork (itunes:image href, a square JPEG or PNG from "
     "1400 to 3000 pixels)."},
    {"podcast-explicit", E,
     "Podcast directories require itunes:explicit with \"true\" or \"false\"."},
    {"podcast-explicit-legacy", W,
     "Directories now take itunes:explicit as \"true\" or \"false\"; \"yes\", \"no\" and "
     "\"clean\" are old forms that some apps no longer read. Use the value shown."},
    {"podcast-category", E,
     "Podcast directories list a show under categories from their own list only; choose one "
     "of those."},
    {"podcast-owner", W,
     "Directories send ownership checks to the itunes:owner e-mail address; give one you "
     "read."},
    {"podcast-author", W, "Directories show itunes:author as the show's creator; name one."},
    {"podcast-type", E, "itunes:type is \"episodic\" or \"serial\"."},
    {"podcast-guid", E,
     "podcast:guid is a UUID (version 5 from the feed address) that identifies the show "
     "across moves."},
    {"podcast-locked", E,
     "podcast:locked is \"yes\" or \"no\" and needs an owner e-mail address to confirm a "
     "move to another host."},
    {"episode-enclosure", W,
     "An episode without an enclosure has nothing to play; directories skip it."},
    {"episode-guid", W,
     "Without a GUID, apps tell episodes apart by address or title and download them again "
     "when those change."},
    {"episode-duration", I,
     "itunes:duration lets apps show an episode's length before it is downloaded."},
    {"duration-format", E,
     "itunes:duration is a number of seconds or HH:MM:SS (MM:SS); apps show other values "
     "wrongly."},
    {"episode-number", E,
     "itunes:episode and itunes:season are whole numbers above zero; directories order "
     "episodes by them."},
    {"episode-type", E, "itunes:episodeType is \"full\", \"trailer\" or \"bonus\"."},
    {"enclosure-reused", W,
     "Each episode needs its own file address; apps treat episodes with one file as the same "
     "download."},
};

}  // namespace

std::span<const RuleInfo> ValidationRules() { return kRules; }

const RuleInfo& FindRule(std::string_view name) {
  // Every finding names its rule: the rules are looked up sorted by name.
  static const std::vector<const RuleInfo*> by_name = [] {
    std::vector<const RuleInfo*> sorted;
    for (const auto& rule : kRules) sorted.push_back(&rule);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RuleInfo* a, const RuleInfo* b) { return a->name < b->name; });
    return sorted;
  }();
  const auto it =
      std::lower_bound(by_name.begin(), by_name.end(), name,
                       [](const RuleInfo* rule, std::string_view n) { return rule->name < n; });
  if (it == by_name.end() || (*it)->name != name) {
    throw std::logic_error("unknown validation rule " + std::string(name));
  }
  return **it;
}

}  // namespace quillcast
