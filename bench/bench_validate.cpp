// Validating a feed against opening it, in one process, alternating: open (read into the
// model), validate the open document, and the refresh after one post with a validator
// following the document, against the same post without one. Prints medians and ratios.
//
// Usage: bench_validate FEED [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "feed/FeedDocument.h"
#include "feed/FeedFile.h"
#include "feed/FeedValidator.h"
#include "feed/RSSReader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Edits the title of the item in the middle and posts it.
void PostOne(quillcast::FeedDocument& doc, int run) {
  auto& items = doc.ItemCDS();
  items.MoveTo(items.RecordCount() / 2);
  items.Edit();
  items.SetText("title", "Edited " + std::to_string(run));
  items.Post();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: bench_validate FEED [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;
  const std::string text = quillcast::ReadFeedFile(argv[1]);
  std::vector<double> open, validate, follow, post_plain, post_followed;
  size_t findings = 0;
  int items = 0;
  for (int run = 0; run < runs; ++run) {
    auto* doc = new quillcast::FeedDocument;
    auto t0 = Clock::now();
    quillcast::LoadRSSText(*doc, text);
    auto t1 = Clock::now();
    const auto found = quillcast::ValidateDocument(*doc);
    auto t2 = Clock::now();
    open.push_back(Ms(t0, t1));
    validate.push_back(Ms(t1, t2));
    findings = found.size();
    items = doc->ItemCDS().RecordCount();

    auto t3 = Clock::now();
    PostOne(*doc, run);
    auto t4 = Clock::now();
    post_plain.push_back(Ms(t3, t4));
    {
      auto t5 = Clock::now();
      quillcast::FeedValidator validator(*doc);
      size_t listed = 0;
      validator.on_changed = [&] { listed = validator.Findings().size(); };
      auto t6 = Clock::now();
      PostOne(*doc, run + 1000);
      auto t7 = Clock::now();
      follow.push_back(Ms(t5, t6));
      post_followed.push_back(Ms(t6, t7));
      if (listed == 0 && findings != 0) std::fprintf(stderr, "the list was not refreshed\n");
    }
    // The document is left to the end of the process, as the command-line tool does.
  }
  const double o = Median(open), v = Median(validate);
  std::printf("items %d, findings %zu, runs %d (medians, ms)\n", items, findings, runs);
  std::printf("open                 %9.1f\n", o);
  std::printf("validate             %9.1f   ratio to open %.2f\n", v, v / o);
  std::printf("follow (full check)  %9.1f   ratio to open %.2f\n", Median(follow),
              Median(follow) / o);
  std::printf("post, no validator   %9.2f\n", Median(post_plain));
  std::printf("post + refresh       %9.2f   (check of one item and the list rebuilt)\n",
              Median(post_followed));
  return 0;
}
