// What an audio or video file tells about itself for an enclosure: its size, its media type
// and its playing time.
#pragma once

#include <QString>

#include "feed/PodcastValues.h"

namespace quillcast {

// The media type of a file, as feeds name it ("audio/mpeg"); empty for a file that is neither
// audio nor video.
QString MediaTypeOfFile(const QString& path);
// True when the file is audio or video.
bool IsMediaFile(const QString& path);

// Raises "Cannot open file \"%s\". %s" for a file that cannot be read and "\"%s\" is not an
// audio or video file." for another kind of file. The duration is missing when the file's
// playing time cannot be read.
EnclosureDetails ReadMediaFile(const QString& path);

}  // namespace quillcast
