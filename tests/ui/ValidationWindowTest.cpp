#include <QComboBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>

#include "editors/INSPECTOR.h"
#include "editors/PodcastUnit.h"
#include "editors/ValidationUnit.h"
#include "feed/ui/DataNavigator.h"
#include "feed/ui/ItemGrid.h"
#include "shell/PodcastCommands.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::WriteFile;

constexpr char kFeed[] =
    "<rss version=\"2.0\"><channel><title>T</title><link>http://e.example/</link>"
    "<description>D</description><language>english</language>"
    "<item><title>old</title><link>http://e.example/o</link>"
    "<pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate></item>"
    "<item><title>middle</title><link>middle.html</link>"
    "<pubDate>Tue, 01 Jun 2004 00:00:00 GMT</pubDate></item>"
    "</channel></rss>";

class ValidationWindowTest : public testing::MainWindowFixture {
 protected:
  TValidationForm& Validation() {
    if (!validation_) {
      inspector_ = std::make_unique<TItemInspectorForm>(paths_.SettingsFile(), prompts_, dialogs_);
      inspector_->hide();
      Main().SetToolWindows(inspector_.get(), nullptr);
      validation_ =
          std::make_unique<TValidationForm>(paths_.SettingsFile(), prompts_, inspector_.get());
      Main().SetValidationForm(validation_.get());
    }
    return *validation_;
  }

  TMDIChild& Open() {
    WriteFile(File("feed.xml"), kFeed);
    Validation();
    TMDIChild* child = Main().OpenDocument(Q(File("feed.xml")));
    ProcessEvents();
    return *child;
  }

  void TearDown() override {
    if (main_) {
      // The documents go while the tool windows still follow them.
      for (TMDIChild* child : main_->Children()) {
        child->SetModified(false);
        child->close();
      }
      ProcessEvents();
      main_->hide();
      EXPECT_EQ(validation_->Document(), nullptr);
      main_->SetValidationForm(nullptr);
      main_->SetToolWindows(nullptr, nullptr);
    }
  }

  // The list row of the first finding of `rule`, -1 when there is none.
  int RowOf(const std::string& rule) {
    const auto& rows = validation_->model().rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].finding->rule == rule) return static_cast<int>(i);
    }
    return -1;
  }

  // Tools > Validate, once the idle enabling rules have run.
  void RunValidate() {
    Main().UpdateActions();
    ASSERT_TRUE(Main().Command("ToolsValidate")->isEnabled());
    Main().Command("ToolsValidate")->trigger();
    ProcessEvents();
  }

  void DoubleClickRow(int row) {
    QTableView* list = validation_->list();
    list->scrollTo(list->model()->index(row, 1));
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ProcessEvents();
  }

  std::unique_ptr<TItemInspectorForm> inspector_;
  std::unique_ptr<TValidationForm> validation_;
};

TEST_F(ValidationWindowTest, HiddenAtFirstStartShownByValidateUnderHTMLPreview) {
  TValidationForm& validation = Validation();
  EXPECT_FALSE(validation.isVisible());
  EXPECT_EQ(validation.windowTitle(), "Validation");

  QMenu* tools = nullptr;
  for (QAction* menu : Main().menuBar()->actions()) {
    if (menu->text() == "&Tools") tools = menu->menu();
  }
  ASSERT_NE(tools, nullptr);
  QStringList captions;
  for (QAction* entry : tools->actions()) captions << entry->text();
  ASSERT_GE(captions.indexOf("HTML Preview"), 0);
  EXPECT_EQ(captions.indexOf("Validate"), captions.indexOf("HTML Preview") + 1);

  Open();
  RunValidate();
  EXPECT_TRUE(validation.isVisible());
  EXPECT_GE(RowOf("language"), 0);
  EXPECT_GE(RowOf("url-absolute"), 0);
  EXPECT_EQ(validation.summary()->text(), "Errors: 2, warnings: 0, information: 1")
      << "language is an error, url-absolute too, atom-self information";

  validation.setGeometry(30, 60, 500, 200);
  validation.close();
  EXPECT_FALSE(validation.isVisible());
  const ProfileFile settings = Settings();
  EXPECT_TRUE(settings.ReadBool("ValidationForm", "Visible", false));
  EXPECT_EQ(settings.ReadInteger("ValidationForm", "Top", -1), 60);
  EXPECT_EQ(settings.ReadInteger("ValidationForm", "Left", -1), 30);
  EXPECT_EQ(settings.ReadInteger("ValidationForm", "Width", -1), 500);
  EXPECT_EQ(settings.ReadInteger("ValidationForm", "Height", -1), 200);

  TValidationForm again(paths_.SettingsFile(), prompts_, nullptr);
  EXPECT_TRUE(again.isVisible());
  EXPECT_EQ(again.geometry(), QRect(30, 60, 500, 200));
}

