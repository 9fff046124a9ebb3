
#include <QAbstractButton>
#include <QComboBox>
#include <QMenuBar>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QUrl>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "common/ResourceStr.h"
#include "editors/PodcastTags.h"
#include "editors/PodcastUnit.h"
#include "feed/Extensions.h"
#include "feed/FeedTestUtil.h"
#include "feed/ui/ItemGrid.h"
#include "shell/PodcastCommands.h"
#include "support/ServerProcess.h"
#include "transfer/InternetDMUnit.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::WriteFile;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A WAV file of silence: 8000 samples a second, 16 bits, one channel.
std::string Wav(int seconds) {
  const std::uint32_t data = static_cast<std::uint32_t>(seconds) * 8000 * 2;
  std::string wav;
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  const auto u16 = [&](std::uint16_t v) {
    wav += static_cast<char>(v & 0xff);
    wav += static_cast<char>(v >> 8);
  };
  wav += "RIFF";
  u32(36 + data);
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  wav += "data";
  u32(data);
  wav.append(data, '\0');
  return wav;
}

class PodcastTest : public testing::MainWindowFixture {
 protected:
  TPodcastForm& Form() {
    if (!form_) {
      form_ = std::make_unique<TPodcastForm>(paths_.SettingsFile(), prompts_, dialogs_);
      commands_ = std::make_unique<PodcastCommands>(Main(), *form_, prompts_, &internet_);
    }
    return *form_;
  }

  // The podcast fixture, copied so that it can be saved.
  TMDIChild& OpenShow() {
    WriteFile(File("show.xml"), ReadAll(QUILLCAST_TEST_DATA "/podcast-show.xml"));
    Form().show();
    return *Main().OpenDocument(Q(File("show.xml")));
  }

  QLineEdit* Box(const char* name) { return Form().BoxNamed(name); }

  // Empties a box as a person does, then presses Enter.
  static void Clear(QLineEdit* box) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Return);
  }

  void ClickRow(TMDIChild& child, int row) {
    ItemGrid* grid = child.grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }

  void Click(const char* button) { QTest::mouseClick(Form().ButtonNamed(button), Qt::LeftButton); }

  // Runs a command as the menu does, its enabling rules applied first.
  void Run(const char* command) {
    Main().UpdateActions();
    commands_->UpdateActions();
    Main().Command(command)->trigger();
  }

  void TearDown() override { commands_.reset(); }

  TInternetDM internet_;
  std::unique_ptr<TPodcastForm> form_;
  std::unique_ptr<PodcastCommands> commands_;
};

TEST_F(PodcastTest, FollowsTheActiveDocumentAndItsCurrentItem) {
  TMDIChild& child = OpenShow();
  EXPECT_EQ(Box("AuthorEdit")->text(), "Mara Diaz and Tom Okafor");
  EXPECT_EQ(Box("OwnerEmailEdit")->text(), "mara@kitchen-radio.example");
  EXPECT_EQ(Box("Category2CB")->text(), "Leisure");
  EXPECT_EQ(Box("Subcategory2CB")->text(), "Home & Garden");
  EXPECT_EQ(Box("FeedURLEdit")->text(), "https://feeds.kitchen-radio.example/show.xml");
  EXPECT_EQ(Box("FundingTextEdit")->text(), "Support the show");
  EXPECT_EQ(Box("DurationEdit")->text(), "00:42:57");
  EXPECT_EQ(Box("TranscriptTypeCB")->text(), "text/vtt");
  EXPECT_EQ(Box("GuidEdit")->text(), "kitchen-radio-52");

  ClickRow(child, 2);
  EXPECT_EQ(Box("DurationEdit")->text(), "125");
  EXPECT_EQ(Box("EpisodeTypeCB")->text(), "trailer");
  EXPECT_EQ(Box("TranscriptURLEdit")->text(), "");

  child.close();
  ProcessEvents();
  EXPECT_EQ(Box("AuthorEdit")->text(), "");
  EXPECT_FALSE(Box("DurationEdit")->isEnabled());
}

