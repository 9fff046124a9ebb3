// ItemDBG: the item grid. Several rows can be selected, cells are edited in place with Tab
// between them, the current description and pubDate cells carry a "..." button, Insert adds a
// row and Ctrl+Delete deletes the selected rows after asking.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "feed/ui/KernedLetters.h"

namespace quillcast {

class ItemGridModel;

// What the device a paint draws on is like. A widget works out its resolution from its screen
// each time it is asked; a paint asks once, not once for each cell.
class DeviceFacts {
 public:
  struct Facts {
    qreal ratio = 1;
    QSize dpi;
  };
  const Facts& Of(const QPaintDevice* device) const;
  // A new paint begins: the device may have moved to another screen since the last.
  void Forget() const { device_ = nullptr; }

 private:
  mutable const QPaintDevice* device_ = nullptr;
  mutable Facts facts_;
};

// Whether a style draws an item view's panel for a cell as nothing at all, tried once for each
// kind of cell. Working out its colours costs some styles more than the rest of the cell.
class PanelTrials {
 public:
  bool IsBlank(const QStyle* style, QStyle::PrimitiveElement element,
               const QStyleOptionViewItem& cell) const;

 private:
  struct Kind {
    QStyle::PrimitiveElement element;
    const QWidget* widget;
    QStyle::State state;
    QStyleOptionViewItem::ViewItemFeatures features;
    QStyleOptionViewItem::ViewItemPosition position;
    QSize size;
    qint64 palette;
    Qt::LayoutDirection direction;
    friend bool operator==(const Kind&, const Kind&) = default;
    // Asked twice for every cell painted: a few multiplications rather than a hash of each
    // field in turn.
    friend size_t qHash(const Kind& kind, size_t seed) {
      const quint64 h =
          (quint64(uint(kind.element)) << 32 | uint(kind.state.toInt())) * 0x9E3779B97F4A7C15ULL ^
          (quint64(uint(kind.features.toInt())) << 32 | uint(kind.position)) *
              0xC2B2AE3D27D4EB4FULL ^
          (quint64(uint(kind.size.width())) << 32 | uint(kind.size.height())) *
              0x165667B19E3779F9ULL ^
          (quint64(kind.palette) ^ quint64(quintptr(kind.widget)) ^ quint64(kind.direction)) *
              0xD6E8FEB86659FD93ULL;
      return size_t(h ^ (h >> 31)) ^ seed;
    }
  };
  mutable QHash<Kind, bool> tried_;
  mutable QPointer<const QStyle> style_;  // the style that drew last
};

class ItemGrid : public QTableView {
  Q_OBJECT

 public:
  explicit ItemGrid(QWidget* parent = nullptr);

  // Columns whose current cell shows the "..." button.
  void SetEllipsisColumns(QList<int> columns) { ellipsis_columns_ = std::move(columns); }
  bool HasEllipsis(const QModelIndex& index) const;
  // Rows selected by the user, in ascending order.
  QList<int> SelectedRows() const;
  void setModel(QAbstractItemModel* model) override;

  // The open cell editor, or null.
  QWidget* OpenEditor() const { return editor_; }
  // Hands the open cell editor's text to the table exactly as Enter does, then closes the
  // editor. A refused text is shown and stays in the open editor; the result is false.
  bool CommitEditor();
  // Closes the open cell editor; its text goes nowhere.
  void RevertEditor();
  // Whether any row is selected, without listing them.
  bool HasSelectedRows() const;
  // Typing into a cell that cannot be edited does nothing: the view would jump to a row whose
  // text starts with the letters, posting the row being edited on the way.
  void keyboardSearch(const QString&) override {}

 signals:
  void ellipsisClicked(const QModelIndex& index);
  void insertRequested();
  void deleteRequested();
  // Esc pressed with no cell editor open.
  void cancelRequested();
  // The text of the cell editor on `row` was changed by typing.
  void cellTyped(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(
      const QModelIndex& index, const QEvent* event = nullptr) const override;
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                   const QList<int>& roles = QList<int>()) override;

 private:
  friend class EllipsisDelegate;
  void EditorOpened(QWidget* editor) { editor_ = editor; }

