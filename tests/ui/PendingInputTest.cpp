// What a person types survives every road through the windows: a cell editor or a box left
// open when a command runs, the focus moving on, a navigator button clicked.
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

#include "editors/INSPECTOR.h"
#include "feed/ui/DataNavigator.h"
#include "feed/ui/ItemGrid.h"
#include "shell/FindUnit.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::kSmallFeed;
using testing::ReadFile;
using testing::WriteFile;

class PendingInputTest : public testing::MainWindowFixture {
 protected:
  void TearDown() override {
    if (main_) main_->SetToolWindows(nullptr, nullptr);
  }

  TMDIChild& Open(const char* name = "feed.xml", const char* text = kSmallFeed) {
    WriteFile(File(name), text);
    TMDIChild* child = Main().OpenDocument(Q(File(name)));
    Main().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Main()));
    return *child;
  }

  TItemInspectorForm& Inspector() {
    if (!inspector_) {
      inspector_ = std::make_unique<TItemInspectorForm>(paths_.SettingsFile(), prompts_, dialogs_);
      Main().SetToolWindows(inspector_.get(), nullptr);
    }
    return *inspector_;
  }

  // The grid's open cell editor, or null.
  static QLineEdit* CellEditor(ItemGrid* grid) {
    for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }

  // A click on the cell, then the keys as a person types them: the first key opens the cell
  // editor, the others go to it. The editor is left open.
  static void TypeIntoCell(ItemGrid* grid, int row, int column, const QString& text) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    ASSERT_EQ(grid->currentIndex(), index);
    QTest::keyClick(grid, text.at(0).toLatin1());
    ASSERT_NE(CellEditor(grid), nullptr) << "typing opens the cell editor";
    QTest::keyClicks(CellEditor(grid), text.mid(1));
  }

  // Types into a box without pressing Enter: the text stays in the box.
  static void TypeIntoBox(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
  }

  // The enabling rules run as the event loop goes idle, then the key is pressed.
  void PressCtrlS(QWidget* focus) {
    Main().UpdateActions();
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
  }

  static std::string Titles(TMDIChild& child) {
    std::string titles;
    for (int row = 0; row < child.ItemCDS().RecordCount(); ++row) {
      titles += (row ? "," : "") + child.ItemCDS().DisplayTextAt(row, kItTitle);
    }
    return titles;
  }

  std::unique_ptr<TItemInspectorForm> inspector_;
};

enum class Place { kGridCell, kChannelBox, kInspectorBox };

TEST_F(PendingInputTest, CtrlSWritesTextLeftInACellEditorABoxOrTheInspector) {
  struct Case {
    const char* name;
    Place place;
    const char* expected;
  };
  const Case cases[] = {
      {"grid cell", Place::kGridCell, "<author>someone@example.org</author>"},
      {"channel box", Place::kChannelBox, "<copyright>(c) typed</copyright>"},
      {"inspector box", Place::kInspectorBox, "<comments>http://example.org/talk</comments>"},
  };
  for (const Case& c : cases) {
    TItemInspectorForm& inspector = Inspector();
    TMDIChild& child = Open();
    QWidget* focus = nullptr;
    switch (c.place) {
      case Place::kGridCell:
        TypeIntoCell(child.grid(), 1, kItAuthor, "someone@example.org");
        focus = CellEditor(child.grid());
        break;
      case Place::kChannelBox:
        child.pages()->setCurrentIndex(3);
        TypeIntoBox(child.BoxOf("copyright"), "(c) typed");
        focus = child.BoxOf("copyright");
        break;
      case Place::kInspectorBox:
        TypeIntoBox(inspector.BoxOf("comments"), "http://example.org/talk");
        focus = inspector.BoxOf("comments");
        break;
    }
    ASSERT_NE(focus, nullptr) << c.name;
    PressCtrlS(focus);
    EXPECT_TRUE(prompts_.Errors().isEmpty()) << c.name;
    EXPECT_NE(ReadFile(File("feed.xml")).find(c.expected), std::string::npos) << c.name;
    EXPECT_FALSE(child.Modified()) << c.name;
    EXPECT_EQ(CellEditor(child.grid()), nullptr) << c.name << ": the cell editor closed";
    child.close();
    ProcessEvents();
  }
  EXPECT_TRUE(prompts_.log.filter("ask: ").isEmpty()) << "everything typed was saved";
}

enum class CloseRoad { kCloseCommand, kExit, kCloseBox };

