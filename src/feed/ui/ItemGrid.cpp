#include "feed/ui/ItemGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionHeaderV2>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "feed/ui/FieldLink.h"
#include "feed/ui/ItemGridModel.h"

namespace quillcast {

namespace {

// Whether a painter puts pictures onto whole pixels of a device at its own scale (`ratio`),
// plainly (no opacity or other composition), as drawing in place would.
bool DrawsOnWholePixels(const QPainter* painter, qreal ratio) {
  const QTransform& transform = painter->deviceTransform();
  return painter->device() != nullptr && ratio == 1.0 && painter->opacity() == 1.0 &&
         painter->compositionMode() == QPainter::CompositionMode_SourceOver &&
         transform.type() <= QTransform::TxTranslate &&
         transform.dx() == std::floor(transform.dx()) &&
         transform.dy() == std::floor(transform.dy());
}

// The smallest rectangle holding every pixel of a picture that is not see-through; null for
// a picture with none.
QRect InkOf(const QImage& picture) {
  const int width = picture.width();
  const size_t line_bytes = sizeof(QRgb) * static_cast<size_t>(width);
  // Most lines of a picture are clear: each is compared with a clear line in one call, which
  // the C library does many bytes at a time.
  static thread_local std::vector<QRgb> clear;
  if (clear.size() < static_cast<size_t>(width)) clear.resize(static_cast<size_t>(width));
  int top = -1, bottom = -1, left = width, right = -1;
  for (int y = 0; y < picture.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    if (std::memcmp(line, clear.data(), line_bytes) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    // Only the pixels beyond the ink found so far are looked at one by one.
    const auto clear_between = [&](int from, int to) {
      return from >= to || std::memcmp(line + from, clear.data(),
                                       sizeof(QRgb) * static_cast<size_t>(to - from)) == 0;
    };
    if (!clear_between(0, left)) {
      left = 0;
      while (line[left] == 0) ++left;
    }
    if (!clear_between(right + 1, width)) {
      right = width - 1;
      while (line[right] == 0) --right;
    }
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A picture to draw on, made for a device of the given resolution: see-through, or black in a
// format without alpha.
QImage BlankPicture(QSize size, QSize dpi,
                    QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage picture(size, format);
  picture.setDotsPerMeterX(qRound(dpi.width() / 0.0254));
  picture.setDotsPerMeterY(qRound(dpi.height() / 0.0254));
  picture.fill(Qt::transparent);
  return picture;
}

// The row indicator column is as wide as it is set; its size hint never needs to measure the
// texts of its sections (it would, after every change of the row indicator, for 200 rows).
class RowIndicatorHeader : public QHeaderView {
 public:
  explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionsClickable(true);
    setHighlightSections(true);
  }
  QSize sizeHint() const override { return QSize(minimumWidth(), defaultSectionSize()); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    device_.Forget();
    QHeaderView::paintEvent(event);
  }
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

 private:
  // What the style is given to draw a section, and the painter it draws with.
  struct SectionKind {
    QStyle::State state;
    QStyleOptionHeader::SectionPosition position;
    QStyleOptionHeader::SelectedPosition selected;
    QStyleOptionHeader::SortIndicator sort;
    Qt::Orientation orientation;
    Qt::Alignment alignment;
    Qt::TextElideMode elide;
    bool drag_target;
    QString text;
    QSize size;
    qint64 palette;
    Qt::LayoutDirection direction;
    QFont font;
    QRgb pen;
    QPainter::RenderHints hints;
    QSize dpi;
    friend bool operator==(const SectionKind&, const SectionKind&) = default;
    friend size_t qHash(const SectionKind& kind, size_t seed) {
      return qHashMulti(seed, kind.state.toInt(), int(kind.position), int(kind.selected),
                        int(kind.sort), int(kind.orientation), kind.alignment.toInt(),
                        int(kind.elide), kind.drag_target, kind.text, kind.size.width(),
                        kind.size.height(), kind.palette, int(kind.direction), kind.font, kind.pen,
                        kind.hints.toInt(), kind.dpi.width(), kind.dpi.height());
    }
  };
  // The sections as the style drew them, by kind; a null picture where the style leaves some
  // pixels see-through, and such a section is drawn in place. Kept for the style that drew last.
  mutable QHash<SectionKind, QImage> pictures_;
  mutable QPointer<const QStyle> pictures_style_;
  DeviceFacts device_;
};

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect,
                                      int logical_index) const {
  // After a post the grid shows other rows, and every section is painted again. The style
  // works each one out afresh (gradients, outlines, the label), which costs more than a row of
  // cells; a section of a kind already drawn is copied from its picture instead.
  if (!rect.isValid()) return;
  QStyleOptionHeaderV2 option;
  initStyleOption(&option);
  const QBrush button = option.palette.brush(QPalette::Button);
  const QBrush window = option.palette.brush(QPalette::Window);
  initStyleOptionForIndex(&option, logical_index);
  option.rect = rect;
  const DeviceFacts::Facts& device = device_.Of(painter->device());
  // Pictures are for sections that take the view's own brushes, solid ones.
  if (!DrawsOnWholePixels(painter, device.ratio) || !option.icon.isNull() ||
      button.style() != Qt::SolidPattern || window.style() != Qt::SolidPattern ||
      option.palette.brush(QPalette::Button) != button ||
      option.palette.brush(QPalette::Window) != window) {
    QHeaderView::paintSection(painter, rect, logical_index);
    return;
  }
  if (pictures_style_ != style()) {
    pictures_.clear();
    pictures_style_ = style();
  }
  const SectionKind kind{option.state,
                         option.position,
                         option.selectedPosition,
                         option.sortIndicator,
                         option.orientation,
                         option.textAlignment,
                         option.textElideMode,
                         option.isSectionDragTarget,
                         option.text,
                         rect.size(),
                         option.palette.cacheKey(),
                         option.direction,
                         painter->font(),
                         painter->pen().color().rgba(),
                         painter->renderHints(),
                         device.dpi};
  auto found = pictures_.constFind(kind);
  if (found == pictures_.cend()) {
    QImage picture = BlankPicture(rect.size(), kind.dpi);
    {
      QPainter drawn(&picture);
      drawn.setFont(painter->font());
      drawn.setPen(painter->pen());
      drawn.setBrush(painter->brush());
      drawn.setRenderHints(painter->renderHints());
      drawn.setLayoutDirection(painter->layoutDirection());
      QStyleOptionHeaderV2 at_origin = option;
      at_origin.rect.moveTo(0, 0);
      style()->drawControl(QStyle::CE_Header, &at_origin, &drawn, this);
    }
    // An opaque picture gives the pixels of the section drawn in place, whatever lies under it.
    bool opaque = true;
    for (int y = 0; y < picture.height() && opaque; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
      opaque = std::all_of(line, line + picture.width(),
                           [](QRgb pixel) { return qAlpha(pixel) == 255; });
    }
    // Kinds come and go as rows are selected, palettes change and windows are activated.
    if (pictures_.size() >= 256) pictures_.clear();
    found = pictures_.insert(kind, opaque ? picture : QImage());
  }
  if (found->isNull()) {
    QHeaderView::paintSection(painter, rect, logical_index);
  } else {
    painter->drawImage(rect.topLeft(), *found);
  }
}

// A scroll bar drawn from pictures. After a post the grid shows other rows and its scroll bar
// is painted again. Styles fill the groove and the slider with gradients, which the painter
// splits among helper threads and waits for: that wait costs more than all the cells.
// The bar is drawn with its slider at the start, at the end, one step from either and in the
// middle.
// - A bar whose slider sits where it sits in one of those is that picture.
// - Otherwise, with the slider clear of both ends, the bar is put together from the three:
//   what lies before the slider from the bar with its slider at the end, what lies after it
//   from the bar with its slider at the start, and the slider, a few pixels around it included,
//   from the bar with its slider in the middle.
// The first time either is done for a kind of bar, it is compared with the bar drawn afresh; a
// kind for which it does not give the same pixels is drawn in place from then on, as is a
// slider near either end.
class PicturedScrollBar : public QScrollBar {
 public:
  PicturedScrollBar(Qt::Orientation orientation, QWidget* parent)
      : QScrollBar(orientation, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override {
    // The bar answers the left button, and the middle one in some styles; a right click opens
    // its menu, which takes the release.
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) pressed_ = true;
    QScrollBar::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    QScrollBar::mouseReleaseEvent(event);
    pressed_ = event->buttons() != Qt::NoButton;
  }

 private:
  // What the style is given to draw the bar, but the slider's place.
  struct Kind {
    QStyle::State state;
    Qt::LayoutDirection direction;
    QSize size;
    qint64 palette;
    int minimum, maximum, page_step, single_step;
    bool upside_down;
    QSize dpi;
    QImage::Format format;  // of the pixels painted on
    friend bool operator==(const Kind&, const Kind&) = default;
    friend size_t qHash(const Kind& kind, size_t seed) {
      return qHashMulti(seed, kind.state.toInt(), int(kind.direction), kind.size.width(),
                        kind.size.height(), kind.palette, kind.minimum, kind.maximum,
                        kind.page_step, kind.single_step, kind.upside_down, kind.dpi.width(),
                        kind.dpi.height(), int(kind.format));
    }
  };
  enum class Trial { kUntried, kAlike, kUnlike };
  struct Bar {
    int position = 0;
    QRect slider;
    QImage picture;
    bool opaque = false;  // the style covers every pixel: the picture gives them over anything
  };
  // Made the second time a kind is painted: the bar with its slider at the start, one step
  // after it, in the middle, one step before the end and at the end.
  enum Place { kStart, kAfterStart, kMiddle, kBeforeEnd, kEnd, kPlaces };
  struct Pictures {
    Bar at[kPlaces];
    Trial put_together = Trial::kUntried;  // whether a bar put together gives its pixels
    Trial again = Trial::kUntried;  // whether a slider at the same place gives the same pixels
  };
  // Pixels around the slider taken along with it: a style may draw a little beyond its place.
  static constexpr int kSliderMargin = 2;
  // Kinds come and go as rows are added, and the window is sized and activated.
  static constexpr qsizetype kKinds = 4;
  QRect SliderRect(const QStyleOptionSlider& bar) const {
    return style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
  }
  // The bar drawn as the style draws it, with its slider at `position`, in pixels of `format`.
  Bar Drawn(QStyleOptionSlider bar, int position, QImage::Format format, QSize dpi) const;
  // The format of the pixels a painter paints on, where pictures of it can be made.
  static std::optional<QImage::Format> FormatOf(QPainter& painter);
  // Puts the bar with its slider at `slider` together from the pictures; false where they
  // cannot give it, and nothing is drawn.
  bool PutTogether(QPainter& painter, const Pictures& pictures, const QRect& slider) const;
  // Settles, the first time, whether pictures of a kind give the pixels of the bar: `picture`
  // against the bar drawn afresh.
  static void Tried(Trial& alike, const QImage& picture, const Bar& drawn);

  bool pressed_ = false;  // a mouse button went down on the bar and may still be held
  QHash<Kind, Pictures> pictures_;
  QPointer<const QStyle> pictures_style_;
};

PicturedScrollBar::Bar PicturedScrollBar::Drawn(QStyleOptionSlider bar, int position,
                                                QImage::Format format, QSize dpi) const {
  bar.sliderPosition = bar.sliderValue = position;
  Bar drawn{position, SliderRect(bar), {}, false};
  // Drawn over black and over white: where the two differ, the style left a pixel to show
  // what lies under the bar, which a picture cannot.
  QImage over_white;
  for (QImage* picture : {&drawn.picture, &over_white}) {
    *picture = BlankPicture(bar.rect.size(), dpi, format);
    picture->fill(picture == &over_white ? Qt::white : Qt::black);
    QPainter painter(picture);
    painter.setFont(font());
    style()->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, this);
  }
  drawn.opaque = drawn.picture == over_white;
  return drawn;
}

std::optional<QImage::Format> PicturedScrollBar::FormatOf(QPainter& painter) {
  // A widget's painter paints on the window's pixels, or on a pixmap when the widget is
  // grabbed.
  const QPaintEngine* engine = painter.paintEngine();
  const QPaintDevice* target = engine != nullptr ? engine->paintDevice() : nullptr;
  std::optional<QImage::Format> format;
  if (target != nullptr && target->devType() == QInternal::Image) {
    format = static_cast<const QImage*>(target)->format();
  } else if (target != nullptr && target->devType() == QInternal::Pixmap && target->depth() == 32) {
    format = static_cast<const QPixmap*>(target)->hasAlphaChannel()
                 ? QImage::Format_ARGB32_Premultiplied
                 : QImage::Format_RGB32;
  }
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return {};
  return format;
}

void PicturedScrollBar::Tried(Trial& alike, const QImage& picture, const Bar& drawn) {
  if (alike == Trial::kUntried) alike = picture == drawn.picture ? Trial::kAlike : Trial::kUnlike;
}

bool PicturedScrollBar::PutTogether(QPainter& painter, const Pictures& pictures,
                                    const QRect& slider) const {
  const bool vertical = orientation() == Qt::Vertical;
  const auto begin = [vertical](const QRect& r) { return vertical ? r.top() : r.left(); };
  const auto end = [vertical](const QRect& r) { return vertical ? r.bottom() + 1 : r.right() + 1; };
  // Along the bar: the slider of one end picture comes first, the other's last.
  const Bar& at_start = pictures.at[kStart];
  const Bar& at_end = pictures.at[kEnd];
  const bool start_first = begin(at_start.slider) <= begin(at_end.slider);
  const Bar& first = start_first ? at_start : at_end;
  const Bar& last = start_first ? at_end : at_start;
  const QRect& middle = pictures.at[kMiddle].slider;
  const int margin = kSliderMargin;
  // The slider and its margin, here and in the middle picture, lie clear of both ends' sliders
  // and their margins.
  for (const QRect& placed : {slider, middle}) {
    if (end(placed) - begin(placed) != end(middle) - begin(middle) ||
        begin(placed) - margin < end(first.slider) + margin ||
        end(placed) + margin > begin(last.slider) - margin) {
      return false;
    }
  }
  const int length = vertical ? height() : width();
  const auto part = [&](int from, int to) {
    return vertical ? QRect(0, from, width(), to - from) : QRect(from, 0, to - from, height());
  };
  const int band_from = begin(slider) - margin, band_to = end(slider) + margin;
  const int shift = begin(middle) - begin(slider);
  painter.drawImage(part(0, band_from), last.picture, part(0, band_from));
  painter.drawImage(part(band_from, band_to), pictures.at[kMiddle].picture,
                    part(band_from + shift, band_to + shift));
  painter.drawImage(part(band_to, length), first.picture, part(band_to, length));
  return true;
}

void PicturedScrollBar::paintEvent(QPaintEvent* event) {
  QStyleOptionSlider bar;
  initStyleOption(&bar);
  bar.subControls = QStyle::SC_All;
  bar.activeSubControls = QStyle::SC_None;
  // A bar under the pointer or held shows which of its parts is hovered or pressed: it is
  // drawn in place.
  const auto in_place = [&] { QScrollBar::paintEvent(event); };
  // A release taken by another window leaves no button held.
  if (QGuiApplication::mouseButtons() == Qt::NoButton) pressed_ = false;
  if (underMouse() || pressed_ || isSliderDown() || bar.rect.isEmpty() ||
      style()->styleHint(QStyle::SH_ScrollBar_Transient, &bar, this)) {
    return in_place();
  }
  QPainter painter(this);
  const std::optional<QImage::Format> format = FormatOf(painter);
  if (!format || !DrawsOnWholePixels(&painter, devicePixelRatioF())) {
    painter.end();
    return in_place();
  }
  if (pictures_style_ != style()) {
    pictures_.clear();
    pictures_style_ = style();
  }
  const QSize dpi(logicalDpiX(), logicalDpiY());
  const Kind kind{bar.state,      bar.direction, bar.rect.size(), bar.palette.cacheKey(),
                  bar.minimum,    bar.maximum,   bar.pageStep,    bar.singleStep,
                  bar.upsideDown, dpi,           *format};
  auto found = pictures_.find(kind);
  if (found == pictures_.end()) {
    // A kind painted once is drawn in place: a bar whose rows grow one by one is a new kind
    // each time.
    if (pictures_.size() >= kKinds) pictures_.clear();
    pictures_.insert(kind, Pictures{});
    painter.end();
    return in_place();
  }
  Pictures& pictures = *found;
  if (pictures.at[kStart].picture.isNull()) {
    const int low = bar.minimum, high = bar.maximum;
    const int positions[kPlaces] = {low, std::min(low + 1, high), low + (high - low) / 2,
                                    std::max(high - 1, low), high};
    for (int place = kStart; place < kPlaces; ++place) {
      pictures.at[place] = Drawn(bar, positions[place], *format, dpi);
      if (!pictures.at[place].opaque) pictures.put_together = pictures.again = Trial::kUnlike;
    }
  }
  const int position = bar.sliderPosition;
  const QRect slider = SliderRect(bar);
  // A picture whose slider sits at the same place: both at an end, or neither, and the same
  // rectangle.
  const Bar* seen = nullptr;
  for (const Bar& at : pictures.at) {
    const Bar* other = &at;
    if (other->slider == slider && (other->position == bar.minimum) == (position == bar.minimum) &&
        (other->position == bar.maximum) == (position == bar.maximum)) {
      seen = other;
    }
  }
  if (seen != nullptr && pictures.again != Trial::kUnlike &&
      (seen->position == position || pictures.again == Trial::kAlike)) {
    painter.drawImage(0, 0, seen->picture);
    return;
  }
  if (seen == nullptr && pictures.put_together == Trial::kAlike &&
      PutTogether(painter, pictures, slider)) {
    return;
  }
  // The first time a picture could give the bar, it is tried against the bar drawn afresh. A
  // bar put together is tried only where no picture has its slider's place, so its slider has
  // moved from the middle picture's.
  std::optional<Bar> drawn;
  if (seen != nullptr && pictures.again == Trial::kUntried) {
    drawn = Drawn(bar, position, *format, dpi);
    Tried(pictures.again, seen->picture, *drawn);
  } else if (seen == nullptr && pictures.put_together == Trial::kUntried) {
    QImage whole = BlankPicture(bar.rect.size(), dpi, *format);
    QPainter put_together(&whole);
    if (PutTogether(put_together, pictures, slider)) {
      put_together.end();
      drawn = Drawn(bar, position, *format, dpi);
      Tried(pictures.put_together, whole, *drawn);
    }
  }
  if (drawn && drawn->opaque) {
    painter.drawImage(0, 0, drawn->picture);
    return;
  }
  painter.end();
  in_place();
}

// The grid's style: the application's, less the row panels it draws as nothing. The view asks
// for the panel of a cell's row under each cell it paints.
class GridStyle : public QProxyStyle {
 public:
  explicit GridStyle(QStyle* base) : QProxyStyle(base) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (element == PE_PanelItemViewRow && cell != nullptr &&
        rows_.IsBlank(baseStyle(), element, *cell)) {
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  PanelTrials rows_;
};

}  // namespace

ItemGrid::ItemGrid(QWidget* parent) : QTableView(parent) {
  // A style the factory cannot make again is left as it is.
  if (QStyle* base = QStyleFactory::create(QApplication::style()->name())) {
    auto* style = new GridStyle(base);
    style->setParent(this);
    setStyle(style);
  }
  setVerticalHeader(new RowIndicatorHeader(this));
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A double click shows the item inspector; typing or F2 edits the cell.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setTabKeyNavigation(true);
  setShowGrid(true);
  // The cells keep the room of the grid lines, but the lines are filled in by paintEvent: the
  // view strokes them pixel by pixel, which after a change costs as much as the cells' text.
  setGridStyle(Qt::NoPen);
  setWordWrap(false);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setDefaultSectionSize(100);
  horizontalHeader()->setHighlightSections(false);
  // Titles start at the column's left edge, so a cut title still shows its first words.
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance("\u2731") + 14);
  setItemDelegate(new EllipsisDelegate(this));
  setVerticalScrollBar(new PicturedScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new PicturedScrollBar(Qt::Horizontal, this));
}

bool ItemGrid::HasEllipsis(const QModelIndex& index) const {
  return index.isValid() && index == currentIndex() && ellipsis_columns_.contains(index.column());
}

QList<int> ItemGrid::SelectedRows() const {
  // Walks the selection's ranges, not its cells: selecting all of a large feed is one range.
  const int count = model() != nullptr ? model()->rowCount() : 0;
  std::vector<bool> selected(static_cast<size_t>(count));
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = std::max(0, range.top()); row <= range.bottom() && row < count; ++row) {
      selected[static_cast<size_t>(row)] = true;
    }
  }
  QList<int> rows;
  for (int row = 0; row < count; ++row) {
    if (selected[static_cast<size_t>(row)]) rows.append(row);
  }
  return rows;
}

