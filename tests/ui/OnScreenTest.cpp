// What a person sees and reaches on screen: keys, menus, toolbar captions, the startup dialog.
#include <QClipboard>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <map>

#include "common/qt/Prompts.h"
#include "editors/INSPECTOR.h"
#include "feed/ui/ItemGrid.h"
#include "shell/FindUnit.h"
#include "shell/ReopenList.h"
#include "shell/StartUnit.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::kSmallFeed;
using testing::WriteFile;

// Collects Qt's warnings, where an ambiguous key shows.
QStringList* warnings = nullptr;
void CollectWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (warnings != nullptr) warnings->append(text);
}

// The text a menu entry shows: "&&" is an "&", a single "&" marks the access key.
QString Shown(QString caption) {
  caption.replace("&&", QChar(0x1));
  caption.remove('&');
  return caption.replace(QChar(0x1), "&");
}

}  // namespace

// Takes the help page's address instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;
  Q_INVOKABLE void Open(const QUrl& url) { opened << url; }
};

namespace {

class OnScreenTest : public testing::MainWindowFixture {
 protected:
  TMDIChild& Open(const char* name = "feed.xml") {
    WriteFile(File(name), kSmallFeed);
    return *Main().OpenDocument(Q(File(name)));
  }

  void Activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  void TearDown() override {
    if (main_) main_->hide();  // nothing repaints while the documents go
  }
};

TEST_F(OnScreenTest, EveryCommandKeyRunsItsCommandInEveryWindow) {
  UrlCatcher help;
  QDesktopServices::setUrlHandler("file", &help, "Open");
  QStringList seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);

  TMDIChild& child = Open();
  Main().FindForm()->ShowFind();
  struct Case {
    const char* command;
    QKeySequence key;
  };
  const Case cases[] = {
      {"HelpContent", QKeySequence(Qt::Key_F1)}, {"FileNew", QKeySequence("Ctrl+N")},
      {"FileOpen", QKeySequence("Ctrl+O")},      {"FileSave", QKeySequence("Ctrl+S")},
      {"ItemsCopy", QKeySequence("Alt+C")},      {"ItemsPaste", QKeySequence("Alt+V")},
      {"ItemsFind", QKeySequence("Ctrl+F")},     {"ItemsDelete", QKeySequence("Alt+Del")},
  };
  // In the document's grid, and in the find dialog's text box.
  const auto grid = [&] {
    Main().workspace()->setActiveSubWindow(&child);
    Activate(&Main());
    child.grid()->setFocus();
    return static_cast<QWidget*>(child.grid());
  };
  const auto find = [&] {
    Main().workspace()->setActiveSubWindow(&child);
    Main().FindForm()->show();
    Activate(Main().FindForm());
    auto* box = Main().FindForm()->findChild<QLineEdit*>("FindWhatEdit");
    box->setFocus();
    return static_cast<QWidget*>(box);
  };
  for (const auto& where : {std::function<QWidget*()>(grid), std::function<QWidget*()>(find)}) {
    for (const Case& c : cases) {
      QWidget* target = where();
      Main().UpdateActions();
      QSignalSpy ran(Main().Command(c.command), &QAction::triggered);
      QTest::keySequence(target, c.key);
      EXPECT_EQ(ran.count(), 1) << c.command << " in " << target->objectName().toStdString();
    }
  }
  EXPECT_EQ(help.opened.size(), 2);

  // The text commands act on the focused text box.
  Activate(&Main());
  QLineEdit* title = child.BoxOf("title");
  title->setFocus();
  title->selectAll();
  QTest::keySequence(title, QKeySequence("Ctrl+C"));
  EXPECT_EQ(QApplication::clipboard()->text(), "T");
  QTest::keySequence(title, QKeySequence("Ctrl+X"));
  EXPECT_TRUE(title->text().isEmpty());
  QTest::keySequence(title, QKeySequence("Ctrl+V"));
  EXPECT_EQ(title->text(), "T");

  qInstallMessageHandler(previous);
  warnings = nullptr;
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(seen.filter("Ambiguous").isEmpty()) << seen.join("\n").toStdString();
}

TEST_F(OnScreenTest, MenuTitlesShowTheirHintsAndTheirCaptions) {
  Activate(&Main());
  QMenuBar* bar = Main().menuBar();
  QStringList titles;
  for (QAction* menu : bar->actions()) titles << Shown(menu->text());
  EXPECT_EQ(titles, (QStringList{"Channel", "Items", "Tools", "Window", "Help"}));
  const std::pair<int, const char*> hints[] = {
      {0, "File related commands"}, {3, "Window related commands"}, {4, "Help topics"}};
  for (const auto& [menu, hint] : hints) {
    const QPoint at = bar->actionGeometry(bar->actions()[menu]).center();
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(Main().StatusText(0), hint);
  }
}

