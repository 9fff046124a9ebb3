// The podcast directory's category list: each category with its subcategories, names as the
// directory spells them (with "&" as a plain character, written "&amp;" in XML).
#pragma once

#include <span>
#include <string_view>

namespace quillcast {

struct PodcastCategory {
  std::string_view name;
  std::span<const std::string_view> subcategories;
};

// The categories in the directory's order.
std::span<const PodcastCategory> PodcastCategories();

// The category named exactly `name`, or null.
const PodcastCategory* FindPodcastCategory(std::string_view name);

// True when `name` is one of the category's subcategories.
bool HasPodcastSubcategory(const PodcastCategory& category, std::string_view name);

}  // namespace quillcast