void ItemGrid::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  if (auto* items = qobject_cast<ItemGridModel*>(model)) {
    connect(items, &ItemGridModel::editRefused, this, [this] { refused_ = true; });
    connect(items, &ItemGridModel::rowAboutToMove, this, &ItemGrid::SaveSelection);
    connect(items, &ItemGridModel::rowMoved, this, &ItemGrid::FollowMovedRow);
    connect(items, &ItemGridModel::rowMoved, this, [this] { ++row_changes_; });
    connect(items, &QAbstractItemModel::rowsRemoved, this, [this] { ++row_changes_; });
    connect(items, &QAbstractItemModel::rowsInserted, this, [this] { ++row_changes_; });
    connect(items, &ItemGridModel::indicatorChanged, this, &ItemGrid::RepaintRowHeader);
  }
}

void ItemGrid::SaveSelection() {
  selection_before_move_.clear();
  if (selectionModel() == nullptr) return;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    selection_before_move_.push_back({range.top(), range.bottom(), range.left(), range.right()});
  }
}

void ItemGrid::FollowMovedRow(int from, int to) {
  // The selected records stay selected: each block splits where the rows shifted, and the
  // pieces that meet again join.
  QItemSelection moved;
  for (const Block& block : selection_before_move_) {
    std::vector<std::pair<int, int>> rows;
    for (int row = block.top; row <= block.bottom;) {
      // The rows up to the next place where the shift changes share one shift.
      int last = block.bottom;
      for (int edge : {from - 1, from, to - 1, to}) {
        if (edge >= row && edge < last) last = edge;
      }
      const int shift = ItemGridModel::MovedRow(row, from, to) - row;
      rows.emplace_back(row + shift, last + shift);
      row = last + 1;
    }
    std::sort(rows.begin(), rows.end());
    for (size_t i = 0; i < rows.size(); ++i) {
      int last = rows[i].second;
      const int first = rows[i].first;
      while (i + 1 < rows.size() && rows[i + 1].first <= last + 1)
        last = std::max(last, rows[++i].second);
      moved.append(QItemSelectionRange(model()->index(first, block.left),
                                       model()->index(last, block.right)));
    }
  }
  selection_before_move_.clear();
  if (moved != selectionModel()->selection()) {
    selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
  }
  // The row headers show the current and the selected rows.
  const int first_shown = rowAt(0);
  int last_shown = rowAt(viewport()->height() - 1);
  if (last_shown < 0) last_shown = model()->rowCount() - 1;
  if (first_shown >= 0 && std::max(from, to) >= first_shown && std::min(from, to) <= last_shown) {
    verticalHeader()->viewport()->update();
  }
  if (editor_ != nullptr) updateEditorGeometries();
}

