// TPodcastForm: the podcast tags of the active document, the show's on one page and the current
// episode's on another, in a tool window that follows the document and its current item.
#pragma once

#include <QTabWidget>
#include <array>
#include <string>
#include <vector>

#include "common/qt/Prompts.h"
#include "editors/ToolWindow.h"
#include "feed/Extensions.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillcast {

class DataNavigator;
class EditDialogs;
class ExtensionLink;
class FieldLink;

class TPodcastForm : public ToolWindow {
  Q_OBJECT

 public:
  static constexpr int kCategoryRows = 3;

  TPodcastForm(std::string settings_path, Prompts& prompts, EditDialogs& dialogs,
               QWidget* parent = nullptr);
  // The links let go of the document before the boxes, and this window, go.
  ~TPodcastForm() override;

  // The document whose tags the pages show and edit, or none.
  void SetDocument(FeedDocument* document);
  FeedDocument* Document() const { return document_; }

  void LoadSettings();
  void SaveSettings();
  // Writes what was typed into a box into its record; false when a value was refused.
  bool CommitTypedText();
  // Puts the stored values back into the boxes, dropping what was typed.
  void RevertTypedText();

  // The box of a tag, by the object name it carries ("ExplicitCB", "DurationEdit" ...).
  QLineEdit* BoxNamed(const QString& name) const;
  QComboBox* ComboNamed(const QString& name) const;
  QAbstractButton* ButtonNamed(const QString& name) const;
  QTabWidget* pages() const { return pages_; }
  DataNavigator* navigator() const { return navigator_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Guard(const std::function<void()>& action);
  QWidget* BuildShowPage();
  QWidget* BuildEpisodePage();
  // Binds a box to a tag of the show (channel) or of the episode (current item).
  template <typename Box>
  ExtensionLink* Bind(Box* box, bool episode, ExtPath path, const char* attribute = "");
  QLineEdit* NewBox(const char* name);
  QComboBox* NewCombo(const char* name, const QStringList& entries);
  QToolButton* NewEllipsis(const char* name, void (TPodcastForm::*handler)());
  QPushButton* NewButton(const char* name, const char* caption, void (TPodcastForm::*handler)());
  void FollowPage();
  void FillSubcategories(int row);
  void UpdateGenerateButtons();

  void ImageButtonClick();
  void EpisodeImageButtonClick();
  void PodcastGuidButtonClick();
  void ShowNotesButtonClick();
  void GuidButtonClick();

  std::string settings_path_;
  Prompts& prompts_;
  EditDialogs& dialogs_;
  FeedDocument* document_ = nullptr;
  QTabWidget* pages_ = nullptr;
  DataNavigator* navigator_ = nullptr;
  std::vector<ExtensionLink*> show_links_;
  std::vector<ExtensionLink*> episode_links_;
  FieldLink* guid_link_ = nullptr;
  std::array<QComboBox*, kCategoryRows> categories_{};
  std::array<QComboBox*, kCategoryRows> subcategories_{};
};

}  // namespace quillcast
