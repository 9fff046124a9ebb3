#include "feed/ui/KernedLetters.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quillcast {

namespace {

QChar LetterAt(int index) {
  return index < 0x7F - 0x20 ? QChar(char16_t(0x20 + index)) : QChar(0x2026);
}

}  // namespace

KernedLetters::KernedLetters(const QFont& font) : font_(font), metrics_(font) {}

std::shared_ptr<KernedLetters> KernedLetters::Of(const QFont& font) {
  // The fonts of the grids that stand: the letters go with the last grid that shows them.
  static std::vector<std::weak_ptr<KernedLetters>> known;
  std::erase_if(known, [](const auto& letters) { return letters.expired(); });
  for (const auto& weak : known) {
    std::shared_ptr<KernedLetters> letters = weak.lock();
    if (letters->font_ == font && letters->font_.resolveMask() == font.resolveMask())
      return letters;
  }
  auto letters = std::make_shared<KernedLetters>(font);
  known.push_back(letters);
  return letters;
}

bool KernedLetters::Covers(QStringView line) { return Tried() && Separate(line); }

bool KernedLetters::Separate(QStringView line) const {
  for (qsizetype i = 0; i < line.size(); ++i) {
    const int index = IndexOf(line[i]);
    if (index < 0) return false;
    if (i + 1 < line.size() && IndexOf(line[i + 1]) >= 0 &&
        kerning_[index * kGlyphs + IndexOf(line[i + 1])] == kJoins) {
      return false;
    }
  }
  return true;
}

qint32 KernedLetters::Step(QStringView line, qsizetype i) const {
  const int index = IndexOf(line[i]);
  return advances_[index] +
         (i + 1 < line.size() ? kerning_[index * kGlyphs + IndexOf(line[i + 1])] : 0);
}

qint64 KernedLetters::Width64(QStringView text) const {
  qint64 width = 0;
  for (qsizetype i = 0; i < text.size(); ++i) width += Step(text, i);
  return width;
}

QString KernedLetters::Cut(QStringView line, int width) const {
  // Each letter counts its advance and its kerning with the next; a line that fits, or of one
  // letter, stays whole. Otherwise letters are kept while they fill less than the width less
  // the "...", and the one that fills it goes.
  const qint64 room = qint64(width) * 64;
  if (line.size() <= 1 || Width64(line) <= room) return line.toString();
  const qint64 available = room - ellipsis_width_;
  if (available < 0) return {};
  qint64 filled = 0;
  qsizetype kept = 0;
  qsizetype next = 0;
  do {
    kept = next++;
    filled += Step(line, kept);
  } while (next < line.size() && filled < available);
  return line.left(kept).toString() + QChar(0x2026);
}

void KernedLetters::Draw(QPainter& painter, const QPointF& origin, QStringView line) const {
  QList<quint32> glyphs(line.size());
  QList<QPointF> positions(line.size());
  qint64 x = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    glyphs[i] = glyphs_[IndexOf(line[i])];
    positions[i] = QPointF(qreal(x) / 64, 0);
    x += Step(line, i);
  }
  QGlyphRun run;
  run.setRawFont(raw_);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  painter.drawGlyphRun(origin, run);
}

std::optional<QGlyphRun> KernedLetters::LaidOut(const QString& text) const {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  QTextLayout layout(text, font_);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return {};
  return runs.front();
}

bool KernedLetters::Learn() {
  // A sequence in which every pair of letters stands once, laid out a piece at a time: where the
  // layout shows each letter's own glyph, the distance from one glyph to the next is the first's
  // advance and the pair's kerning. Letters shown otherwise (joined into one glyph, or another
  // glyph chosen for them) are never laid out here.
  std::vector<int> sequence;
  {
    std::vector<int> word(3, 0);
    const auto add = [&](auto&& self, int t, int p) -> void {
      if (t > 2) {
        if (2 % p == 0) sequence.insert(sequence.end(), word.begin() + 1, word.begin() + 1 + p);
        return;
      }
      word[t] = word[t - p];
      self(self, t + 1, p);
      for (int j = word[t - p] + 1; j < kGlyphs; ++j) {
        word[t] = j;
        self(self, t + 1, t);
      }
    };
    add(add, 1, 1);
    sequence.push_back(sequence.front());
  }
  constexpr qsizetype kPiece = 1024;
  for (qsizetype from = 0; from + 1 < qsizetype(sequence.size()); from += kPiece - 1) {
    const qsizetype length = std::min<qsizetype>(kPiece, sequence.size() - from);
    QString piece(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i) piece[i] = LetterAt(sequence[from + i]);
    const std::optional<QGlyphRun> run = LaidOut(piece);
    if (!run) return false;
    const QList<quint32> shown = run->glyphIndexes();
    const QList<QPointF> places = run->positions();
    if (places.size() != shown.size() || shown.isEmpty()) return false;
    const auto letter = [&](qsizetype i) { return sequence[from + i]; };
    const auto own = [&](qsizetype i, qsizetype glyph) {
      return i < length && glyph < shown.size() && shown[glyph] == glyphs_[letter(i)] &&
             places[glyph].y() == places.front().y();
    };
    const auto joins = [&](qsizetype first) {
      if (first >= 0 && first + 1 < length)
        kerning_[letter(first) * kGlyphs + letter(first + 1)] = kJoins;
    };
    qsizetype i = 0, glyph = 0;
    while (i + 1 < length) {
      if (own(i, glyph)) {
        qint32& kerning = kerning_[letter(i) * kGlyphs + letter(i + 1)];
        if (own(i + 1, glyph + 1)) {
          const qint32 distance =
              qint32(std::lround((places[glyph + 1].x() - places[glyph].x()) * 64));
          if (kerning != kJoins) kerning = distance - advances_[letter(i)];
        }
        ++i;
        ++glyph;
        continue;
      }
      // The letters from here on are shown otherwise, until the layout shows three letters in
      // a row (or the rest of the piece) with their own glyphs again. The pairs they make, and
      // those with the letters on either side, are never laid out here.
      qsizetype letters = 0, glyphs = 0;
      for (qsizetype more = 1; more <= 4 && letters == 0; ++more) {
        if (i + more >= length) {
          letters = more;
          break;
        }
        for (qsizetype to_glyph = glyph + 1; to_glyph <= glyph + more + 1; ++to_glyph) {
          if (own(i + more, to_glyph) &&
              (i + more + 1 >= length || own(i + more + 1, to_glyph + 1)) &&
              (i + more + 2 >= length || own(i + more + 2, to_glyph + 2))) {
            letters = more;
            glyphs = to_glyph - glyph;
            break;
          }
        }
      }
      if (letters == 0) return false;
      for (qsizetype first = i - 1; first < i + letters; ++first) joins(first);
      i += letters;
      glyph += glyphs;
    }
  }
  // Every pair stands in the sequence, so every pair is now known.
  return std::find(kerning_.cbegin(), kerning_.cend(), kUnknown) == kerning_.cend();
}