void ItemGrid::RepaintRowHeader(int row) {
  QHeaderView* header = verticalHeader();
  const int top = header->sectionViewportPosition(row);
  const int height = header->sectionSize(row);
  if (top + height > 0 && top < header->viewport()->height()) {
    header->viewport()->update(0, top, header->viewport()->width(), height);
  }
}

void ItemGrid::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                           const QList<int>& roles) {
  // The cells of one row repaint that row; the view repaints every row for any larger change.
  if (top_left.isValid() && bottom_right.isValid() && top_left.row() == bottom_right.row()) {
    for (int column = top_left.column(); column <= bottom_right.column(); ++column) {
      const QModelIndex cell = top_left.siblingAtColumn(column);
      QTableView::dataChanged(cell, cell, roles);
    }
    return;
  }
  QTableView::dataChanged(top_left, bottom_right, roles);
}

void ItemGrid::commitData(QWidget* editor) {
  refused_ = false;
  QTableView::commitData(editor);
}

void ItemGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (refused_ && hint != QAbstractItemDelegate::RevertModelCache) {
    // A refused text stays in its editor, for the user to mend, or to drop with Esc.
    refused_ = false;
    editor->setFocus();
    return;
  }
  refused_ = false;
  QTableView::closeEditor(editor, hint);
  if (editor == editor_) editor_ = nullptr;
}