TEST_F(PodcastTest, TypingEditsEnterWritesEscRestoresMovingPosts) {
  TMDIChild& child = OpenShow();
  Type(Box("OwnerNameEdit"), "Ann Diaz");
  EXPECT_EQ(child.RSSCDS().state(), DataSetState::kEdit);
  EXPECT_EQ(ExtText(child.document(), child.RSSCDS(),
                    {{xmlns::kITunes, "owner"}, {xmlns::kITunes, "name"}}),
            "Ann Diaz");
  QLineEdit* author = Box("AuthorEdit");
  author->setFocus();
  QTest::keyClicks(author, " and more");
  QTest::keyClick(author, Qt::Key_Escape);
  EXPECT_EQ(author->text(), "Mara Diaz and Tom Okafor");
  // A list box takes its keys itself and hands them to its text part.
  QComboBox* type = Form().ComboNamed("TypeCB");
  type->setFocus();
  type->lineEdit()->selectAll();
  QTest::keyClicks(type, "serial");
  EXPECT_EQ(type->currentText(), "serial");
  QTest::keyClick(type, Qt::Key_Escape);
  EXPECT_EQ(type->currentText(), "episodic");

  Form().pages()->setCurrentIndex(1);
  Type(Box("DurationEdit"), "1:02:03");
  EXPECT_EQ(child.ItemCDS().state(), DataSetState::kEdit);
  EXPECT_FALSE(child.Modified());
  ClickRow(child, 1);
  EXPECT_EQ(child.ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_TRUE(child.Modified());
  EXPECT_EQ(Box("DurationEdit")->text(), "00:39:35");
  ClickRow(child, 0);
  EXPECT_EQ(Box("DurationEdit")->text(), "1:02:03");

  // A refusal reaches the user and the typed text stays in the box.
  Type(Box("DurationEdit"), "an hour");
  EXPECT_EQ(Box("DurationEdit")->text(), "an hour");
  QTest::keyClick(Box("DurationEdit"), Qt::Key_Escape);
  EXPECT_EQ(Box("DurationEdit")->text(), "1:02:03");
  Type(Box("EpisodeEdit"), "0");
  QTest::keyClick(Box("EpisodeEdit"), Qt::Key_Escape);
  EXPECT_EQ(prompts_.Errors(),
            QStringList({"error: 'an hour' is not a valid duration; use hh:mm:ss, mm:ss or "
                         "seconds",
                         "error: '0' is not a valid integer value for field 'Episode'"}));

  // An emptied address takes its element with it.
  Clear(Box("TranscriptURLEdit"));
  Type(Box("DurationEdit"), "1:02:04");
  child.ItemCDS().Post();
  const std::string saved = child.GetRSSText();
  EXPECT_EQ(saved.find("podcast:transcript"), std::string::npos);
  EXPECT_NE(saved.find("<itunes:name>Ann Diaz</itunes:name>"), std::string::npos);
}

TEST_F(PodcastTest, CategoriesComeFromApplesList) {
  TMDIChild& child = OpenShow();
  QComboBox* sub3 = Form().ComboNamed("Subcategory3CB");
  Type(Box("Subcategory3CB"), "Physics");
  EXPECT_EQ(prompts_.Errors(), QStringList({"error: " + QString(res::kCategoryFirst)}));
  QTest::keyClick(Box("Subcategory3CB"), Qt::Key_Escape);
  EXPECT_EQ(Box("Subcategory3CB")->text(), "");
  EXPECT_EQ(prompts_.Errors(), QStringList({"error: " + QString(res::kCategoryFirst)}));
  prompts_.log.clear();

  Type(Box("Category3CB"), "Science");
  EXPECT_GE(sub3->findText("Physics"), 1);
  EXPECT_EQ(sub3->findText("Food"), -1);
  Type(Box("Subcategory3CB"), "Physics");
  // A category whose subcategory belongs elsewhere loses it.
  Type(Box("Category1CB"), "Music");
  EXPECT_EQ(Box("Subcategory1CB")->text(), "");
  EXPECT_EQ(prompts_.Errors(), QStringList());
  child.RSSCDS().Post();
  const std::string saved = testing::Lf(child.GetRSSText());
  EXPECT_NE(saved.find("    <itunes:category text=\"Music\" />\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("    <itunes:category text=\"Science\">\n"
                       "      <itunes:category text=\"Physics\" />\n"
                       "    </itunes:category>\n"),
            std::string::npos)
      << saved;
}

// Turning the wheel to scroll the pages must not change a list box the pointer passes over.
TEST_F(PodcastTest, WheelScrollsThePageAndLeavesListBoxesAlone) {
  TMDIChild& child = OpenShow();
  QScrollArea* scroll = nullptr;
  for (QWidget* up = Form().ComboNamed("CompleteCB"); up != nullptr && scroll == nullptr;
       up = up->parentWidget()) {
    scroll = qobject_cast<QScrollArea*>(up);
  }
  ASSERT_NE(scroll, nullptr);
  Form().resize(Form().width(), 300);
  ProcessEvents();
  for (const char* name : {"CompleteCB", "BlockCB", "LockedCB", "ExplicitCB"}) {
    QComboBox* combo = Form().ComboNamed(name);
    scroll->ensureWidgetVisible(combo);
    ProcessEvents();
    const QString before = combo->currentText();
    const QPoint at = combo->rect().center();
    QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    EXPECT_EQ(combo->currentText(), before) << name;
    // Left unaccepted, the wheel goes on to the page, which scrolls.
    EXPECT_FALSE(wheel.isAccepted()) << name;
  }
  EXPECT_EQ(child.RSSCDS().state(), DataSetState::kBrowse);
  EXPECT_FALSE(child.Modified());
  EXPECT_EQ(child.GetRSSText().find("itunes:complete"), std::string::npos);

  // Once the user has clicked into a box, the wheel turns its value as usual.
  QComboBox* locked = Form().ComboNamed("LockedCB");
  locked->setFocus();
  const QPoint at = locked->rect().center();
  QWheelEvent wheel(at, locked->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(locked, &wheel);
  EXPECT_EQ(locked->currentText(), "yes");
  EXPECT_EQ(child.RSSCDS().state(), DataSetState::kEdit);
}

TEST_F(PodcastTest, GenerateFillsOnlyAnEmptyGuid) {
  TMDIChild& child = OpenShow();
  QAbstractButton* show_generate = Form().ButtonNamed("PodcastGuidButton");
  Type(Box("FeedURLEdit"), "https://podnews.net/rss");
  Click("PodcastGuidButton");
  // The value the podcast namespace gives for this feed.
  EXPECT_EQ(Box("PodcastGuidEdit")->text(), "9b024349-ccf0-5f69-a609-6b82873eab3c");
  EXPECT_EQ(child.RSSCDS().state(), DataSetState::kBrowse);
  EXPECT_FALSE(show_generate->isEnabled());

  Form().pages()->setCurrentIndex(1);
  QAbstractButton* generate = Form().ButtonNamed("GuidButton");
  EXPECT_FALSE(generate->isEnabled()) << "the item has a guid";
  Clear(Box("GuidEdit"));
  EXPECT_TRUE(generate->isEnabled());
  Click("GuidButton");
  DataSet& items = child.ItemCDS();
  EXPECT_TRUE(
      QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
          .match(Q(items.AsString("guid")))
          .hasMatch())
      << items.AsString("guid");
  EXPECT_EQ(items.AsString("isPermaLink"), "False");
  EXPECT_EQ(Box("GuidEdit")->text(), Q(items.AsString("guid")));
  EXPECT_EQ(prompts_.Errors(), QStringList());
}

TEST_F(PodcastTest, GuidOfAFeedUrlAsThePodcastNamespaceDefinesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://podnews.net/rss", "9b024349-ccf0-5f69-a609-6b82873eab3c"},
      {"podnews.net/rss//", "9b024349-ccf0-5f69-a609-6b82873eab3c"},
      {"http://mp3s.nashownotes.com/pc20rss.xml", "917393e3-1b1e-5cef-ace4-edaa54e1f810"},
  };
  for (const auto& [url, guid] : cases) EXPECT_EQ(PodcastGuidFor(url), guid) << url;
}

TEST_F(PodcastTest, CommandAndSettings) {
  TPodcastForm& form = Form();
  EXPECT_FALSE(form.isVisible()) << "hidden at first start";
  QAction* command = Main().Command("ViewPodcastDetails");
  ASSERT_NE(command, nullptr);
  QMenu* tools = nullptr;
  for (QAction* menu : Main().menuBar()->actions()) {
    if (menu->text() == "&Tools") tools = menu->menu();
  }
  ASSERT_NE(tools, nullptr);
  const QList<QAction*> entries = tools->actions();
  ASSERT_GE(entries.size(), 3);
  EXPECT_EQ(entries[1]->text(), "HTML Preview");
  EXPECT_EQ(entries[2], command);
  EXPECT_EQ(command->text(), "Podcast Details");

  command->trigger();
  Main().UpdateActions();
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  commands_->UpdateActions();
  EXPECT_TRUE(command->isChecked());
  form.setGeometry(50, 120, 400, 500);
  form.close();
  EXPECT_FALSE(form.isVisible());
  const ProfileFile settings = Settings();
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Top", -1), 120);
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Left", -1), 50);
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Width", -1), 400);
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Height", -1), 500);
  EXPECT_TRUE(settings.ReadBool("PodcastForm", "Visible", false));
  TPodcastForm again(paths_.SettingsFile(), prompts_, dialogs_);
  EXPECT_TRUE(again.isVisible());
  EXPECT_EQ(again.geometry(), QRect(50, 120, 400, 500));
}

TEST_F(PodcastTest, CloseDownStoresItsState) {
  Form().show();
  Form().setGeometry(60, 130, 390, 480);
  Main().close();
  ProcessEvents();
  const ProfileFile settings = Settings();
  EXPECT_TRUE(settings.ReadBool("PodcastForm", "Visible", false));
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Left", -1), 60);
  EXPECT_EQ(settings.ReadInteger("PodcastForm", "Height", -1), 480);
}

// What feedparser sees, as "path=value" lines.
std::set<std::string> FeedValues(const std::string& file) {
  const std::string command =
      "/usr/bin/python3 " QUILLCAST_TEST_DATA "/../support/feed_values.py '" + file + "'";
  std::set<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.insert(line);
  }
  pclose(pipe);
  return lines;
}

