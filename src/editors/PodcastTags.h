// What the podcast directories expect of a feed's podcast tags: Apple's category list, the
// identifiers of shows and episodes, and durations as the directories write them.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace quillcast {

struct AppleCategory {
  const char* name;
  std::vector<const char*> subcategories;
};

// Apple Podcasts' categories and their subcategories, in Apple's order, spelt as the feed
// holds them ("Health & Fitness", "How To").
const std::vector<AppleCategory>& AppleCategories();
// The category of that name, or none.
const AppleCategory* FindAppleCategory(const std::string& name);

// A show's podcast:guid: the UUID (version 5) of its feed URL without the scheme and without
// trailing slashes, in the namespace the podcast namespace defines for it.
QString PodcastGuidFor(const QString& feed_url);
// A new random identifier for an episode's guid.
QString NewEpisodeGuid();

}  // namespace quillcast
