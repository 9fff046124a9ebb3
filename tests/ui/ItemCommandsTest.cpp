// Items > Copy, Paste and Delete and the grid's Ctrl+Delete, driven through the grid as a
// person does: clicks on its cells, keys, menu commands.
#include <QAbstractButton>
#include <QProgressDialog>
#include <QToolButton>

#include "common/qt/WorkProgress.h"
#include "feed/ui/ItemGrid.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::WriteFile;

// Five items, "e" the newest; the grid lists them e,d,c,b,a.
constexpr char kFiveItems[] =
    "<rss version=\"2.0\"><channel><title>T</title><link>http://e/</link>"
    "<description>D</description>"
    "<item><title>a</title><pubDate>Mon, 05 Jan 2004 13:45:07 GMT</pubDate></item>"
    "<item><title>b</title><pubDate>Tue, 06 Jan 2004 13:45:07 GMT</pubDate></item>"
    "<item><title>c</title><pubDate>Wed, 07 Jan 2004 13:45:07 GMT</pubDate></item>"
    "<item><title>d</title><pubDate>Thu, 08 Jan 2004 13:45:07 GMT</pubDate></item>"
    "<item><title>e</title><pubDate>Fri, 09 Jan 2004 13:45:07 GMT</pubDate></item>"
    "</channel></rss>";

class ItemCommandsTest : public testing::MainWindowFixture {
 protected:
  TMDIChild& Open(const char* name, const std::string& text) {
    WriteFile(File(name), text);
    TMDIChild* child = Main().OpenDocument(Q(File(name)));
    child->resize(900, 600);
    ProcessEvents();
    return *child;
  }

  static void Click(TMDIChild& child, int row, int column,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ItemGrid* grid = child.grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
  }

  // The idle pass that enables the commands, then the command as its menu entry runs it.
  void Run(const char* command) {
    Main().UpdateActions();
    QAction* action = Main().Command(command);
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
    ProcessEvents();
  }

  static std::string Titles(TMDIChild& child) {
    std::string titles;
    for (int row = 0; row < child.ItemCDS().RecordCount(); ++row) {
      titles += (row ? "," : "") + child.ItemCDS().DisplayTextAt(row, kItTitle);
    }
    return titles;
  }
};

TEST_F(ItemCommandsTest, CopyLeavesTheSelectionAsTheUserMadeIt) {
  TMDIChild& child = Open("five.xml", kFiveItems);
  Click(child, 3, kItTitle);
  Click(child, 1, kItTitle, Qt::ControlModifier);
  Click(child, 0, kItTitle, Qt::ControlModifier);
  ASSERT_EQ(child.SelectedItemRows(), (QList<int>{0, 1, 3}));
  ASSERT_EQ(child.ItemCDS().RecNo(), 0);

  Run("ItemsCopy");
  EXPECT_EQ(Main().ItemBuffer().size(), 3u);
  EXPECT_EQ(child.SelectedItemRows(), (QList<int>{0, 1, 3}));
  EXPECT_EQ(child.ItemCDS().RecNo(), 3) << "the current row is the last selected row";
  EXPECT_EQ(child.grid()->currentIndex().row(), 3);

  prompts_.confirmations = {true};
  Run("ItemsDelete");
  EXPECT_EQ(Titles(child), "c,a") << "Delete after Copy removes the three rows chosen";
  EXPECT_EQ(Main().StatusText(1), "Item Count: 2");
  EXPECT_TRUE(child.Modified());
}

TEST_F(ItemCommandsTest, SelectAllCopyAndPasteInAnotherDocumentKeepDateOrder) {
  TMDIChild& source = Open("five.xml", kFiveItems);
  Click(source, 2, kItTitle);
  QTest::keyClick(source.grid(), Qt::Key_A, Qt::ControlModifier);
  Run("ItemsCopy");
  ASSERT_EQ(Main().ItemBuffer().size(), 5u);

  TMDIChild& target = Open(
      "one.xml",
      "<rss version=\"2.0\"><channel><title>B</title><link>l</link><description>d</description>"
      "<item><title>x</title><pubDate>Wed, 07 Jan 2004 00:00:00 GMT</pubDate></item>"
      "</channel></rss>");
  Run("ItemsPaste");
  EXPECT_EQ(Titles(target), "e,d,c,x,b,a");
  EXPECT_EQ(target.grid()->model()->rowCount(), 6);
  EXPECT_EQ(Main().StatusText(1), "Item Count: 6");
  EXPECT_TRUE(target.Modified());
  EXPECT_EQ(target.grid()->currentIndex().row(), target.ItemCDS().RecNo())
      << "the grid shows the table's cursor";

  // A document without a channel refuses the first item, once, and takes nothing.
  Run("FileNew");
  TMDIChild* empty = Main().ActiveChild();
  Run("ItemsPaste");
  EXPECT_EQ(prompts_.Errors(), QStringList{"error: Before adding items you must define channel!"});
  EXPECT_TRUE(empty->ItemCDS().IsEmpty());
  EXPECT_EQ(empty->grid()->model()->rowCount(), 0);
}

