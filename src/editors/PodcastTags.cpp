#include "editors/PodcastTags.h"

#include <QRegularExpression>
#include <QUuid>

namespace quillcast {

const std::vector<AppleCategory>& AppleCategories() {
  static const std::vector<AppleCategory> categories = {
      {"Arts", {"Books", "Design", "Fashion & Beauty", "Food", "Performing Arts", "Visual Arts"}},
      {"Business",
       {"Careers", "Entrepreneurship", "Investing", "Management", "Marketing", "Non-Profit"}},
      {"Comedy", {"Comedy Interviews", "Improv", "Stand-Up"}},
      {"Education", {"Courses", "How To", "Language Learning", "Self-Improvement"}},
      {"Fiction", {"Comedy Fiction", "Drama", "Science Fiction"}},
      {"Government", {}},
      {"History", {}},
      {"Health & Fitness",
       {"Alternative Health", "Fitness", "Medicine", "Mental Health", "Nutrition", "Sexuality"}},
      {"Kids & Family", {"Education for Kids", "Parenting", "Pets & Animals", "Stories for Kids"}},
      {"Leisure",
       {"Animation & Manga", "Automotive", "Aviation", "Crafts", "Games", "Hobbies",
        "Home & Garden", "Video Games"}},
      {"Music", {"Music Commentary", "Music History", "Music Interviews"}},
      {"News",
       {"Business News", "Daily News", "Entertainment News", "News Commentary", "Politics",
        "Sports News", "Tech News"}},
      {"Religion & Spirituality",
       {"Buddhism", "Christianity", "Hinduism", "Islam", "Judaism", "Religion", "Spirituality"}},
      {"Science",
       {"Astronomy", "Chemistry", "Earth Sciences", "Life Sciences", "Mathematics",
        "Natural Sciences", "Nature", "Physics", "Social Sciences"}},
      {"Society & Culture",
       {"Documentary", "Personal Journals", "Philosophy", "Places & Travel", "Relationships"}},
      {"Sports",
       {"Baseball", "Basketball", "Cricket", "Fantasy Sports", "Football", "Golf", "Hockey",
        "Rugby", "Running", "Soccer", "Swimming", "Tennis", "Volleyball", "Wilderness",
        "Wrestling"}},
      {"Technology", {}},
      {"True Crime", {}},
      {"TV & Film",
       {"After Shows", "Film History", "Film Interviews", "Film Reviews", "TV Reviews"}},
  };
  return categories;
}

const AppleCategory* FindAppleCategory(const std::string& name) {
  for (const AppleCategory& category : AppleCategories()) {
    if (name == category.name) return &category;
  }
  return nullptr;
}

QString PodcastGuidFor(const QString& feed_url) {
  static const QUuid kPodcastNamespace("{ead4c236-bf58-58c6-a2c6-a6b28d128cb6}");
  QString seed = feed_url.trimmed();
  seed.remove(QRegularExpression("^[A-Za-z][A-Za-z0-9+.-]*://"));
  seed.remove(QRegularExpression("/+$"));
  return QUuid::createUuidV5(kPodcastNamespace, seed).toString(QUuid::WithoutBraces);
}

QString NewEpisodeGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace quillcast
