#pragma once

#include <QString>
#include <QtGlobal>

// What an MP4 file holds that a player can play, read from its boxes (no decoding): whether it
// has a video track and how many video samples lie in complete boxes, plain or fragmented. A
// recording that ended badly (disk full, ffmpeg killed) can end in a torn box; playableEnd says
// where the last complete part ends, so the tail can be cut off and the rest plays cleanly.
struct Mp4Contents {
    bool hasVideoTrack = false;
    qint64 videoSamples = 0;
    // Offset just past the last complete fragment (or the whole file when it is complete).
    qint64 playableEnd = 0;
    qint64 fileSize = 0;
    // False when the file could not be opened: nothing is known about it then.
    bool readable = false;
    // Why the file does not play, for the log; empty when it plays.
    QString problem;

    bool playable() const { return hasVideoTrack && videoSamples > 0; }
    bool tornTail() const { return playable() && playableEnd < fileSize; }
};

Mp4Contents readMp4Contents(const QString& path);
