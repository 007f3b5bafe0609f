/*
 * Parses image description strings and paints them. ParseImageDescription splits key='value' pairs
 * into an ImageDescription. ResolveImagePath finds the file among skin resources or on disk, and
 * LoadSkinImage decodes and caches it. PaintImageDescription draws the source part into the
 * destination, either stretched or as a nine-patch. The image cache is one function-local static
 * shared by every caller.
 */
#include "ui/toolkit/ImageDescription.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QtWidgets/qdrawutil.h>

namespace {

// "a,b,c,d": true with the four integers, false unless there are exactly four.
bool ParseFourInts(const QString& text, int v[4]) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

// "l,t,r,b" as a rectangle; null unless four integers with r >= l and b >= t.
QRect ParseRect(const QString& text) {
    int v[4];
    if (!ParseFourInts(text, v) || v[2] < v[0] || v[3] < v[1]) return {};
    // Right and bottom are exclusive: "138,0,153,15" becomes the 15x15 rectangle from (138,0) to
    // (152,14). "0,0,0,0" gives a null rectangle, the same as leaving the key out.
    return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

// "l,t,r,b" as margins; none unless four integers, none negative.
QMargins ParseMargins(const QString& text) {
    int v[4];
    // Any negative edge gives zero margins, which are null and so mean plain stretching.
    if (!ParseFourInts(text, v) || v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) return {};
    return QMargins(v[0], v[1], v[2], v[3]);
}

void Assign(ImageDescription& image, const QString& key, const QString& value) {
    if (key == QLatin1String("file")) image.file = value;
    else if (key == QLatin1String("source")) image.source = ParseRect(value);
    else if (key == QLatin1String("dest")) image.dest = ParseRect(value);
    else if (key == QLatin1String("corner")) image.corner = ParseMargins(value);
}

struct CachedImage {
    QDateTime modified;
    QImage image;
};

QImage ReadImage(const QString& path) {
    QImageReader reader(path);
    QImage image = reader.read();
    // A null image from a failed read is returned unconverted.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

ImageDescription ParseImageDescription(const QString& text) {
    ImageDescription image;
    const QString trimmed = text.trimmed();
    // Text with no '=' is treated as a bare file name, for example "main/a.png".
    if (!trimmed.contains('=')) {
        image.file = trimmed;
        return image;
    }
    // key='value' pairs separated by blanks; an unterminated quote ends the text.
    int i = 0;
    const int n = trimmed.size();
    while (i < n) {
        while (i < n && trimmed[i].isSpace()) ++i;
        const int keyStart = i;
        while (i < n && trimmed[i] != '=' && !trimmed[i].isSpace()) ++i;
        const QString key = trimmed.mid(keyStart, i - keyStart);
        // A key with no '=' stops parsing; pairs read before it are kept, so "file='a.png' junk"
        // still sets file.
        if (i >= n || trimmed[i] != '=') break;
        ++i;
        // An unquoted value also stops parsing.
        if (i >= n || (trimmed[i] != '\'' && trimmed[i] != '"')) break;
        const QChar quote = trimmed[i++];
        const int valueStart = i;
        while (i < n && trimmed[i] != quote) ++i;
        Assign(image, key, trimmed.mid(valueStart, i - valueStart));
        // Skips the closing quote; an unterminated value has already been assigned up to the end
        // of the text.
        if (i < n) ++i;
    }
    return image;
}

QString ResolveImagePath(const QString& file) {
    QString path = file;
    // Backslashes become '/', so "main\\setting\\x.png" and "main/setting/x.png" resolve alike.
    path.replace('\\', '/');
    if (path.isEmpty()) return {};
    // A path starting with '/' is used only if a file exists there; it is never tried as a skin
    // resource.
    if (path.startsWith('/')) return QFileInfo(path).isFile() ? path : QString();
    const QString resource = QStringLiteral(":/skin/") + path;
    if (QFileInfo::exists(resource)) return resource;
    if (resource.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        QString drawn = resource;
        // Replaces the last three characters, so ":/skin/a.png" becomes ":/skin/a.svg".
        drawn.replace(drawn.size() - 3, 3, QStringLiteral("svg"));
        if (QFileInfo::exists(drawn)) return drawn;
    }
    return {};
}

QImage LoadSkinImage(const QString& file) {
    static QHash<QString, CachedImage> cache;
    const QString path = ResolveImagePath(file);
    if (path.isEmpty()) return {};
    QDateTime modified;
    // Resources keep a null modification time, so once read they are always served from the cache.
    // Files on disk are read again when their modification time differs.
    if (!path.startsWith(':')) modified = QFileInfo(path).lastModified();
    auto found = cache.find(path);
    if (found != cache.end() && found->modified == modified) return found->image;
    QImage image = ReadImage(path);
    // A failed read is cached too, as a null image, until the file's modification time changes.
    cache.insert(path, CachedImage{modified, image});
    return image;
}

bool PaintImageDescription(QPainter& painter, const QRect& area, const ImageDescription& image) {
    const QImage picture = LoadSkinImage(image.file);
    if (picture.isNull()) return false;
    // The source is clipped to the picture; a source lying wholly outside it leaves nothing to
    // draw and returns false.
    QRect source = image.source.isNull() ? picture.rect() : image.source.intersected(picture.rect());
    if (source.isEmpty()) return false;
    // Dest is shifted by the area's top-left corner and clipped to the area. An empty result
    // returns true even though nothing is drawn.
    QRect target = image.dest.isNull() ? area : image.dest.translated(area.topLeft()).intersected(area);
    if (target.isEmpty()) return true;
    // Save and restore keep the smoothing hint from leaking into the control's own painting.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Null margins mean one stretched draw. Otherwise qDrawBorderPixmap keeps the corner edges
    // unscaled, using the same margins for source and target.
    if (image.corner.isNull()) {
        painter.drawImage(target, picture, source);
    } else {
        qDrawBorderPixmap(&painter, target, image.corner, QPixmap::fromImage(picture), source,
                          image.corner);
    }
    painter.restore();
    return true;
}