bool ItemGrid::CommitEditor() {
  if (editor_ == nullptr) return true;
  QWidget* editor = editor_;
  commitData(editor);
  if (refused_) {
    refused_ = false;
    editor->setFocus();
    return false;
  }
  closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
  return true;
}

void ItemGrid::RevertEditor() {
  if (editor_ != nullptr) closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

bool ItemGrid::HasSelectedRows() const {
  return selectionModel() != nullptr && selectionModel()->hasSelection();
}

void ItemGrid::keyPressEvent(QKeyEvent* event) {
  if (state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
      emit insertRequested();
      return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
      emit deleteRequested();
      return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      emit cancelRequested();
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::ControlModifier && HasEllipsis(currentIndex())) {
      emit ellipsisClicked(currentIndex());
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags ItemGrid::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  // A key with Ctrl moves the highlight along as the key alone does: the view would leave the
  // highlight behind on the row the cursor left, and Delete and Copy work on the highlighted
  // rows. Ctrl with a click still adds to the selection.
  if (event != nullptr && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier) {
      switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          return QItemSelectionModel::ClearAndSelect;
        default:
          break;
      }
    }
  }
  return QTableView::selectionCommand(index, event);
}

bool ItemGrid::OnEllipsisButton(const QPoint& position) const {
  const QModelIndex current = currentIndex();
  return HasEllipsis(current) &&
         EllipsisDelegate::ButtonRect(visualRect(current)).contains(position);
}