std::set<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  for (const auto& line : a) {
    if (!b.contains(line)) out.insert(line);
  }
  return out;
}

TEST_F(PodcastTest, RoundTripChangesExactlyWhatWasEdited) {
  TMDIChild& child = OpenShow();
  const auto before = FeedValues(File("show.xml"));
  ASSERT_TRUE(before.contains("bozo=False"));
  // feedparser reads "yes" and "clean" only.
  Type(Box("ExplicitCB"), "yes");
  Type(Box("Category2CB"), "Education");
  Type(Box("Subcategory2CB"), "How To");
  Form().pages()->setCurrentIndex(1);
  Type(Box("DurationEdit"), "00:43:10");
  Main().FileSaveExecute();
  EXPECT_EQ(prompts_.Errors(), QStringList());
  const auto after = FeedValues(File("show.xml"));
  EXPECT_EQ(
      Minus(before, after),
      (std::set<std::string>{"entries[0].itunes_duration='00:42:57'", "feed.itunes_explicit=None",
                             "feed.tags[2].term='Leisure'", "feed.tags[3].term='Home & Garden'"}));
  EXPECT_EQ(
      Minus(after, before),
      (std::set<std::string>{"entries[0].itunes_duration='00:43:10'", "feed.itunes_explicit=True",
                             "feed.tags[2].term='Education'", "feed.tags[3].term='How To'"}));
  EXPECT_FALSE(child.Modified());
}