TEST_F(OnScreenTest, ToolbarCaptionsAreTheCommandsCaptions) {
  for (const char* name : {"FileDownload", "FileUpload", "FileNew"}) {
    QAction* command = Main().Command(name);
    QWidget* button = nullptr;
    for (QToolBar* bar : Main().findChildren<QToolBar*>()) {
      if (bar->widgetForAction(command) != nullptr) button = bar->widgetForAction(command);
    }
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(qobject_cast<QToolButton*>(button)->text(), command->text());
  }
}

TEST_F(OnScreenTest, PathsWithAnAmpersandShowAsTheyAre) {
  TMDIChild& child = Open("a&b.xml");
  Main().WindowMenu()->popup(QPoint(0, 0));
  const QList<QAction*> windows = Main().WindowMenu()->actions();
  Main().WindowMenu()->hide();
  ASSERT_FALSE(windows.isEmpty());
  EXPECT_EQ(Shown(windows.back()->text()), "1 " + Q(File("a&b.xml")));

  prompts_.yes_no_cancel = {Prompts::Answer::kNo};
  child.close();
  ProcessEvents();
  const QList<QAction*> entries = Main().ReopenMenu()->actions();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(Shown(entries.front()->text()), "0 " + Q(File("a&b.xml")));
  entries.front()->trigger();
  ASSERT_NE(Main().ActiveChild(), nullptr);
  EXPECT_EQ(Main().ActiveChild()->Caption(), Q(File("a&b.xml")));
}

TEST_F(OnScreenTest, AFolderGetsNoReopenEntry) {
  const QString folder = Q(dir_.path());
  Main().AddToReopenList(folder);
  EXPECT_TRUE(Settings().ReadSection(kReopenSection).empty());
  EXPECT_TRUE(Main().ReopenMenu()->actions().isEmpty());
}

TEST_F(OnScreenTest, StartupDialogIsCentredAndItsHighlightFollowsThePointer) {
  const std::string long_name = File("a-rather-long-feed-file-name-for-the-icon.xml");
  WriteFile(long_name, kSmallFeed);
  Main().AddToReopenList(Q(long_name));
  Main().setGeometry(0, 0, 452, 301);  // the main window off the desktop's centre
  TStartForm start(
      paths_.SettingsFile(), Main().Icons(), TStartForm::Actions{},
      [](const std::function<void()>& action) {
        action();
        return true;
      },
      &Main());
  start.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&start));
  const QPoint desktop = Main().screen()->availableGeometry().center();
  // Within the few pixels a window frame adds.
  EXPECT_LE((start.geometry().center() - desktop).manhattanLength(), 8);

  QListWidget* list = start.list();
  QListWidgetItem* recent = list->item(3);
  EXPECT_EQ(recent->toolTip(), Q(long_name));
  QTest::mouseMove(list->viewport(), list->visualItemRect(recent).center());
  EXPECT_TRUE(recent->font().underline());
  EXPECT_TRUE(recent->isSelected());
  QTest::mouseMove(start.close_button());
  EXPECT_FALSE(recent->font().underline()) << "the pointer left the list";
  EXPECT_TRUE(list->selectedItems().isEmpty());
  start.close();
}

