#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

// Every picture file the program reads (gallery thumbnails, the still view, compare cells) goes
// through here. The file's header is read first: a picture over the pixel budget, or one whose
// decoding would take more memory than the byte budget, is refused before anything is decoded,
// and the others are decoded straight to a bounded size, so a small file that declares a huge
// picture cannot make the program allocate it (Qt 5 has no allocation limit of its own). Reading
// runs off the GUI thread, so no file can freeze the window. Pictures stand as their file says
// (a phone photo's EXIF orientation is applied).
namespace pictureloader {

// The largest side a picture is shown with; larger ones are scaled down as they are read. A 4K
// screen shows it at full detail; the picture then takes at most 48 MB.
constexpr int kMaxSide = 4096;
// The most pixels a file may declare: the largest photos of today's phones fit, and the user is
// told in the same words ("1 亿像素") when a file is over it.
constexpr qint64 kPixelBudget = 100000000;
// The most memory the decodes running at once may take together, in bytes: what the decoder
// allocates at the file's depth and channels (a 16-bit PNG is decoded whole, 8 bytes a pixel),
// the copies made to scale it and the picture handed over. A decode waits until it fits.
constexpr qint64 kByteBudget = 384LL * 1024 * 1024;

// One picture file as read.
struct Picture {
    enum Status { Read, Unreadable, TooBig };
    Status status = Unreadable;
    // No larger than the box asked for; null unless status is Read.
    QImage image;
    // The size the file's header declares, turned as the picture stands; invalid when it
    // declares none.
    QSize declared;
    // What decoding it would take, in bytes; over kByteBudget when that refused it.
    qint64 bytes = 0;
};

// Where a picture is going: the thumbnails and the views read on separate threads, so a click
// on a thumbnail never waits behind a batch of thumbnails; together they stay within the byte
// budget (a large view waits for a large thumbnail being decoded, and the other way round).
enum class Use { Thumbnail, View };

// The size of a picture fitted into box, proportions kept; a picture that fits is left as it is.
QSize fittedSize(QSize picture, QSize box);
// Reads the picture at path no larger than box, on the calling thread (any thread); waits while
// other decodes hold the memory this one needs.
Picture read(const QString& path, QSize box = QSize(kMaxSide, kMaxSide));
// The picture at path no larger than box; null for a missing, empty, unreadable, non-picture or
// too big file.
QImage load(const QString& path, QSize box = QSize(kMaxSide, kMaxSide));
// What the user is told of a picture that was not read, in short (a thumbnail) or in full (a
// view); empty for one that was read.
QString failureText(const Picture& picture, bool brief);

// Reads path off the GUI thread and hands the picture to done on context's thread; nothing is
// handed over when context is destroyed first. For a view an opaque picture comes as RGB888,
// which the view uploads without a copy.
void readAsync(const QString& path, QSize box, Use use, QObject* context,
               std::function<void(const Picture&)> done);
// Reads started by readAsync whose picture has not been handed over (or dropped) yet. GUI thread.
int pendingReads();

// What decodes hold of the byte budget, in megabytes: now, and the most at once since the last
// resetBudgetPeak; waiting counts decodes held back until the others give room.
struct BudgetUse {
    int heldMegabytes = 0;
    int peakMegabytes = 0;
    int waiting = 0;
};
BudgetUse budgetUse();
void resetBudgetPeak();

// For tests: called on the reading thread as each decode starts, its share of the budget held,
// so that a test can hold a decode back; an empty one for none. Any thread.
void setDecodeHook(std::function<void(const QString& path)> hook);

} // namespace pictureloader