TEST_F(PodcastTest, EnclosureFromFile) {
  TMDIChild& child = OpenShow();
  const std::string wav = File("episode.wav");
  WriteFile(wav, Wav(3));
  WriteFile(File("notes.txt"), "not a sound");
  ClickRow(child, 1);
  // A cell editor left open reaches its item before the command runs.
  ItemGrid* grid = child.grid();
  const QModelIndex title = grid->model()->index(1, 0);
  grid->setCurrentIndex(title);
  grid->edit(title);
  auto* editor = grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Bread by hand");

  prompts_.files = {Q(wav), Q(File("notes.txt"))};
  Run("ItemsEnclosureFromFile");
  DataSet& items = child.ItemCDS();
  EXPECT_EQ(items.RecNo(), 1);
  EXPECT_EQ(items.state(), DataSetState::kBrowse);
  EXPECT_EQ(items.AsString("title"), "Bread by hand");
  EXPECT_EQ(items.AsString("length"), "48044");
  EXPECT_EQ(items.AsString("type"), "audio/wav");
  EXPECT_EQ(ExtText(child.document(), items, {{xmlns::kITunes, "duration"}}), "00:00:03");
  EXPECT_EQ(Box("DurationEdit")->text(), "00:00:03");
  EXPECT_TRUE(prompts_.log.contains("open: " + QString(res::kMediaFilesFilter) + ";All files (*)"));

  Run("ItemsEnclosureFromFile");
  EXPECT_EQ(prompts_.Errors(),
            QStringList({"error: \"notes.txt\" is not an audio or video file."}));
  EXPECT_EQ(items.AsString("length"), "48044");
}