// A window stays above another when it is in the same or a higher layer; within a layer the
// one shown last is on top.
bool Above(const QWidget* box, const QWidget* tool) {
  return !(tool->windowFlags() & Qt::WindowStaysOnTopHint) ||
         (box->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(OnScreenTest, MessageBoxesOpenAboveEveryToolWindowWithTheFocus) {
  QtPrompts boxes;
  TMainForm main(paths_, boxes, dialogs_);
  boxes.SetParent(&main);
  main.resize(800, 600);
  main.show();
  TItemInspectorForm inspector(paths_.SettingsFile(), boxes, dialogs_, &main);
  main.SetToolWindows(&inspector, nullptr);
  WriteFile(File("feed.xml"), kSmallFeed);
  TMDIChild* child = main.OpenDocument(Q(File("feed.xml")));
  TFindForm* find = main.FindForm();
  find->ShowFind();

  struct Seen {
    QString text;
    bool active = false;
    bool focused = false;
    QStringList above_it;
  };
  std::vector<Seen> seen;
  QTimer answer;
  int ticks = 0;  // the box is looked at once it has had time to come up
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || ++ticks < 5) return;
    ticks = 0;
    Seen shown{
        box->text(), box->isActiveWindow(), box->isAncestorOf(QApplication::focusWidget()), {}};
    for (QWidget* tool : {static_cast<QWidget*>(find), static_cast<QWidget*>(&inspector)}) {
      if (tool->isVisible() && !Above(box, tool)) shown.above_it << tool->windowTitle();
    }
    seen.push_back(shown);
    box->reject();
  });
  answer.start(20);

  // "No matching found." over the find window, and the save question over the inspector.
  Activate(find);
  auto* what = find->findChild<QLineEdit*>("FindWhatEdit");
  what->setFocus();
  QTest::keyClicks(what, "nowhere");
  QTest::mouseClick(find->findChild<QPushButton*>("FindButton"), Qt::LeftButton);
  Activate(&inspector);
  QLineEdit* title = inspector.BoxOf("title");
  title->setFocus();
  QTest::keyClicks(title, "changed");
  QTest::keyClick(title, Qt::Key_Return);
  main.Command("FileClose")->trigger();

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "No matching found.");
  EXPECT_TRUE(seen[1].text.startsWith("Do you want to save the changes to"));
  for (const Seen& shown : seen) {
    EXPECT_TRUE(shown.active) << shown.text.toStdString();
    EXPECT_TRUE(shown.focused) << shown.text.toStdString();
    EXPECT_TRUE(shown.above_it.isEmpty())
        << shown.text.toStdString() << " under " << shown.above_it.join(", ").toStdString();
  }
  EXPECT_TRUE(child->isVisible()) << "closing the box cancels the close";
  main.SetToolWindows(nullptr, nullptr);
  main.hide();
}

TEST_F(OnScreenTest, ChannelTabsWrapInANarrowDocumentWindow) {
  Main().resize(1280, 800);
  Open("a.xml");
  Open("b.xml");
  TMDIChild& child = Open("c.xml");
  Main().UpdateActions();
  Main().Command("WindowTileVertical")->trigger();
  QApplication::processEvents();
  ASSERT_LE(child.width(), 440);
  QTabBar* tabs = child.pages()->tabBar();
  ASSERT_LE(tabs->width(), child.width());
  // Click all over the tab bar, noting which tab each point brings up and how wide it is.
  std::map<int, std::map<int, std::pair<int, int>>> spans;  // tab -> row y -> x from, x to
  for (int y = 2; y < tabs->height(); y += 4) {
    for (int x = 1; x < tabs->width(); x += 2) {
      child.pages()->setCurrentIndex(0);  // the rows stand as they do for "General"
      QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(x, y));
      auto& span = spans[child.pages()->currentIndex()][y];
      if (span.second == 0) span.first = x;
      span.second = x;
    }
  }
  for (int i = 0; i < child.pages()->count(); ++i) {
    ASSERT_TRUE(spans.count(i)) << child.pages()->tabText(i).toStdString() << " cannot be reached";
    int widest = 0;
    for (const auto& [y, span] : spans[i]) widest = std::max(widest, span.second - span.first);
    EXPECT_GE(widest, tabs->fontMetrics().horizontalAdvance(child.pages()->tabText(i)))
        << child.pages()->tabText(i).toStdString() << " is cut";
  }
  EXPECT_GE(child.pages()->widget(0)->height(), 60) << "the page keeps room for its boxes";
}

TEST_F(OnScreenTest, TheGridsEllipsisButtonStaysUsableWhileTheCellIsEdited) {
  TMDIChild& child = Open();
  Activate(&Main());
  ItemGrid* grid = child.grid();
  grid->setFocus();
  const QModelIndex description = grid->model()->index(0, kItDescription);
  const QRect cell = grid->visualRect(description);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(4, 4));
  ASSERT_EQ(grid->currentIndex(), description);
  QTest::keyClick(grid, Qt::Key_T);  // the first key opens the cell editor
  QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr) << "the cell editor is open";
  QTest::keyClicks(editor, "yped");
  const QRect button = EllipsisDelegate::ButtonRect(cell);
  EXPECT_FALSE(editor->geometry().intersects(button)) << "the editor leaves the button in sight";

  dialogs_.answer = "from the dialog";
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, button.center());
  ASSERT_FALSE(dialogs_.asked.empty());
  EXPECT_EQ(dialogs_.asked.back(), "text typed") << "the dialog starts from the typed text";
  ProcessEvents();
  EXPECT_TRUE(editor.isNull() || !editor->isVisible()) << "the editor has closed";
  EXPECT_EQ(child.ItemCDS().state(), DataSetState::kBrowse);
  EXPECT_EQ(child.ItemCDS().AsString("description"), "from the dialog");
  EXPECT_EQ(grid->model()->data(grid->currentIndex()).toString(), "from the dialog");
}

}  // namespace
}  // namespace quillcast

#include "OnScreenTest.moc"
