// The editor's main window on the offscreen platform, measuring what a person waits for.
//
//   bench_window open FEED    opens the feed and paints the window once, then ends: the whole
//                             process is what the caller times and weighs.
//   bench_window items FEED   opens the feed twice and times, each with a paint of the window:
//                             select all, one idle pass of the enabling rules, Items > Copy of
//                             everything, Items > Paste into the second document, Items > Delete
//                             of everything in the first, and posts of one edited item.
//   bench_window post FEED    opens the feed and times only the posts of one edited item, moved
//                             among rows shown before and among rows not shown before.
// Prints one "name seconds" line per figure (medians where repeated).
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/AppPaths.h"
#include "common/qt/Prompts.h"
#include "common/qt/QtText.h"
#include "editors/EditorsService.h"
#include "feed/ui/ItemGrid.h"
#include "shell/MAIN.h"

namespace {

using namespace quillcast;

// The processor time of the process: the machine may be shared, and a person's wait on an idle
// machine is this time, not the wall time of a busy one.
class CpuTimer {
 public:
  CpuTimer() { restart(); }
  void restart() { start_ = Now(); }
  double Seconds() const { return Now() - start_; }

 private:
  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  double start_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Answers Yes to the delete question; everything else as the real boxes would show it.
class YesPrompts : public QtPrompts {
 public:
  bool Confirm(const QString&) override { return true; }
};

class Stopwatch {
 public:
  explicit Stopwatch(TMainForm& form) : form_(form) {}
  // Runs `work`, then paints the window as the user would next see it.
  template <typename F>
  double Time(F&& work) {
    CpuTimer timer;
    work();
    form_.grab();
    return timer.Seconds();
  }

 private:
  TMainForm& form_;
};

// The idle pass that enables the command, then the command as its menu entry runs it.
void Run(TMainForm& form, const char* command) {
  form.UpdateActions();
  form.Command(command)->trigger();
}

void Report(const char* name, double seconds) { std::printf("%s %.6f\n", name, seconds); }

// Posts of one edited item, each with the paint that shows it. The dates given are older than
// any in the bench feeds, so each posted row joins the others at the end, among rows shown
// before; or, `afar`, spread over the feed's years, so that each lands among rows not shown
// before and the grid paints a screen of new texts.
void TimePosts(DataSet& items, bool afar = false) {
  std::vector<double> posts;
  for (int i = 0; i < 25; ++i) {
    items.MoveTo((i * 3989) % items.RecordCount());
    char date[64];
    std::snprintf(date, sizeof date, "Mon, %02d Jan %d 13:45:07 GMT", afar ? 1 + (i * 7) % 28 : 5,
                  afar ? 2006 + (i * 5) % 13 : 2004);
    CpuTimer timer;
    items.Edit();
    items.SetText("title", "Edited " + std::to_string(i));
    items.SetText("pubDate", date);
    items.Post();
    QApplication::processEvents();
    posts.push_back(timer.Seconds());
  }
  Report(afar ? "post_afar_median" : "post_median", Median(posts));
}

int TimeItems(TMainForm& form, const QString& feed) {
  Stopwatch watch(form);
  TMDIChild* first = nullptr;
  Report("open", watch.Time([&] { first = form.OpenDocument(feed); }));
  Report("items", first->ItemCDS().RecordCount());

  DataSet& items = first->ItemCDS();
  TimePosts(items);
  TimePosts(items, true);

  ItemGrid* grid = first->grid();
  Report("select_all", watch.Time([&] {
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    form.UpdateActions();
  }));
  std::vector<double> idles;
  for (int i = 0; i < 25; ++i) {
    CpuTimer timer;
    form.UpdateActions();
    idles.push_back(timer.Seconds());
  }
  Report("idle_pass_median", Median(idles));

  Report("copy", watch.Time([&] { Run(form, "ItemsCopy"); }));
  if (first->SelectedItemRows().size() != static_cast<qsizetype>(items.RecordCount())) return 1;

  TMDIChild* second = form.OpenDocument(feed);
  const int before = second->ItemCDS().RecordCount();
  Report("paste", watch.Time([&] { Run(form, "ItemsPaste"); }));
  if (second->ItemCDS().RecordCount() != 2 * before) return 1;

  form.workspace()->setActiveSubWindow(first);
  Report("delete", watch.Time([&] { Run(form, "ItemsDelete"); }));
  if (!first->ItemCDS().IsEmpty()) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "items") != 0 &&
                    std::strcmp(argv[1], "post") != 0)) {
    std::fprintf(stderr, "usage: bench_window open|items|post FEED\n");
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QTemporaryDir settings;
  AppPaths paths{S(settings.path()), S(settings.path())};
  YesPrompts prompts;
  EditorsService editors(paths, prompts);
  TMainForm main_form(paths, prompts, editors);
  main_form.resize(1280, 800);
  main_form.show();
  QApplication::processEvents();

  const QString feed = QString::fromLocal8Bit(argv[2]);
  int status = 0;
  if (std::strcmp(argv[1], "open") == 0) {
    Stopwatch watch(main_form);
    Report("open", watch.Time([&] { main_form.OpenDocument(feed); }));
  } else if (std::strcmp(argv[1], "post") == 0) {
    TMDIChild* document = main_form.OpenDocument(feed);
    QApplication::processEvents();
    TimePosts(document->ItemCDS());
    TimePosts(document->ItemCDS(), true);
  } else {
    status = TimeItems(main_form, feed);
  }
  std::fflush(stdout);
  // Tearing the window down is not measured and takes long on big feeds; the settings folder
  // goes by hand since no destructor runs.
  settings.remove();
  std::_Exit(status);
}