void ItemGrid::mousePressEvent(QMouseEvent* event) {
  // The current cell's "..." button works whether or not the cell's editor is open; the view
  // itself would only close the editor.
  if (event->button() == Qt::LeftButton && OnEllipsisButton(event->position().toPoint())) {
    ellipsis_pressed_ = true;
    event->accept();
    return;
  }
  const int row_changes = row_changes_;
  QTableView::mousePressEvent(event);
  if (row_changes_ != row_changes && currentIndex().isValid() && selectionModel() != nullptr) {
    // Leaving the row ended its edit, and the rows under the pointer moved: the highlight goes
    // with the record clicked, which the cursor is on, not with the row now under the pointer.
    selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
  }
}

void ItemGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (ellipsis_pressed_) {
    ellipsis_pressed_ = false;
    event->accept();
    // The handler commits what was typed into the cell before it opens the cell's dialog.
    if (OnEllipsisButton(event->position().toPoint())) emit ellipsisClicked(currentIndex());
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

void ItemGrid::paintEvent(QPaintEvent* event) {
  if (auto* cells = qobject_cast<EllipsisDelegate*>(itemDelegate())) cells->PaintBegins();
  QTableView::paintEvent(event);
  PaintGridLines(event->region());
}

void ItemGrid::PaintGridLines(const QRegion& region) {
  QHeaderView* rows = verticalHeader();
  QHeaderView* columns = horizontalHeader();
  if (!showGrid() || model() == nullptr || rows->count() == 0 || columns->count() == 0) return;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QColor color = QColor::fromRgba(
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  const bool left_to_right = isLeftToRight();
  const QPoint offset = dirtyRegionOffset();
  // The lines end with the last column and the last row.
  const int end_x = columns->length() - columns->offset() - (left_to_right ? 1 : 0);
  const int end_y = rows->length() - rows->offset() - 1;
  QPainter painter(viewport());
  for (QRect area : region.translated(offset)) {
    area.setBottom(std::min(area.bottom(), end_y));
    if (left_to_right) {
      area.setRight(std::min(area.right(), end_x));
    } else {
      area.setLeft(std::max(area.left(), viewport()->width() - end_x));
    }
    if (!area.isValid()) continue;
    int left = columns->visualIndexAt(area.left());
    int right = columns->visualIndexAt(area.right());
    if (!left_to_right) std::swap(left, right);
    if (left == -1) left = 0;
    if (right == -1) right = columns->count() - 1;
    int bottom = rows->visualIndexAt(area.bottom());
    if (bottom == -1) bottom = rows->count() - 1;
    const int top = rows->visualIndexAt(area.top());
    if (top == -1 || top > bottom) continue;
    // A line under every shown row, one right of every shown column (left of it, right to left).
    for (int visual = top; visual <= bottom; ++visual) {
      const int row = rows->logicalIndex(visual);
      if (rows->isSectionHidden(row)) continue;
      const int line_y = rowViewportPosition(row) + offset.y() + rowHeight(row) - 1;
      painter.fillRect(QRect(area.left(), line_y, area.width(), 1), color);
    }
    for (int visual = left; visual <= right; ++visual) {
      const int column = columns->logicalIndex(visual);
      if (columns->isSectionHidden(column)) continue;
      int line_x = columnViewportPosition(column) + offset.x();
      if (left_to_right) line_x += columnWidth(column) - 1;
      painter.fillRect(QRect(line_x, area.top(), 1, area.height()), color);
    }
    // Without a header, the style may want the outer line on its side as well.
    if (!style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this)) continue;
    if (columns->isHidden()) {
      const int row = rows->logicalIndex(top);
      const int row_y = rowViewportPosition(row) + offset.y();
      if (!rows->isSectionHidden(row) && row_y == area.top()) {
        painter.fillRect(QRect(area.left(), row_y, area.width(), 1), color);
      }
    }
    if (rows->isHidden()) {
      const int column = columns->logicalIndex(left);
      if (!columns->isSectionHidden(column)) {
        int column_x = columnViewportPosition(column) + offset.x();
        if (!left_to_right) column_x += columnWidth(left) - 1;
        if (column_x == (left_to_right ? area.left() : area.right())) {
          painter.fillRect(QRect(column_x, area.top(), 1, area.height()), color);
        }
      }
    }
  }
}

QRect EllipsisDelegate::ButtonRect(const QRect& cell) {
  const int width = std::min(18, cell.width());
  return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void EllipsisDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const bool ellipsis = grid_->HasEllipsis(index);
  QRect text_area = cell.rect;
  if (ellipsis) text_area.setRight(ButtonRect(option.rect).left() - 1);
  PaintCell(painter, cell, text_area);
  if (!ellipsis) return;
  QStyleOptionButton button;
  button.rect = ButtonRect(option.rect);
  button.text = "...";
  button.state = QStyle::State_Enabled | QStyle::State_Raised;
  QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

void EllipsisDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  // The item table gives a cell a text and nothing else to show: no font, colour, alignment,
  // check box, icon or brush of its own. Asking for each of those anyway costs a call and a
  // value for every cell of every repaint.
  if (qobject_cast<const ItemGridModel*>(index.model()) == nullptr) {
    QStyledItemDelegate::initStyleOption(option, index);
    return;
  }
  option->index = index;
  const QVariant text = index.data(Qt::DisplayRole);
  if (text.isValid() && !text.isNull()) {
    option->features |= QStyleOptionViewItem::HasDisplay;
    option->text = displayText(text, option->locale);
  }
  option->backgroundBrush = QBrush();
  option->styleObject = nullptr;
}

void EllipsisDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& cell,
                                 const QRect& text_area) const {
  // Panel and focus as the style draws them; the text laid out once per text and width, so
  // that repainting the rows after a change costs little.
  const QWidget* widget = cell.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  if (!panels_.IsBlank(style, QStyle::PE_PanelItemViewItem, cell))
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = text_area.adjusted(margin, 0, -margin, 0);
  if (!cell.text.isEmpty() && area.width() > 0) {
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const bool selected = cell.state & QStyle::State_Selected;
    const QColor pen =
        cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const LaidOutText& laid_out = LaidOut(cell.text, cell.font, area.width());
    const bool right = cell.displayAlignment & Qt::AlignRight;
    // A line of the font's own letters is as high as the font's line, whatever it says.
    const QSizeF size =
        laid_out.simple && !right ? QSizeF(0, line_height_) : Prepared(laid_out).size();
    const int top = area.top() + qRound((area.height() - size.height()) / 2);
    const int left = right ? qRound(area.right() + 1 - size.width()) : area.left();
    // Glyphs that stay inside the cell are drawn from a picture of the text made once, several
    // times cheaper than drawing them one by one. The others are clipped to the cell, which
    // costs the painter more than the text itself.
    const QColor background = cell.palette.color(
        group, selected                                          ? QPalette::Highlight
               : cell.features & QStyleOptionViewItem::Alternate ? QPalette::AlternateBase
                                                                 : QPalette::Base);
    bool drawn = false;
    if (laid_out.pictured && painter->device() != nullptr) {
      const DeviceFacts::Facts& device = device_.Of(painter->device());
      if (PicturesMatchText(painter, cell.font, pen, background, device)) {
        const QImage& picture = Picture(laid_out, cell.font, pen, device.dpi);
        // The first picture may show glyphs reaching too far for a picture to hold.
        const QRect ink = laid_out.ink.translated(left, top);
        if (laid_out.pictured && !laid_out.ink.isNull() && area.contains(ink)) {
          painter->drawImage(ink.topLeft(), picture);
          drawn = true;
        }
      }
    }
    if (!drawn) {
      const QRect ink = Ink(laid_out).translated(left, top);
      painter->save();
      painter->setPen(pen);
      painter->setFont(cell.font);
      if (ink.isNull() || !area.contains(ink)) painter->setClipRect(area, Qt::IntersectClip);
      painter->drawStaticText(QPoint(left, top), Prepared(laid_out));
      painter->restore();
    }
  }
  if (cell.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(cell);
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = cell.palette.color(
        cell.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
}

namespace {

// Whether two pictures of the same size differ nowhere by more than the one step a colour
// channel may round to either way when a glyph's edge is blended in two steps instead of one.
bool AlikeButForRounding(const QImage& a, const QImage& b) {
  for (int y = 0; y < a.height(); ++y) {
    const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qRed(left[x]) - qRed(right[x])) > 1 ||
          std::abs(qGreen(left[x]) - qGreen(right[x])) > 1 ||
          std::abs(qBlue(left[x]) - qBlue(right[x])) > 1) {
        return false;
      }
    }
  }
  return true;
}