TEST_F(ItemCommandsTest, CtrlDeleteInTheGridRemovesTheClickedRows) {
  TMDIChild& child = Open("five.xml", kFiveItems);
  Click(child, 4, kItTitle);
  Click(child, 2, kItTitle, Qt::ControlModifier);
  Click(child, 1, kItTitle, Qt::ControlModifier);
  prompts_.confirmations = {true};
  QTest::keyClick(child.grid(), Qt::Key_Delete, Qt::ControlModifier);
  ProcessEvents();
  EXPECT_EQ(prompts_.log.filter("okcancel: Delete all selected records?").size(), 1);
  EXPECT_EQ(Titles(child), "e,b");
  EXPECT_EQ(child.grid()->model()->rowCount(), 2);
  EXPECT_EQ(child.ItemCDS().RecNo(), 1) << "at the lowest deleted row's place";
  EXPECT_EQ(Main().StatusText(1), "Item Count: 2");
}

TEST_F(ItemCommandsTest, ALongValueShowsItsStartAndIsEditedWhole) {
  const std::string whole = "Start" + std::string(200000, 'x') + "End";
  TMDIChild& child =
      Open("long.xml", "<rss version=\"2.0\"><channel><title>T</title><link>l</link><description>" +
                           whole + "</description><item><title>a</title><description>" + whole +
                           "</description></item></channel></rss>");
  ItemGrid* grid = child.grid();
  const QModelIndex cell = grid->model()->index(0, kItDescription);
  const QString shown = cell.data(Qt::DisplayRole).toString();
  EXPECT_TRUE(shown.startsWith("Startxxx"));
  EXPECT_LT(shown.size(), 2000) << "the cell lays out the start only";

  // Typing on the cell opens no editor that would cut the value.
  Click(child, 0, kItTitle);
  QTest::keyClick(grid, Qt::Key_Tab);
  QTest::keyClick(grid, Qt::Key_Tab);
  ASSERT_EQ(grid->currentIndex(), cell);
  QTest::keyClicks(grid, "typed");
  const QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
  EXPECT_TRUE(editor == nullptr || !editor->isVisible()) << "no cell editor opened";
  EXPECT_EQ(std::get<FieldText>(child.ItemCDS().ValueAt(0, kItDescription)), whole);

  // The grid's "..." edits it whole.
  dialogs_.answer = "Short now";
  QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0], "text " + whole);
  EXPECT_EQ(child.ItemCDS().DisplayTextAt(0, kItDescription), "Short now");

  // The channel's box shows the start and only shows it; its "..." hands over the whole value.
  QLineEdit* box = child.BoxOf("description");
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_TRUE(box->text().startsWith("Startxxx"));
  EXPECT_LE(box->text().size(), 32768);
  box->setFocus();
  QTest::keyClicks(box, "typed");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(child.RSSCDS().AsString("description"), whole);
  dialogs_.answer.reset();
  QTest::mouseClick(child.ButtonNamed("DescButton"), Qt::LeftButton);
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1], "text " + whole);
}

TEST_F(ItemCommandsTest, LongWorkShowsProgressThatCancels) {
  WorkProgress work(&Main(), "Pasting items...", 0);
  EXPECT_TRUE(work.Report(0, 10));
  ASSERT_NE(work.dialog(), nullptr);
  EXPECT_TRUE(work.dialog()->isVisible());
  EXPECT_EQ(work.dialog()->labelText(), "Pasting items...");
  QAbstractButton* cancel = work.dialog()->findChild<QAbstractButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), "Cancel");
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_FALSE(work.Report(5, 10));
}

}  // namespace
}  // namespace quillcast
