// Reading RSS text into a feed document.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "feed/FeedDocument.h"

namespace quillcast {

// Drops everything before the first "<" (a byte-order mark, blank lines, junk); the text's
// last character is never examined.
void TrimBeforeMarkup(std::string& text);

// Replaces the document's content with the feed in `text`: one channel record, its items
// newest first, and everything no field maps kept as the records' extra XML. Modified is false
// afterwards. Text that is not an RSS 2.0 feed (<rss>, or <p:rss> in one of RSS 2.0's
// namespaces), or holds names that namespaces forbid, raises "This is not valid RSS 2.0
// file." and leaves the document as it was.
void LoadRSSText(FeedDocument& document, std::string text);

// The same, with every item read through the parsed tree: LoadRSSText reads items that hold
// plain elements alone straight from the text, and must give the very same document.
void LoadRSSTextThroughTree(FeedDocument& document, std::string text);

// Gives up to `size` more bytes of a feed at `to`, and how many; 0 at its end.
using ReadMore = std::function<size_t(char* to, size_t size)>;

// The same as LoadRSSText with the bytes `read` gives, taken about `piece` bytes at a time so
// that a large feed is never held whole beside its document. False, with the document as it
// was, for bytes this reading leaves to the whole text: wide text, another encoding than
// UTF-8, bytes that are not UTF-8, a root other than <rss>; the caller then reads the whole
// text with LoadRSSText.
bool LoadRSSInPieces(FeedDocument& document, const ReadMore& read, size_t piece);

}  // namespace quillcast