TEST_F(PendingInputTest, TheCloseCheckAsksAboutTextLeftInACellEditor) {
  struct Case {
    const char* name;
    CloseRoad road;
  };
  const Case cases[] = {
      {"Channel > Close", CloseRoad::kCloseCommand},
      {"Exit", CloseRoad::kExit},
      {"the window's close box", CloseRoad::kCloseBox},
  };
  for (const Case& c : cases) {
    TMDIChild& child = Open();
    TypeIntoCell(child.grid(), 0, kItTitle, "Renamed");
    prompts_.yes_no_cancel = {Prompts::Answer::kCancel};
    Main().UpdateActions();
    switch (c.road) {
      case CloseRoad::kCloseCommand:
        Main().Command("FileClose")->trigger();
        break;
      case CloseRoad::kExit:
        Main().Command("FileExit")->trigger();
        break;
      case CloseRoad::kCloseBox:
        child.close();
        break;
    }
    ProcessEvents();
    ASSERT_EQ(prompts_.log.filter("ask: ").size(), 1) << c.name;
    EXPECT_EQ(prompts_.log.back(), "ask: Do you want to save the changes to feed.xml") << c.name;
    ASSERT_EQ(Main().Children().size(), 1) << c.name << ": Cancel keeps the window";
    EXPECT_EQ(child.ItemCDS().state(), DataSetState::kEdit) << c.name;
    EXPECT_EQ(child.ItemCDS().DisplayTextAt(0, kItTitle), "Renamed") << c.name;

    prompts_.yes_no_cancel = {Prompts::Answer::kYes};
    child.close();
    ProcessEvents();
    EXPECT_TRUE(Main().Children().isEmpty()) << c.name;
    EXPECT_NE(ReadFile(File("feed.xml")).find("<title>Renamed</title>"), std::string::npos)
        << c.name;
    prompts_.log.clear();
  }
}

TEST_F(PendingInputTest, ARefusedCellTextStopsTheCommandAndStaysInItsEditor) {
  TMDIChild& child = Open();
  TypeIntoCell(child.grid(), 0, kItLength, "12abc");
  QLineEdit* editor = CellEditor(child.grid());
  const QString refusal =
      "error: '12abc' is not a valid integer value for field 'Enclosure length (bytes)'";
  QTest::keyClick(editor, Qt::Key_Return);
  ProcessEvents();
  EXPECT_EQ(prompts_.Errors(), QStringList{refusal});
  ASSERT_EQ(CellEditor(child.grid()), editor) << "Enter keeps a refused text in its editor";
  EXPECT_EQ(editor->text(), "12abc");

  PressCtrlS(editor);
  EXPECT_EQ(prompts_.Errors(), (QStringList{refusal, refusal}));
  EXPECT_EQ(ReadFile(File("feed.xml")), kSmallFeed) << "the command did not run";
  ASSERT_EQ(CellEditor(child.grid()), editor) << "the editor stays open";
  EXPECT_EQ(editor->text(), "12abc");

  // Mended, the same key saves it.
  editor->selectAll();
  QTest::keyClicks(editor, "12");
  PressCtrlS(editor);
  EXPECT_NE(ReadFile(File("feed.xml")).find("length=\"12\""), std::string::npos);
}

TEST_F(PendingInputTest, ChangingTheActiveDocumentHandsTheCellTextToItsTable) {
  TMDIChild& first = Open("a.xml");
  TMDIChild& second = Open("b.xml");
  Main().workspace()->setActiveSubWindow(&first);
  TypeIntoCell(first.grid(), 2, kItTitle, "Edited");
  Main().workspace()->setActiveSubWindow(&second);
  EXPECT_EQ(CellEditor(first.grid()), nullptr);
  EXPECT_EQ(first.ItemCDS().state(), DataSetState::kEdit);
  EXPECT_EQ(first.ItemCDS().DisplayTextAt(2, kItTitle), "Edited");
}

TEST_F(PendingInputTest, TheInspectorsRefusedTextStaysWhenTheDocumentChanges) {
  TItemInspectorForm& inspector = Inspector();
  TMDIChild& first = Open("a.xml");
  TMDIChild& second = Open("b.xml");
  ASSERT_EQ(inspector.ItemDataSet(), &second.ItemCDS());
  TypeIntoBox(inspector.BoxOf("length"), "+-");
  Main().workspace()->setActiveSubWindow(&first);
  EXPECT_EQ(prompts_.Errors().size(), 1) << "'+-' is no number";
  EXPECT_EQ(Main().ActiveChild(), &second) << "the document with the refused text stays active";
  EXPECT_EQ(inspector.ItemDataSet(), &second.ItemCDS());
  EXPECT_EQ(inspector.BoxOf("length")->text(), "+-");

  TypeIntoBox(inspector.BoxOf("length"), "400");
  Main().workspace()->setActiveSubWindow(&first);
  EXPECT_EQ(Main().ActiveChild(), &first);
  EXPECT_EQ(inspector.ItemDataSet(), &first.ItemCDS());
  EXPECT_EQ(second.ItemCDS().AsString("length"), "400");
}