TEST_F(PodcastTest, DroppedFilesOpenFeedsAndFillTheEnclosureOfTheRow) {
  TMDIChild& child = OpenShow();
  const std::string wav = File("drop.wav");
  WriteFile(wav, Wav(2));
  ItemGrid* grid = child.grid();
  const QRect cell = grid->visualRect(grid->model()->index(2, 1));
  const QPoint at = grid->viewport()->mapTo(&Main(), cell.center());
  const auto drop = [&](const std::string& file, const QPoint& pos) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Q(file))});
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent event(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Main(), &event);
    return accepted;
  };
  // Nothing between the grid and the main window takes the drop first.
  for (QWidget* w = Main().childAt(at); w != nullptr && w != &Main(); w = w->parentWidget()) {
    EXPECT_FALSE(w->acceptDrops()) << w->metaObject()->className();
  }
  EXPECT_TRUE(drop(wav, at));
  DataSet& items = child.ItemCDS();
  EXPECT_EQ(items.RecNo(), 2);
  EXPECT_EQ(items.AsString("title"), "Season three trailer");
  EXPECT_EQ(items.AsString("length"), "32044");
  EXPECT_EQ(ExtText(child.document(), items, {{xmlns::kITunes, "duration"}}), "00:00:02");

  // Away from the rows a sound has nowhere to go; a feed opens wherever it lands.
  EXPECT_FALSE(drop(wav, QPoint(5, 5)));
  WriteFile(File("other.xml"), testing::kSmallFeed);
  const int before = static_cast<int>(Main().Children().size());
  EXPECT_TRUE(drop(File("other.xml"), QPoint(5, 5)));
  EXPECT_EQ(static_cast<int>(Main().Children().size()), before + 1);
  EXPECT_EQ(Main().ActiveChild()->Caption(), Q(File("other.xml")));
  EXPECT_EQ(prompts_.Errors(), QStringList());
}

class EnclosureFromURLTest : public PodcastTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    port_ = testing::FreePort();
    server_ = std::make_unique<testing::ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUILLCAST_TEST_DATA "/../support/http_server.py",
        std::to_string(port_)});
    ASSERT_TRUE(testing::WaitForPort(port_));
  }

  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  int port_ = 0;
  std::unique_ptr<testing::ServerProcess> server_;
};

TEST_F(EnclosureFromURLTest, AsksTheServerForSizeAndType) {
  TMDIChild& child = OpenShow();
  DataSet& items = child.ItemCDS();
  struct Case {
    const char* path;
    const char* length;
    const char* type;
  } const cases[] = {
      {"/media/episode.mp3", "12345", "audio/mpeg"},     // HEAD answered
      {"/nohead/episode.m4a", "54321", "audio/x-m4a"},   // HEAD refused: one byte asked for
      {"/norange/episode.mp3", "70000", "audio/mpeg"},   // the range ignored
      {"/redirect/episode.mp3", "12345", "audio/mpeg"},  // followed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    items.Edit();
    items.SetText("enclosure_url", Url(c.path));
    items.SetText("type", "text/plain");
    items.Post();
    Run("ItemsEnclosureFromURL");
    EXPECT_EQ(items.AsString("length"), c.length);
    EXPECT_EQ(items.AsString("type"), c.type);
    EXPECT_EQ(items.state(), DataSetState::kBrowse);
  }
  EXPECT_EQ(prompts_.Errors(), QStringList());

  items.Edit();
  items.SetText("enclosure_url", Url("/media/missing.mp3"));
  items.Post();
  Run("ItemsEnclosureFromURL");
  EXPECT_EQ(prompts_.Errors(), QStringList({"error: " + QString(res::kEnclosureNotAnswered)}));
  EXPECT_EQ(items.AsString("length"), "12345");
}

TEST_F(EnclosureFromURLTest, GoesThroughTheSystemProxy) {
  TMDIChild& child = OpenShow();
  testing::TempDir dir;
  const int proxy_port = testing::FreePort();
  const std::string log = dir.File("tinyproxy.log");
  WriteFile(dir.File("tinyproxy.conf"),
            "Port " + std::to_string(proxy_port) +
                "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nLogLevel Info\nLogFile \"" + log +
                "\"\nMaxClients 10\n");
  testing::ServerProcess proxy({"/usr/bin/tinyproxy", "-d", "-c", dir.File("tinyproxy.conf")});
  ASSERT_TRUE(testing::WaitForPort(proxy_port)) << "tinyproxy did not start";
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy_port)).c_str(), 1);

  DataSet& items = child.ItemCDS();
  items.Edit();
  items.SetText("enclosure_url", Url("/nohead/episode.m4a"));
  items.Post();
  Run("ItemsEnclosureFromURL");
  unsetenv("http_proxy");
  EXPECT_EQ(prompts_.Errors(), QStringList());
  EXPECT_EQ(items.AsString("length"), "54321");
  // The proxy writes its log in its own time.
  bool logged = false;
  for (int i = 0; i < 100 && !logged; ++i) {
    logged = testing::ReadFile(log).find("GET " + Url("/nohead/episode.m4a")) != std::string::npos;
    if (!logged) QTest::qWait(50);
  }
  EXPECT_TRUE(logged) << testing::ReadFile(log);
}

}  // namespace
}  // namespace quillcast
