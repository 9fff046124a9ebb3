// What the podcast directories expect of a feed's podcast tags: the identifiers of shows and
// episodes. The category list is in the core, feed/PodcastCategories.h.
#pragma once

#include <QString>

namespace quillcast {

// A show's podcast:guid: the UUID (version 5) of its feed URL without the scheme and without
// trailing slashes, in the namespace the podcast namespace defines for it.
QString PodcastGuidFor(const QString& feed_url);
// A new random identifier for an episode's guid.
QString NewEpisodeGuid();

}  // namespace quillcast