// Insert, then Cancel or Delete, on either navigator, with "middle" current.
TEST_F(PendingInputTest, AnInsertedRecordCancelledOrDeletedGoesAlone) {
  struct Case {
    const char* name;
    bool inspector;
    DataNavigator::Button undo;
  };
  const Case cases[] = {
      {"inspector, Cancel", true, DataNavigator::kCancel},
      {"inspector, Delete", true, DataNavigator::kDelete},
      {"document window, Cancel", false, DataNavigator::kCancel},
      {"document window, Delete", false, DataNavigator::kDelete},
  };
  for (const Case& c : cases) {
    Inspector();
    TMDIChild& child = Open();
    ItemGrid* grid = child.grid();
    const QModelIndex middle = grid->model()->index(1, kItTitle);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(middle).center());
    ASSERT_EQ(child.ItemCDS().RecNo(), 1);
    DataNavigator* navigator = c.inspector ? Inspector().navigator() : child.navigator();
    QTest::mouseClick(navigator->button(DataNavigator::kInsert), Qt::LeftButton);
    ASSERT_EQ(child.ItemCDS().state(), DataSetState::kInsert) << c.name;
    ASSERT_EQ(child.ItemCDS().RecordCount(), 4) << c.name;
    prompts_.confirmations = {true};
    QTest::mouseClick(navigator->button(c.undo), Qt::LeftButton);
    ProcessEvents();
    EXPECT_EQ(Titles(child), "new,middle,old") << c.name;
    EXPECT_EQ(child.ItemCDS().state(), DataSetState::kBrowse) << c.name;
    EXPECT_EQ(child.ItemCDS().RecNo(), 1) << c.name;
    EXPECT_EQ(grid->currentIndex().row(), 1) << c.name;
    EXPECT_EQ(child.SelectedItemRows(), QList<int>{1}) << c.name;
    EXPECT_EQ(Main().StatusText(1), "Item Count: 3") << c.name;
    EXPECT_FALSE(child.Modified()) << c.name;
    child.close();
    ProcessEvents();
  }
  EXPECT_TRUE(prompts_.Errors().isEmpty());
}

TEST_F(PendingInputTest, FindNextWithAPendingItemAndNoChannelTitleShowsTheRefusal) {
  TMDIChild& child = Open();
  TypeIntoCell(child.grid(), 0, kItAuthor, "me");
  QTest::keyClick(CellEditor(child.grid()), Qt::Key_Return);
  ProcessEvents();
  ASSERT_EQ(child.ItemCDS().state(), DataSetState::kEdit);
  QLineEdit* title = child.BoxOf("title");
  title->setFocus();
  title->selectAll();
  QTest::keyClick(title, Qt::Key_Backspace);

  Main().Command("ItemsFind")->trigger();
  TFindForm& find = *Main().FindForm();
  QTest::keyClicks(find.find_what(), "old");
  QTest::mouseClick(find.find_button(), Qt::LeftButton);
  EXPECT_EQ(prompts_.Errors(), QStringList{"error: Channel field \"Title\" is required!"});
  EXPECT_EQ(child.ItemCDS().state(), DataSetState::kEdit) << "the edit stays open";
  EXPECT_EQ(child.ItemCDS().AsString("author"), "me");
  EXPECT_EQ(child.ItemCDS().RecNo(), 0);

  // With a title again the same button goes on with the search.
  TypeIntoBox(title, "T");
  QTest::mouseClick(find.find_button(), Qt::LeftButton);
  EXPECT_EQ(prompts_.Errors().size(), 1);
  EXPECT_EQ(child.ItemCDS().RecNo(), 2);
  EXPECT_EQ(child.ItemCDS().DisplayTextAt(0, kItAuthor), "me");
  find.hide();
}

// Run under AddressSanitizer, this shows that no view reaches a freed table and nothing reaches
// a destroyed main window.
TEST_F(PendingInputTest, DocumentsGoBeforeTheMainWindowAndTheTablesAfterTheirViews) {
  TItemInspectorForm& inspector = Inspector();
  TMDIChild& kept = Open("a.xml");
  TypeIntoCell(kept.grid(), 0, kItTitle, "x");
  QPointer<TMDIChild> closed = &Open("b.xml");
  closed->close();
  ASSERT_FALSE(closed.isNull()) << "its deletion is still queued";
  ASSERT_EQ(inspector.ItemDataSet(), &kept.ItemCDS());
  main_.reset();
  EXPECT_TRUE(closed.isNull());
  EXPECT_EQ(inspector.ItemDataSet(), nullptr);
  EXPECT_TRUE(inspector.BoxOf("title")->text().isEmpty());
  EXPECT_FALSE(inspector.BoxOf("title")->isEnabled());
  inspector_.reset();
}

}  // namespace
}  // namespace quillcast
