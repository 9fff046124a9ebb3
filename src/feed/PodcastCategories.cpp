#include "feed/PodcastCategories.h"

#include <algorithm>
#include <array>

namespace quillcast {
namespace {

using namespace std::string_view_literals;

constexpr std::array kArts = {"Books"sv, "Design"sv,          "Fashion & Beauty"sv,
                              "Food"sv,  "Performing Arts"sv, "Visual Arts"sv};
constexpr std::array kBusiness = {"Careers"sv,    "Entrepreneurship"sv, "Investing"sv,
                                  "Management"sv, "Marketing"sv,        "Non-Profit"sv};
constexpr std::array kComedy = {"Comedy Interviews"sv, "Improv"sv, "Stand-Up"sv};
constexpr std::array kEducation = {"Courses"sv, "How To"sv, "Language Learning"sv,
                                   "Self-Improvement"sv};
constexpr std::array kFiction = {"Comedy Fiction"sv, "Drama"sv, "Science Fiction"sv};
constexpr std::array kHealth = {"Alternative Health"sv, "Fitness"sv,   "Medicine"sv,
                                "Mental Health"sv,      "Nutrition"sv, "Sexuality"sv};
constexpr std::array kKids = {"Education for Kids"sv, "Parenting"sv, "Pets & Animals"sv,
                              "Stories for Kids"sv};
constexpr std::array kLeisure = {
    "Animation & Manga"sv, "Automotive"sv,    "Aviation"sv,   "Crafts"sv, "Games"sv,
    "Hobbies"sv,           "Home & Garden"sv, "Video Games"sv};
constexpr std::array kMusic = {"Music Commentary"sv, "Music History"sv, "Music Interviews"sv};
constexpr std::array kNews = {"Business News"sv,   "Daily News"sv, "Entertainment News"sv,
                              "News Commentary"sv, "Politics"sv,   "Sports News"sv,
                              "Tech News"sv};
constexpr std::array kReligion = {"Buddhism"sv, "Christianity"sv, "Hinduism"sv,    "Islam"sv,
                                  "Judaism"sv,  "Religion"sv,     "Spirituality"sv};
constexpr std::array kScience = {"Astronomy"sv,     "Chemistry"sv,   "Earth Sciences"sv,
                                 "Life Sciences"sv, "Mathematics"sv, "Natural Sciences"sv,
                                 "Nature"sv,        "Physics"sv,     "Social Sciences"sv};
constexpr std::array kSociety = {"Documentary"sv, "Personal Journals"sv, "Philosophy"sv,
                                 "Places & Travel"sv, "Relationships"sv};
constexpr std::array kSports = {"Baseball"sv,   "Basketball"sv, "Cricket"sv,  "Fantasy Sports"sv,
                                "Football"sv,   "Golf"sv,       "Hockey"sv,   "Rugby"sv,
                                "Running"sv,    "Soccer"sv,     "Swimming"sv, "Tennis"sv,
                                "Volleyball"sv, "Wilderness"sv, "Wrestling"sv};
constexpr std::array kTvFilm = {"After Shows"sv, "Film History"sv, "Film Interviews"sv,
                                "Film Reviews"sv, "TV Reviews"sv};

const std::array kCategories = {
    PodcastCategory{"Arts", kArts},
    PodcastCategory{"Business", kBusiness},
    PodcastCategory{"Comedy", kComedy},
    PodcastCategory{"Education", kEducation},
    PodcastCategory{"Fiction", kFiction},
    PodcastCategory{"Government", {}},
    PodcastCategory{"History", {}},
    PodcastCategory{"Health & Fitness", kHealth},
    PodcastCategory{"Kids & Family", kKids},
    PodcastCategory{"Leisure", kLeisure},
    PodcastCategory{"Music", kMusic},
    PodcastCategory{"News", kNews},
    PodcastCategory{"Religion & Spirituality", kReligion},
    PodcastCategory{"Science", kScience},
    PodcastCategory{"Society & Culture", kSociety},
    PodcastCategory{"Sports", kSports},
    PodcastCategory{"Technology", {}},
    PodcastCategory{"True Crime", {}},
    PodcastCategory{"TV & Film", kTvFilm},
};

}  // namespace

std::span<const PodcastCategory> PodcastCategories() { return kCategories; }

const PodcastCategory* FindPodcastCategory(std::string_view name) {
  for (const auto& category : kCategories) {
    if (category.name == name) return &category;
  }
  return nullptr;
}

bool HasPodcastSubcategory(const PodcastCategory& category, std::string_view name) {
  return std::find(category.subcategories.begin(), category.subcategories.end(), name) !=
         category.subcategories.end();
}

}  // namespace quillcast
