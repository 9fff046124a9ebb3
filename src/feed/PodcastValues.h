// Podcast values as the directories read them, and an item's enclosure filled from what a
// media file or its URL tells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "feed/FeedDocument.h"

namespace quillcast {

// A duration as the directories write it, "hh:mm:ss".
std::string DurationText(std::int64_t seconds);
// True for the forms the directories read: seconds, "mm:ss" or "hh:mm:ss".
bool IsDurationText(const std::string& text);

// What a media file (or the server that holds it) tells about an enclosure.
struct EnclosureDetails {
  std::optional<std::int64_t> length;  // bytes
  std::string type;                    // media type, "audio/mpeg"
  std::optional<std::int64_t> duration_seconds;
};

// Stores the details in the current item (edited, with the table's rules for a new item when
// there is none) as `length`, `type` and itunes:duration, then posts it. Details that are not
// known leave their values as they were.
void FillEnclosure(FeedDocument& document, const EnclosureDetails& details);

}  // namespace quillcast