TEST_F(ValidationWindowTest, DoubleClickGoesToTheItemAndTheFieldsBox) {
  TMDIChild& child = Open();
  RunValidate();
  child.ItemCDS().First();
  ASSERT_EQ(child.ItemCDS().AsString("title"), "middle");
  child.ItemCDS().Last();

  DoubleClickRow(RowOf("url-absolute"));
  EXPECT_EQ(child.ItemCDS().AsString("title"), "middle");
  EXPECT_TRUE(inspector_->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), inspector_->BoxOf("link"));

  // A channel finding puts the focus on the channel's box.
  DoubleClickRow(RowOf("language"));
  // The language box is the edit of a combo box, which takes the focus for it.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus == child.BoxOf("language") || focus->isAncestorOf(child.BoxOf("language")));
  EXPECT_TRUE(child.pages()->currentWidget()->isAncestorOf(child.BoxOf("language")));
}

// The podcast tags have their boxes in the Podcast window, not in the inspector or the grid.
TEST_F(ValidationWindowTest, APodcastFindingGoesToThePodcastWindowsBox) {
  TPodcastForm podcast(paths_.SettingsFile(), prompts_, dialogs_);
  PodcastCommands commands(Main(), podcast, prompts_, nullptr);
  Validation().SetPodcastForm(&podcast);
  WriteFile(File("show.xml"),
            "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
            "<channel><title>T</title><link>http://e.example/</link><description>D</description>"
            "<item><title>first</title><guid isPermaLink=\"false\">a</guid>"
            "<enclosure url=\"http://e.example/1.mp3\" length=\"10\" type=\"audio/mpeg\"/>"
            "<itunes:duration>60</itunes:duration><itunes:explicit>clean</itunes:explicit>"
            "<pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate></item>"
            "<item><title>second</title><guid isPermaLink=\"false\">b</guid>"
            "<enclosure url=\"http://e.example/2.mp3\" length=\"10\" type=\"audio/mpeg\"/>"
            "<pubDate>Tue, 06 Jan 2004 13:45:07 GMT</pubDate></item>"
            "</channel></rss>");
  TMDIChild& child = *Main().OpenDocument(Q(File("show.xml")));
  ProcessEvents();
  RunValidate();
  child.ItemCDS().First();
  child.ItemCDS().Last();
  ASSERT_EQ(child.ItemCDS().AsString("title"), "first");

  DoubleClickRow(RowOf("episode-duration"));
  EXPECT_EQ(child.ItemCDS().AsString("title"), "second");
  EXPECT_TRUE(podcast.isVisible());
  EXPECT_EQ(podcast.pages()->currentIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), podcast.BoxNamed("DurationEdit"));

  // An old form of the explicit flag is mended in the episode's own box.
  DoubleClickRow(RowOf("podcast-explicit-legacy"));
  EXPECT_EQ(child.ItemCDS().AsString("title"), "first");
  EXPECT_EQ(podcast.pages()->currentIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(),
            static_cast<QWidget*>(podcast.ComboNamed("EpisodeExplicitCB")));

  DoubleClickRow(RowOf("podcast-author"));
  EXPECT_EQ(podcast.pages()->currentIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), podcast.BoxNamed("AuthorEdit"));
  EXPECT_FALSE(validation_->explanation()->text().isEmpty());

  // Mended and posted: the finding goes, and its explanation with it.
  QTest::keyClicks(podcast.BoxNamed("AuthorEdit"), "Ann");
  QTest::keyClick(podcast.BoxNamed("AuthorEdit"), Qt::Key_Return);
  child.RSSCDS().Post();
  EXPECT_EQ(RowOf("podcast-author"), -1);
  EXPECT_EQ(validation_->explanation()->text(), "");
  Validation().SetPodcastForm(nullptr);
}

TEST_F(ValidationWindowTest, ThePostOfAMendedFieldClearsItsFinding) {
  TMDIChild& child = Open();
  RunValidate();
  DoubleClickRow(RowOf("url-absolute"));
  QLineEdit* box = inspector_->BoxOf("link");
  ASSERT_EQ(QApplication::focusWidget(), box);
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClicks(box, "http://e.example/");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_GE(RowOf("url-absolute"), 0) << "not posted yet";
  QTest::mouseClick(inspector_->navigator()->button(DataNavigator::kPost), Qt::LeftButton);
  EXPECT_EQ(RowOf("url-absolute"), -1);
  EXPECT_EQ(child.ItemCDS().AsString("link"), "http://e.example/middle.html");

  // A second item with the same link as GUID shows up as soon as it is posted.
  child.ItemCDS().Edit();
  child.ItemCDS().SetText("guid", "x");
  child.ItemCDS().Post();
  EXPECT_GE(RowOf("guid-permalink"), 0);

  // Closing the document empties the list.
  prompts_.yes_no_cancel = {Prompts::Answer::kNo};
  child.close();
  ProcessEvents();
  EXPECT_EQ(validation_->model().rowCount(), 0);
  EXPECT_EQ(validation_->Document(), nullptr);
}

}  // namespace
}  // namespace quillcast