// Printable Latin letters (and the "..." of a cut): one character a letter, drawn on one line.
bool IsSimpleLetter(QChar c) {
  const char16_t code = c.unicode();
  return (code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code < 0x300) || code == 0x2026;
}

}  // namespace

const EllipsisDelegate::LaidOutText& EllipsisDelegate::LaidOut(const QString& text,
                                                               const QFont& font, int width) const {
  if (font != laid_out_font_ || line_height_ == 0) {
    laid_out_.clear();
    cut_lines_.clear();
    picture_trials_.clear();
    laid_out_font_ = font;
    letters_ = KernedLetters::Of(font);
    QStaticText sample(QStringLiteral("x"));
    sample.setTextFormat(Qt::PlainText);
    sample.prepare(QTransform(), font);
    line_height_ = sample.size().height();
    ascent_ = QFontMetricsF(font).ascent();
    const QFontMetricsF metrics(font);
    narrowest_ = metrics.horizontalAdvance(QLatin1Char('i'));
    for (size_t i = 0; i < advances_.size(); ++i) {
      advances_[i] = metrics.horizontalAdvance(QChar(char16_t(0x20 + i)));
      if (advances_[i] > 0) narrowest_ = std::min(narrowest_, advances_[i]);
    }
  }
  // Texts cut alike (addresses that differ only past the cut) share their line and pictures,
  // kept by the width and the line.
  const QString line_key = CutLineKey(text, font, width);
  if (const LaidOutText* cached = laid_out_.object(line_key)) return *cached;
  auto* laid_out = new LaidOutText{};
  laid_out->line = line_key.mid(3);
  laid_out->width = width;
  // Printable Latin letters make one line of the font's height, drawn the same whether laid out
  // once or as they are drawn; their picture is made straight from the text, and shows where
  // the glyphs reach. The glyphs' own boxes hold them too, hooks included. Marks placed over
  // other letters, and other scripts, may reach beyond those boxes; a tab reaches as far as its
  // stop. Such texts are always drawn in place and clipped.
  const QString& line = laid_out->line;
  laid_out->simple = std::all_of(line.cbegin(), line.cend(), IsSimpleLetter);
  // A picture weighs four bytes a pixel, and is made only for a text of usual size (not one
  // across a column widened far beyond the window); the cache counts in 4 KiB, for the pictures
  // in the two colours a text is usually shown in (plain and selected).
  const QSize room = FirstPictureSize(*laid_out);
  const qsizetype picture_bytes = 4 * qsizetype(room.width()) * room.height();
  laid_out->pictured = laid_out->simple && picture_bytes <= kMaxPictureBytes;
  laid_out_.insert(line_key, laid_out,
                   1 + (laid_out->pictured ? LaidOutText::kColours * picture_bytes / 4096 : 0));
  return *laid_out;
}

