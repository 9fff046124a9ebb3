// What a person types into the bound boxes, and what merely looking at a box must not change.
#include <QComboBox>
#include <QListView>
#include <QMessageBox>
#include <QTimer>

#include "common/qt/Prompts.h"
#include "editors/INSPECTOR.h"
#include "feed/ui/ItemGrid.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::WriteFile;

// One item whose source name (width 15) is longer than its field and whose enclosure type is
// written in capitals.
constexpr char kLongValues[] =
    "<rss version=\"2.0\"><channel><title>T</title><link>http://e/</link>"
    "<description>D</description><language>en-us</language>"
    "<item><title>one</title><source url=\"http://s/\">A source name longer</source>"
    "<enclosure url=\"http://e/a.mp3\" length=\"1\" type=\"AUDIO/MPEG\"/></item>"
    "<item><title>two</title><enclosure url=\"http://e/b.mp3\" length=\"2\" type=\"audio/mpeg\"/>"
    "</item></channel></rss>";

class TypingTest : public testing::MainWindowFixture {
 protected:
  TItemInspectorForm& Inspector(Prompts* prompts = nullptr) {
    if (!inspector_) {
      inspector_ = std::make_unique<TItemInspectorForm>(
          paths_.SettingsFile(), prompts != nullptr ? *prompts : prompts_, dialogs_);
      Main().SetToolWindows(inspector_.get(), nullptr);
    }
    return *inspector_;
  }

  TMDIChild& Open(const char* text = kLongValues) {
    WriteFile(File("feed.xml"), text);
    Inspector();
    return *Main().OpenDocument(Q(File("feed.xml")));
  }

  // The inspector as the active window, on its "Extra" page.
  void ActivateInspectorExtra() {
    Inspector().pages()->setCurrentIndex(1);
    Inspector().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Inspector()));
  }

  static void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2));
  }

  // A key whose text is one character, a pair of UTF-16 units outside the basic plane too.
  static void TypeCharacter(QWidget* box, const QString& character) {
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, character, Qt::NoModifier);
  }

  void TearDown() override {
    if (!main_) return;
    main_->SetToolWindows(nullptr, nullptr);
    main_->hide();  // nothing repaints while the documents go
  }

  std::unique_ptr<TItemInspectorForm> inspector_;
};

TEST_F(TypingTest, ALongerValueReadFromTheFileIsShownAndKeptWhole) {
  TMDIChild& child = Open();
  ActivateInspectorExtra();
  QLineEdit* source = Inspector().BoxOf("source");
  EXPECT_EQ(source->text(), "A source name longer") << "shown whole, not cut to 15";

  Click(source);
  QTest::keyClick(source, Qt::Key_End);
  TypeCharacter(source, "!");
  EXPECT_EQ(source->text(), "A source name longer") << "typing may not lengthen it";
  QTest::keyClick(source, Qt::Key_Backspace);
  QTest::keyClick(source, Qt::Key_Return);
  EXPECT_EQ(child.ItemCDS().AsString("source"), "A source name longe")
      << "an edit keeps the rest whole";
  TypeCharacter(source, "r");
  EXPECT_EQ(source->text(), "A source name longe");
}

TEST_F(TypingTest, TheGridsCellEditorKeepsALongerValueWhole) {
  TMDIChild& child = Open();
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  ItemGrid* grid = child.grid();
  int row = 0;
  while (child.ItemCDS().DisplayTextAt(row, kItTitle) != "one") ++row;
  const QRect cell = grid->visualRect(grid->model()->index(row, kItSource));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::keyClick(grid, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "A source name longer");
  QTest::keyClick(editor, Qt::Key_End);
  TypeCharacter(editor, "!");
  EXPECT_EQ(editor->text(), "A source name longer") << "typing may not lengthen it";
  QTest::keyClick(editor, Qt::Key_Backspace);
  EXPECT_EQ(editor->text(), "A source name longe");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the grid commits the editor once the key is handled
  EXPECT_EQ(child.ItemCDS().AsString("source"), "A source name longe");
}