bool KernedLetters::Tried() {
  if (holds_) return *holds_;
  holds_ = false;
  // The font's first face has every letter and the "..." (the layout would take another face
  // for a letter it lacks), each a glyph of its own.
  raw_ = QRawFont::fromFont(font_);
  if (!raw_.isValid()) return false;
  QString letters;
  for (int index = 0; index < kGlyphs; ++index) letters += LetterAt(index);
  const QList<quint32> glyphs = raw_.glyphIndexesForString(letters);
  if (glyphs.size() != kGlyphs || glyphs.contains(0)) return false;
  std::copy(glyphs.cbegin(), glyphs.cend(), glyphs_.begin());
  for (int index = 0; index < kGlyphs; ++index) {
    const qreal advance = metrics_.horizontalAdvance(QString(LetterAt(index))) * 64;
    if (advance != std::round(advance)) return false;
    advances_[index] = qint32(advance);
  }
  // A cut counts the "..." by the glyph's own advance, unkerned and unrounded.
  const qreal ellipsis = metrics_.horizontalAdvance(QChar(0x2026)) * 64;
  if (ellipsis != std::round(ellipsis)) return false;
  ellipsis_width_ = qint32(ellipsis);
  if (!Learn()) return false;

  // Sample lines in the font's own layout: the same glyphs at the same places, and cut at the
  // same letter for any width. Pairs that kern, letters that may join (ligatures, and the
  // arrows and signs some fonts draw as one), addresses, dates and cut lines.
  QString reversed = letters.left(kLetters);
  std::reverse(reversed.begin(), reversed.end());
  const QString samples[] = {
      letters.left(kLetters),
      reversed,
      QStringLiteral("The quick brown fox jumps over 13 lazy dogs: Wag ffj @% office flow"),
      QStringLiteral("AVA WAY To Ta Yo LT P. F, r. y, 'A' \"V\" 11 fi fl ffi ffl Th st ct"),
      QStringLiteral("https://cdn.example.org/audio/0.mp3?a=1&b=2 www -> => == != <= >= || "
                     "&& :: /* */ <!-- --> ... __ ## 0x1F"),
      QStringLiteral("Mon, 05 Jan 2004 13:45:07 GMT  (two  spaces)  \"quoted\" [1] {x} ~`^"),
      QStringLiteral("Episode 12: To\u2026"),
      QStringLiteral("AV\u2026 T\u2026 f\u2026 y\u2026 .\u2026"),
  };
  for (const QString& sample : samples) {
    if (!Separate(sample)) continue;
    const std::optional<QGlyphRun> run = LaidOut(sample);
    if (!run) return false;
    const QList<quint32> shown = run->glyphIndexes();
    const QList<QPointF> places = run->positions();
    if (shown.size() != sample.size() || places.size() != sample.size()) return false;
    qint64 x = 0;
    for (qsizetype i = 0; i < sample.size(); ++i) {
      const int index = IndexOf(sample[i]);
      if (shown[i] != glyphs_[index] || places[i].x() * 64 != qreal(x) ||
          places[i].y() != places.front().y()) {
        return false;
      }
      x += Step(sample, i);
    }
    if (std::lround(metrics_.horizontalAdvance(sample) * 64) != x) return false;
    for (int width : {0, 1, 9, 23, 40, 61, 94, 100, 133, 177, 260, 400}) {
      if (Cut(sample, width) != metrics_.elidedText(sample, Qt::ElideRight, width)) return false;
    }
  }
  holds_ = true;
  return true;
}

}  // namespace quillcast