QString EllipsisDelegate::CutLineKey(const QString& text, const QFont& font, int width) const {
  // The key of a text as cut for a width: the width as two characters, a third that tells a
  // whole text ('w') from the start of one ('s') or a cut line ('l'), then the text.
  const auto key_of = [width](QStringView shown, char16_t kind) {
    QString key(3 + shown.size(), Qt::Uninitialized);
    key[0] = QChar(char16_t(width));
    key[1] = QChar(char16_t(width >> 16));
    key[2] = QChar(kind);
    std::copy(shown.cbegin(), shown.cend(), key.begin() + 3);
    return key;
  };
  const auto cost_of = [](const QString& key) { return 1 + key.size() / 256; };
  // Cutting lays out the whole text, so a long one is first cut from its start alone: the
  // characters that fill the width by their own advances, and a few more. The cut stands for
  // every text that begins so if it falls well inside that start, with room after it for the
  // letters that shape the last one kept: a start of printable Latin letters needs four, any
  // other eight. Otherwise (a start that fits, letters drawn closer together than their
  // advances, or marks that take no room) a longer start is tried, then the whole text.
  qsizetype filled = 0;
  for (qreal reach = 0; filled < text.size() && reach <= width; ++filled) {
    const char16_t code = text[filled].unicode();
    reach += code >= 0x20 && code - 0x20u < advances_.size() ? advances_[code - 0x20u] : narrowest_;
  }
  struct Try {
    qsizetype more, after;
    bool letters_only;
  };
  for (const Try& attempt : {Try{6, 4, true}, Try{10, 8, false}}) {
    const qsizetype length = filled + attempt.more;
    if (text.size() <= length) break;
    const QStringView start = QStringView(text).left(length);
    if (attempt.letters_only && !std::all_of(start.cbegin(), start.cend(), IsSimpleLetter)) {
      continue;
    }
    const QString key = key_of(start, u's');
    if (const QString* known = cut_lines_.object(key)) {
      if (!known->isNull()) return *known;
      continue;  // this start leaves the cut open
    }
    auto [line, cut] = CutLine(text, font, width, length);
    const bool decides = cut != line && cut.size() + attempt.after <= line.size();
    auto* line_key = new QString(decides ? key_of(cut, u'l') : QString());
    const QString found = *line_key;
    cut_lines_.insert(key, line_key, cost_of(key));
    if (decides) return found;
  }
  const QString key = key_of(text, u'w');
  if (const QString* known = cut_lines_.object(key)) return *known;
  const QString found = key_of(CutLine(text, font, width, text.size()).second, u'l');
  cut_lines_.insert(key, new QString(found), cost_of(key));
  return found;
}

std::pair<QString, QString> EllipsisDelegate::CutLine(const QString& text, const QFont& font,
                                                      int width, qsizetype length) const {
  // The first `length` characters on one line, and that line cut with "..." where it does not
  // fit, as the grid shows a cell. Each line break reads as one space, CR LF included; the view
  // hands LF over as a line separator.
  const auto is_break = [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator || c == QChar(0x85);
  };
  const QStringView start_of_text = QStringView(text).left(length);
  QString line;
  line.reserve(start_of_text.size());
  for (qsizetype i = 0; i < start_of_text.size(); ++i) {
    const QChar c = start_of_text[i];
    if (c == u'\r' && i + 1 < start_of_text.size() &&
        (start_of_text[i + 1] == u'\n' || start_of_text[i + 1] == QChar::LineSeparator)) {
      continue;
    }
    line += is_break(c) ? QChar(u' ') : c;
  }
  QString cut = letters_->Covers(line)
                    ? letters_->Cut(line, width)
                    : QFontMetricsF(font).elidedText(line, Qt::ElideRight, width);
  return {std::move(line), std::move(cut)};
}

void EllipsisDelegate::DrawLine(QPainter& painter, const QPointF& origin,
                                const QString& line) const {
  // Laid out from the right, neutral letters at either end may change places. A line of
  // ASCII letters is laid out from the left where its direction is left to the text.
  if (painter.layoutDirection() != Qt::RightToLeft && letters_->Covers(line)) {
    return letters_->Draw(painter, origin, line);
  }
  painter.drawText(origin, line);
}

const QStaticText& EllipsisDelegate::Prepared(const LaidOutText& laid_out) const {
  if (!laid_out.text) {
    laid_out.text.emplace(laid_out.line);
    laid_out.text->setTextFormat(Qt::PlainText);
    laid_out.text->prepare(QTransform(), laid_out_font_);
  }
  return *laid_out.text;
}

const QRect& EllipsisDelegate::Ink(const LaidOutText& laid_out) const {
  if (!laid_out.ink_known) {
    if (laid_out.simple) {
      const QFontMetricsF metrics(laid_out_font_);
      laid_out.ink =
          metrics.boundingRect(laid_out.line).translated(0, metrics.ascent()).toAlignedRect();
    }
    laid_out.ink_known = true;
  }
  return laid_out.ink;
}

QSize EllipsisDelegate::FirstPictureSize(const LaidOutText& laid_out) const {
  // The cut line is no wider than the width it was cut for; glyphs may reach a little beyond
  // their advance on every side.
  const int margin = FirstPictureMargin();
  return {laid_out.width + 2 * margin, qCeil(line_height_) + 2 * margin};
}

const QImage& EllipsisDelegate::Picture(const LaidOutText& laid_out, const QFont& font,
                                        const QColor& pen, QSize dpi) const {
  const QRgb rgba = pen.rgba();
  auto& pictures = laid_out.pictures;
  for (auto& [colour, picture] : pictures) {
    if (colour == rgba && picture.logicalDpiX() == dpi.width() &&
        picture.logicalDpiY() == dpi.height()) {
      return picture;
    }
  }
  if (!laid_out.ink_known) {
    // A line of printable letters is first drawn with room around it; the pixels it covers are
    // its ink, and the picture is cut to them. Glyphs reaching into the edge of the room may
    // reach beyond it, and such a line is drawn in place.
    static const QImage kNone;
    const int margin = FirstPictureMargin();
    QImage room = BlankPicture(FirstPictureSize(laid_out), dpi);
    {
      QPainter painter(&room);
      painter.setPen(pen);
      painter.setFont(font);
      DrawLine(painter, QPointF(margin, margin + ascent_), laid_out.line);
    }
    const QRect ink = InkOf(room);
    if (ink.isNull() || !room.rect().adjusted(1, 1, -1, -1).contains(ink)) {
      laid_out.pictured = false;
      laid_out.ink_known = ink.isNull();  // nothing to draw
      return kNone;
    }
    laid_out.ink = ink.translated(-margin, -margin);
    laid_out.ink_known = true;
    if (pictures.size() == LaidOutText::kColours) pictures.erase(pictures.begin());
    pictures.emplace_back(rgba, room.copy(ink));
    return pictures.back().second;
  }
  // The older picture makes room.
  if (pictures.size() == LaidOutText::kColours) pictures.erase(pictures.begin());
  pictures.emplace_back(rgba, BlankPicture(laid_out.ink.size(), dpi));
  QImage& picture = pictures.back().second;
  {
    QPainter painter(&picture);
    painter.setPen(pen);
    painter.setFont(font);
    DrawLine(painter, QPointF(-laid_out.ink.left(), ascent_ - laid_out.ink.top()), laid_out.line);
  }
  return picture;
}

