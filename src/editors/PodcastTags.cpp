#include "editors/PodcastTags.h"

#include <QRegularExpression>
#include <QUuid>

namespace quillcast {

QString PodcastGuidFor(const QString& feed_url) {
  static const QUuid kPodcastNamespace("{ead4c236-bf58-58c6-a2c6-a6b28d128cb6}");
  QString seed = feed_url.trimmed();
  seed.remove(QRegularExpression("^[A-Za-z][A-Za-z0-9+.-]*://"));
  seed.remove(QRegularExpression("/+$"));
  return QUuid::createUuidV5(kPodcastNamespace, seed).toString(QUuid::WithoutBraces);
}

QString NewEpisodeGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace quillcast
