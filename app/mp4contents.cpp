#include "app/mp4contents.h"

#include <QFile>
#include <QVector>

namespace {

struct Box {
    quint32 type = 0;
    qint64 start = 0;   // of the header
    qint64 payload = 0; // of the contents
    qint64 end = 0;
};

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | quint32(uchar(s[3]));
}

quint32 be32(const QByteArray& b, int at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
        | quint32(uchar(b[at + 3]));
}

// Reads with seek and read, never a mapping: the file may still shrink or be cut meanwhile.
class Reader {
public:
    explicit Reader(QFile& file) : m_file(file) {}

    // The box at offset within [offset, limit); false when its header is torn or it overruns.
    bool box(qint64 offset, qint64 limit, Box* out)
    {
        if (limit - offset < 8 || !m_file.seek(offset))
            return false;
        const QByteArray head = m_file.read(16);
        if (head.size() < 8)
            return false;
        qint64 size = be32(head, 0);
        qint64 headerSize = 8;
        if (size == 1) {
            if (head.size() < 16)
                return false;
            size = qint64(quint64(be32(head, 8)) << 32 | be32(head, 12));
            headerSize = 16;
        } else if (size == 0) {
            size = limit - offset;
        }
        if (size < headerSize || size > limit - offset)
            return false;
        *out = Box{be32(head, 4), offset, offset + headerSize, offset + size};
        return true;
    }

    // The children of parent, in order, as far as they are whole.
    QVector<Box> children(const Box& parent)
    {
        QVector<Box> list;
        Box child;
        for (qint64 at = parent.payload; box(at, parent.end, &child); at = child.end)
            list << child;
        return list;
    }

    QByteArray payload(const Box& b, int bytes)
    {
        if (!m_file.seek(b.payload))
            return QByteArray();
        return m_file.read(qMin<qint64>(bytes, b.end - b.payload));
    }

private:
    QFile& m_file;
};

Box find(const QVector<Box>& boxes, quint32 type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return b;
    return Box();
}

// The video track's id and, for a plain file, its sample count; id 0 when there is none.
void readMovie(Reader& reader, const Box& moov, quint32* videoTrack, qint64* plainSamples)
{
    for (const Box& trak : reader.children(moov)) {
        if (trak.type != fourcc("trak"))
            continue;
        const QVector<Box> parts = reader.children(trak);
        const Box mdia = find(parts, fourcc("mdia"));
        const Box tkhd = find(parts, fourcc("tkhd"));
        if (!mdia.type || !tkhd.type)
            continue;
        const QVector<Box> media = reader.children(mdia);
        const Box hdlr = find(media, fourcc("hdlr"));
        // version and flags, pre_defined, then the handler type
        if (!hdlr.type || be32(reader.payload(hdlr, 12), 8) != fourcc("vide"))
            continue;
        const QByteArray header = reader.payload(tkhd, 24);
        // version 1 has 64-bit creation and modification times before the id
        *videoTrack = be32(header, header.isEmpty() || header[0] == 0 ? 12 : 20);
        const Box stbl = find(reader.children(find(media, fourcc("minf"))), fourcc("stbl"));
        const Box stsz = stbl.type ? find(reader.children(stbl), fourcc("stsz")) : Box();
        if (stsz.type)
            *plainSamples = be32(reader.payload(stsz, 12), 8);
        return;
    }
}

// The video samples one movie fragment carries.
qint64 fragmentSamples(Reader& reader, const Box& moof, quint32 videoTrack)
{
    qint64 samples = 0;
    for (const Box& traf : reader.children(moof)) {
        if (traf.type != fourcc("traf"))
            continue;
        const QVector<Box> parts = reader.children(traf);
        const Box tfhd = find(parts, fourcc("tfhd"));
        if (!tfhd.type || be32(reader.payload(tfhd, 8), 4) != videoTrack)
            continue;
        for (const Box& trun : parts)
            if (trun.type == fourcc("trun"))
                samples += be32(reader.payload(trun, 8), 4);
    }
    return samples;
}

} // namespace

Mp4Contents readMp4Contents(const QString& path)
{
    Mp4Contents result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = "cannot read the file: " + file.errorString();
        return result;
    }
    result.readable = true;
    result.fileSize = file.size();
    Reader reader(file);

    quint32 videoTrack = 0;
    qint64 plainSamples = 0;
    bool movie = false, plainData = false;
    // A fragment counts once its media data has followed it whole.
    qint64 pending = 0;
    bool inFragment = false;
    Box top;
    for (qint64 at = 0; reader.box(at, result.fileSize, &top); at = top.end) {
        if (top.type == fourcc("moov")) {
            movie = true;
            readMovie(reader, top, &videoTrack, &plainSamples);
            result.playableEnd = top.end;
        } else if (top.type == fourcc("moof")) {
            pending = fragmentSamples(reader, top, videoTrack);
            inFragment = true;
        } else if (top.type == fourcc("mdat")) {
            if (inFragment)
                result.videoSamples += pending;
            else
                plainData = true;
            pending = 0;
            inFragment = false;
            result.playableEnd = top.end;
        } else {
            result.playableEnd = top.end;
        }
    }
    result.hasVideoTrack = videoTrack != 0;
    // A plain file's sample table may only point into media data that is all there.
    if (plainData && result.playableEnd == result.fileSize)
        result.videoSamples += plainSamples;

    if (!movie)
        result.problem = "no movie header (moov)";
    else if (!result.hasVideoTrack)
        result.problem = "no video track";
    else if (result.videoSamples == 0)
        result.problem = "no complete video frame";
    return result;
}