  QList<int> ellipsis_columns_;
  QPointer<QWidget> editor_;
  // The last commit of an editor's text was refused by the table.
  bool refused_ = false;
  bool OnEllipsisButton(const QPoint& position) const;
  // The lines between the cells of `region`, each filled as a one-pixel rectangle.
  void PaintGridLines(const QRegion& region);
  bool ellipsis_pressed_ = false;
  // Counts the model's row insertions, removals and moves.
  int row_changes_ = 0;
  // The selection as it stood before a record moved, as rows and columns: its indexes would
  // move with the rows.
  struct Block {
    int top, bottom, left, right;
  };
  std::vector<Block> selection_before_move_;
  void SaveSelection();
  void FollowMovedRow(int from, int to);
  void RepaintRowHeader(int row);
};

// Paints the "..." button in the grid's current cell and keeps the cell editor clear of it.
class EllipsisDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit EllipsisDelegate(ItemGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  static QRect ButtonRect(const QRect& cell);
  // A paint of the grid begins.
  void PaintBegins() const { device_.Forget(); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  // A cell of the item table shows its text alone; other models' cells as any view shows them.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  void PaintCell(QPainter* painter, const QStyleOptionViewItem& cell, const QRect& text_area) const;
  // A cell's text on one line, cut to a width; laid out for drawing in place when first needed.
  // The pixels its glyphs may cover, from the text's top left corner (none where that cannot
  // be told beforehand), known from its first picture or from its glyphs' boxes; the pictures
  // of those pixels, made when first painted.
  struct LaidOutText {
    static constexpr size_t kColours = 2;  // pictures kept, by colour
    QString line;
    int width = 0;        // cut for
    bool simple = false;  // printable Latin letters: one line of the font's height
    mutable std::optional<QStaticText> text;
    mutable QRect ink;
    mutable bool ink_known = false;
    mutable bool pictured = false;  // whether it is drawn from a picture where it may
    mutable std::vector<std::pair<QRgb, QImage>> pictures;
  };
  static constexpr qsizetype kMaxPictureBytes = 256 * 1024;
  const LaidOutText& LaidOut(const QString& text, const QFont& font, int width) const;
  // The key of a text on one line, cut with "..." where it does not fit the width: the width, a
  // mark, then the line.
  QString CutLineKey(const QString& text, const QFont& font, int width) const;
  // The first `length` characters of a text on one line, and that line cut for the width.
  std::pair<QString, QString> CutLine(const QString& text, const QFont& font, int width,
                                      qsizetype length) const;
  // Draws a line with its baseline starting at `origin`, in the painter's pen and font.
  void DrawLine(QPainter& painter, const QPointF& origin, const QString& line) const;
  const QStaticText& Prepared(const LaidOutText& laid_out) const;
  const QRect& Ink(const LaidOutText& laid_out) const;
  // The first picture of a simple line is drawn with this much room on every side.
  int FirstPictureMargin() const { return qCeil(line_height_ / 2) + 2; }
  QSize FirstPictureSize(const LaidOutText& laid_out) const;
  // The picture of a text in a colour; a null picture where the text turns out to reach too
  // far for one (`pictured` is then false).
  const QImage& Picture(const LaidOutText& laid_out, const QFont& font, const QColor& pen,
                        QSize dpi) const;
  bool PicturesMatchText(const QPainter* painter, const QFont& font, const QColor& pen,
                         const QColor& background, const DeviceFacts::Facts& device) const;

  ItemGrid* grid_;
  // Cell texts as laid out for a width: the visible cells, and those just scrolled past, up to
  // about 16 MiB of pictures.
  mutable QCache<QString, LaidOutText> laid_out_{4000};
  // The line each text is shown as (as the key of its laid out text), by width and text, or by
  // width and the start of the text where the start decides the cut (a null key where it does
  // not), counted in 512 bytes of text.
  mutable QCache<QString, QString> cut_lines_{8000};
  // Whether pictures give the pixels of the glyphs, by colours and resolution.
  struct PictureTrial {
    QRgb pen, background;
    QSize dpi;
    bool match;
  };
  mutable std::vector<PictureTrial> picture_trials_;
  // Whether the style's panel for a cell leaves it as it is, which most styles do for a cell
  // that is not selected; then it need not be drawn.
  PanelTrials panels_;
  DeviceFacts device_;
  mutable QFont laid_out_font_;    // the font of the cached texts
  mutable qreal line_height_ = 0;  // of one line in that font
  mutable qreal ascent_ = 0;
  // The advances of the Latin-1 letters in that font, and the narrowest of them.
  mutable std::array<qreal, 0x100 - 0x20> advances_{};
  mutable qreal narrowest_ = 1;
  // Lines of printable ASCII letters in that font.
  mutable std::shared_ptr<KernedLetters> letters_;
};

}  // namespace quillcast