const DeviceFacts::Facts& DeviceFacts::Of(const QPaintDevice* device) const {
  if (device != device_) {
    facts_ = device != nullptr ? Facts{device->devicePixelRatioF(),
                                       {device->logicalDpiX(), device->logicalDpiY()}}
                               : Facts{};
    device_ = device;
  }
  return facts_;
}

bool PanelTrials::IsBlank(const QStyle* style, QStyle::PrimitiveElement element,
                          const QStyleOptionViewItem& cell) const {
  // A brush of the cell's own is the panel's to draw.
  if (cell.backgroundBrush.style() != Qt::NoBrush || cell.rect.isEmpty()) return false;
  if (style_ != style) {
    tried_.clear();
    style_ = style;
  }
  const Kind kind{element,
                  cell.widget,
                  cell.state,
                  cell.features,
                  cell.viewItemPosition,
                  cell.rect.size(),
                  cell.palette.cacheKey(),
                  cell.direction};
  if (const auto tried = tried_.constFind(kind); tried != tried_.cend()) return *tried;
  QImage sample(cell.rect.size(), QImage::Format_ARGB32_Premultiplied);
  sample.fill(Qt::transparent);
  {
    QStyleOptionViewItem at_origin = cell;
    at_origin.rect.moveTo(0, 0);
    QPainter painter(&sample);
    style->drawPrimitive(element, &at_origin, &painter, cell.widget);
  }
  const bool blank = InkOf(sample).isNull();
  // Kinds come and go as columns are sized, palettes change and windows are activated.
  if (tried_.size() >= 4096) tried_.clear();
  tried_.insert(kind, blank);
  return blank;
}

bool EllipsisDelegate::PicturesMatchText(const QPainter* painter, const QFont& font,
                                         const QColor& pen, const QColor& background,
                                         const DeviceFacts::Facts& device) const {
  // Pictures go onto whole pixels of a device at its own scale, as the glyphs would.
  if (!DrawsOnWholePixels(painter, device.ratio)) return false;
  const QSize dpi = device.dpi;
  // Whether a picture gives the pixels of the glyphs drawn in place is tried once for each pair
  // of colours: glyphs smoothed per colour channel, or blended in another light curve, do not
  // survive the picture, and those are drawn one by one.
  const PictureTrial trial{pen.rgba(), background.rgba(), dpi, false};
  for (const PictureTrial& tried : picture_trials_) {
    if (tried.pen == trial.pen && tried.background == trial.background && tried.dpi == trial.dpi) {
      return tried.match;
    }
  }
  // A line whose letters the font joins, drawn from the text, and one drawn from its letters.
  std::vector<QStaticText> samples;
  for (const QString& line :
       {QStringLiteral("The quick brown fox jumps over 13 lazy dogs: Wag ffj @%\u2026"),
        QStringLiteral("Wavy To, AV 13: Quirky jumps @% y. \"L\" T\u2026")}) {
    samples.emplace_back(line);
    samples.back().setTextFormat(Qt::PlainText);
    samples.back().prepare(QTransform(), font);
  }
  const int line_height = qCeil(line_height_) + 4;
  const QSize size(qCeil(std::max(samples[0].size().width(), samples[1].size().width())) + 8,
                   2 * line_height + 8);
  QImage direct = BlankPicture(size, dpi, QImage::Format_RGB32);
  direct.fill(background);
  QImage composed = direct;
  QImage layer = BlankPicture(size, dpi);
  // The pictures of printable letters are drawn straight from the text or its letters, the
  // glyphs in place from the text laid out once.
  for (QImage* target : {&direct, &layer}) {
    QPainter painter(target);
    painter.setPen(pen);
    painter.setFont(font);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int top = 4 + int(i) * line_height;
      if (target == &direct) {
        painter.drawStaticText(QPoint(4, top), samples[i]);
      } else {
        DrawLine(painter, QPointF(4, top + ascent_), samples[i].text());
      }
    }
  }
  QPainter(&composed).drawImage(0, 0, layer);
  picture_trials_.push_back(trial);
  picture_trials_.back().match = AlikeButForRounding(direct, composed);
  return picture_trials_.back().match;
}

QWidget* EllipsisDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // Typing into a cell that shows the start of a long value would replace the value with it.
  if (index.data(ItemGridModel::kTooLongToEditRole).toBool()) return nullptr;
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  grid_->EditorOpened(editor);
  // Typing stops at the field's width, as in the bound boxes.
  const QVariant width = index.data(ItemGridModel::kTypedWidthRole);
  if (auto* box = qobject_cast<QLineEdit*>(editor); box != nullptr) {
    if (width.isValid()) box->setValidator(new WidthValidator(width.toInt(), box));
    // The first change typed starts the row's edit, as typing into a bound box does.
    const int row = index.row();
    connect(box, &QLineEdit::textEdited, grid_, [grid = grid_, row] { emit grid->cellTyped(row); });
  }
  return editor;
}

void EllipsisDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // A longer value read from a file is shown whole.
  if (auto* box = qobject_cast<QLineEdit*>(editor)) {
    if (auto* limit = dynamic_cast<WidthValidator*>(const_cast<QValidator*>(box->validator()))) {
      limit->Allow(index.data(Qt::EditRole).toString());
    }
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void EllipsisDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  // The editor leaves the "..." button uncovered.
  if (grid_->HasEllipsis(index)) {
    QRect area = editor->geometry();
    area.setRight(std::min(area.right(), ButtonRect(option.rect).left() - 1));
    editor->setGeometry(area);
  }
}

}  // namespace quillcast
