#include "feed/PodcastValues.h"

#include <cstdio>

#include "feed/Extensions.h"

namespace quillcast {

std::string DurationText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[40];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

bool IsDurationText(const std::string& text) {
  // Seconds alone, or up to three parts of which the last two have at most two digits below 60.
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t colon = std::min(text.find(':', start), text.size());
    const std::string part = text.substr(start, colon - start);
    ++parts;
    if (part.empty() || part.size() > 9 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
    if (parts > 1 && (part.size() > 2 || std::stoi(part) > 59)) return false;
    if (colon == text.size()) break;
    start = colon + 1;
  }
  return parts <= 3;
}

void FillEnclosure(FeedDocument& document, const EnclosureDetails& details) {
  DataSet& items = document.ItemCDS();
  items.Edit();
  if (details.length) items.SetValue(kItLength, *details.length);
  if (!details.type.empty()) items.SetText(kItType, details.type);
  if (details.duration_seconds) {
    SetExtText(document, items, {{xmlns::kITunes, "duration"}},
               DurationText(*details.duration_seconds));
  }
  items.Post();
}

}  // namespace quillcast
