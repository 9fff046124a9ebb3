#include "editors/MediaFile.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

#include "common/Error.h"
#include "common/ResourceStr.h"
#include "common/qt/QtText.h"

namespace quillcast {

QString MediaTypeOfFile(const QString& path) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
  QString name = mime.name();
  // The desktop's names for some kinds differ from those feeds and servers use.
  static const QHash<QString, QString> kFeedNames = {
      {"audio/x-vorbis+ogg", "audio/ogg"}, {"audio/x-opus+ogg", "audio/ogg"},
      {"audio/x-flac+ogg", "audio/ogg"},   {"video/x-theora+ogg", "video/ogg"},
      {"audio/x-wav", "audio/wav"},        {"audio/x-flac", "audio/flac"},
      {"audio/x-m4b", "audio/mp4"},        {"audio/x-aac", "audio/aac"},
  };
  name = kFeedNames.value(name, name);
  if (!name.startsWith("audio/") && !name.startsWith("video/")) return {};
  return name;
}

bool IsMediaFile(const QString& path) { return !MediaTypeOfFile(path).isEmpty(); }

EnclosureDetails ReadMediaFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw QuillError(Format(res::kCannotOpenFile, {S(path), S(file.errorString())}));
  }
  EnclosureDetails details;
  details.length = file.size();
  file.close();
  details.type = S(MediaTypeOfFile(path));
  if (details.type.empty()) {
    throw QuillError(Format(res::kNotMediaFile, {S(QFileInfo(path).fileName())}));
  }
  const TagLib::FileRef media(QFile::encodeName(path).constData(), true,
                              TagLib::AudioProperties::Accurate);
  if (!media.isNull() && media.audioProperties() != nullptr) {
    const int milliseconds = media.audioProperties()->lengthInMilliseconds();
    if (milliseconds > 0) details.duration_seconds = (milliseconds + 500) / 1000;
  }
  return details;
}

}  // namespace quillcast