TEST_F(TypingTest, TheWidthCountsCharactersNotUtf16Units) {
  TMDIChild& child = Open();
  ActivateInspectorExtra();
  QLineEdit* source = Inspector().BoxOf("source");
  Click(source);
  source->selectAll();
  QTest::keyClick(source, Qt::Key_Delete);
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  for (int i = 0; i < 10; ++i) TypeCharacter(source, smile);
  for (int i = 0; i < 6; ++i) TypeCharacter(source, "a");
  const QString expected = smile.repeated(10) + "aaaaa";
  EXPECT_EQ(source->text(), expected) << "15 characters fit, the 16th does not";
  QTest::keyClick(source, Qt::Key_Return);
  EXPECT_EQ(Q(child.ItemCDS().AsString("source")), expected);
}

TEST_F(TypingTest, FocusingTheTypeBoxOrOpeningItsListStartsNoEdit) {
  TMDIChild& child = Open();
  ActivateInspectorExtra();
  QComboBox* type = Inspector().type_box();
  QLineEdit* length = Inspector().BoxOf("length");
  for (int row : {0, 1}) {  // "AUDIO/MPEG", then "audio/mpeg" from the list
    child.grid()->setCurrentIndex(child.grid()->model()->index(row, 0));
    const QString stored = Q(child.ItemCDS().AsString("type"));
    Click(type->lineEdit());
    ASSERT_TRUE(type->lineEdit()->hasFocus());
    Click(length);
    type->showPopup();
    QTest::keyClick(type->view(), Qt::Key_Escape);
    Click(type->lineEdit());
    Click(length);
    EXPECT_EQ(child.ItemCDS().state(), DataSetState::kBrowse) << "row " << row;
    EXPECT_EQ(Q(child.ItemCDS().AsString("type")), stored);
    EXPECT_EQ(type->currentText(), stored);
    EXPECT_FALSE(child.Modified());
  }
  prompts_.yes_no_cancel = {Prompts::Answer::kCancel};
  EXPECT_TRUE(child.CloseQuery());
  EXPECT_TRUE(prompts_.log.filter("ask: ").isEmpty()) << "an untouched document asks nothing";

  // Choosing an entry does start an edit.
  Click(type->lineEdit());
  QTest::keyClick(type, Qt::Key_Down);
  EXPECT_EQ(child.ItemCDS().state(), DataSetState::kEdit);
  EXPECT_EQ(Q(child.ItemCDS().AsString("type")), type->currentText());
}

TEST_F(TypingTest, TheLanguageBoxStartsNoEditWhenOnlyVisited) {
  TMDIChild& child = Open();
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
  child.pages()->setCurrentIndex(3);  // "Details"
  auto* language = child.findChild<QComboBox*>("LanguageDBCB");
  ASSERT_NE(language, nullptr);
  ASSERT_EQ(language->currentText(), "en-us");
  Click(language->lineEdit());
  Click(child.BoxOf("copyright"));
  EXPECT_EQ(child.RSSCDS().state(), DataSetState::kBrowse);
  EXPECT_FALSE(child.Modified());
}

TEST_F(TypingTest, ARefusedNewItemIsReportedOnce) {
  // Real message boxes: one takes the focus from the box the user typed into.
  QtPrompts boxes(&Main());
  Inspector(&boxes);
  Main().Command("FileNew")->trigger();
  Inspector().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Inspector()));
  QStringList shown;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->accept();
    }
  });
  answer.start(20);
  QLineEdit* title = Inspector().BoxOf("title");
  Click(title);
  QTest::keyClick(title, Qt::Key_A);
  QTest::qWait(100);
  EXPECT_EQ(shown, QStringList{"Before adding items you must define channel!"});
  EXPECT_TRUE(title->text().isEmpty());
}

}  // namespace
}  // namespace quillcast
