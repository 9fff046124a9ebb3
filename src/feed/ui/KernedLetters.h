// Lines of printable ASCII letters laid out from each letter's advance and each pair's kerning,
// as the font's own layout gives them, without laying out each text anew.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPointF;

namespace quillcast {

// Laying out a text shapes it letter by letter in the font's rules, which costs a grid several
// times more than drawing it. For most fonts a line of printable ASCII letters is no more than
// each letter's advance, changed by the kerning of each pair: both are learnt once from the
// font's own layout, and a trial of sample lines against that layout tells once for each font
// whether it holds. Where it does not, nothing is laid out here.
class KernedLetters {
 public:
  explicit KernedLetters(const QFont& font);
  // The letters of a font as learnt once for every grid that shows them: learning takes some
  // milliseconds, and every document window shows its grid in the same font.
  static std::shared_ptr<KernedLetters> Of(const QFont& font);

  // Whether `line` is laid out here: printable ASCII letters and "...", no two of them joined
  // by the font, in a font that passed its trial.
  bool Covers(QStringView line);
  // The line as QFontMetricsF::elidedText cuts it for `width` (a line this covers).
  QString Cut(QStringView line, int width) const;
  // Draws the line (one this covers) with its baseline starting at `origin`, in the painter's
  // pen, as drawing the text would.
  void Draw(QPainter& painter, const QPointF& origin, QStringView line) const;

 private:
  static constexpr int kLetters = 0x7F - 0x20;  // the printable ASCII letters
  static constexpr int kEllipsis = kLetters;    // the "..." of a cut, after them
  static constexpr int kGlyphs = kLetters + 1;
  static constexpr qint32 kUnknown = INT32_MIN;
  // The pair is shown otherwise than as two letters.
  static constexpr qint32 kJoins = INT32_MIN + 1;

  static int IndexOf(QChar c) {
    const char16_t code = c.unicode();
    return code >= 0x20 && code < 0x7F ? code - 0x20 : code == 0x2026 ? kEllipsis : -1;
  }
  // Widths in 64ths of a pixel, as the layout counts them: the `i`th letter's advance and its
  // kerning with the next, and a whole text's.
  qint32 Step(QStringView line, qsizetype i) const;
  qint64 Width64(QStringView text) const;
  // Learns the kerning of every pair, and which pairs are shown otherwise; false where the
  // layout of letters cannot be told so.
  bool Learn();
  // The text on one line in the font's own layout, where its glyphs come from one face.
  std::optional<QGlyphRun> LaidOut(const QString& text) const;
  // Whether the line is made of letters, no two of which are shown otherwise than as two.
  bool Separate(QStringView line) const;
  bool Tried();

  QFont font_;
  QFontMetricsF metrics_;
  QRawFont raw_;
  std::optional<bool> holds_;  // the trial's answer, once tried
  std::array<quint32, kGlyphs> glyphs_{};
  std::array<qint32, kGlyphs> advances_{};
  qint32 ellipsis_width_ = 0;  // as a cut counts it
  std::vector<qint32> kerning_ = std::vector<qint32>(kGlyphs * kGlyphs, kUnknown);
};

}  // namespace quillcast
