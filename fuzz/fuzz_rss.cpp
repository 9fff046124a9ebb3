// Arbitrary bytes through the feed reader; what it accepts is written and must be
// namespace-well-formed XML that reads again to the same text. Reading items straight from the
// text must give what reading them through the tree gives, refusals included, and so must the
// text with its line breaks made CR LF, and the bytes read a piece at a time.
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../tests/support/SameDocument.h"
#include "common/Error.h"
#include "feed/FeedDocument.h"
#include "feed/FeedFile.h"
#include "feed/RSSReader.h"
#include "feed/RSSWriter.h"

namespace {

void Quiet(void*, const char*, ...) {}

// Counts the errors libxml2 reports. A namespace name that is no URI by libxml2's reading is
// left aside: namespaces take any name, and a file keeps the ones it declares.
void CountErrors(void* count, xmlErrorPtr error) {
  if (error->level < XML_ERR_ERROR) return;
  if (error->code == XML_WAR_NS_URI || error->code == XML_WAR_NS_URI_RELATIVE) return;
  ++*static_cast<int*>(count);
}

// True when libxml2 finds the text well-formed, namespaces included.
bool IsNamespaceWellFormed(const std::string& text) {
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, CountErrors);
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  const bool ok = doc != nullptr && errors == 0;
  xmlFreeDoc(doc);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  using namespace quillcast;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FeedDocument document;
  FeedDocument through_tree;
  bool read = true;
  try {
    LoadRSSText(document, text);
  } catch (const QuillError&) {
    read = false;
  }
  bool read_through_tree = true;
  try {
    LoadRSSTextThroughTree(through_tree, text);
  } catch (const QuillError&) {
    read_through_tree = false;
  }
  if (read != read_through_tree) std::abort();
  // Open reads a file with its line breaks as they stand; with all of them made CR LF first,
  // the feed reads the same.
  FeedDocument crlf;
  bool read_crlf = true;
  try {
    LoadRSSText(crlf, ToCrLfLines(text));
  } catch (const QuillError&) {
    read_crlf = false;
  }
  if (read != read_crlf) std::abort();
  // A large file is read a piece at a time; where that reading takes the bytes, it gives what
  // reading their text whole gives (the text ends at its first NUL).
  {
    const size_t piece = 1 + size % 13;
    size_t at = 0;
    const ReadMore more = [&](char* to, size_t room) {
      const size_t n = std::min({room, size - at, piece + 2});
      if (n > 0) std::memcpy(to, data + at, n);
      at += n;
      return n;
    };
    FeedDocument in_pieces;
    std::string pieces_error = "read";
    bool taken = true;
    try {
      taken = LoadRSSInPieces(in_pieces, more, piece);
    } catch (const QuillError& error) {
      pieces_error = error.what();
    }
    if (taken) {
      FeedDocument whole;
      std::string whole_error = "read";
      try {
        LoadRSSText(whole, text.substr(0, text.find('\0')));
      } catch (const QuillError& error) {
        whole_error = error.what();
      }
      if (pieces_error != whole_error) std::abort();
      if (pieces_error == "read" && !test::DocumentDifference(whole, in_pieces).empty())
        std::abort();
    }
  }
  if (!read) return 0;
  if (!test::DocumentDifference(document, through_tree).empty()) std::abort();
  if (!test::DocumentDifference(document, crlf).empty()) std::abort();
  const std::string written = GetRSSText(document);
  if (written.empty()) return 0;
  if (!IsNamespaceWellFormed(written)) std::abort();
  FeedDocument again;
  LoadRSSText(again, written);  // what we wrote must read back
  if (again.ItemCDS().RecordCount() != document.ItemCDS().RecordCount()) std::abort();
  if (GetRSSText(again) != written) std::abort();  // and a second save changes nothing
  return 0;
}
