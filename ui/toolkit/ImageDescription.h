#pragma once
// Image descriptions as the skins and windows write them:
//   "file='main/nofile2.png' source='0,0,128,80' dest='9,9,137,89' corner='4,4,4,4'"
// or just a file name. Rectangles are left,top,right,bottom; dest is relative to the
// control's top-left corner; corner gives the edges of a nine-patch that are not stretched.
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QString>

class QPainter;

struct ImageDescription {
    QString file;     // skin-relative ("main\\a.png" or "main/a.png") or an absolute path
    QRect source;     // part of the image to draw; null: the whole image
    QRect dest;       // where in the control; null: the whole control
    QMargins corner;  // nine-patch edges, in image pixels

    bool isNull() const { return file.isEmpty(); }
};

// Unknown keys are ignored; a malformed rectangle is left null. Never fails: text without a
// file gives a null description.
ImageDescription ParseImageDescription(const QString& text);

// Where the image can be read: a skin resource (":/skin/...") or a file on disk. Skin
// pictures are drawn as SVG, so "x.png" finds "x.svg" when no PNG of that name exists.
// Empty when nothing exists under that name.
QString ResolveImagePath(const QString& file);

// The decoded image (null when missing or unreadable). Cached by path and, for files on
// disk, by modification time, so a replaced file is read again. UI thread only.
QImage LoadSkinImage(const QString& file);

// Paints the description into area (the control's rectangle in painter coordinates).
// Returns false when the image could not be loaded; nothing is painted then.
bool PaintImageDescription(QPainter& painter, const QRect& area, const ImageDescription& image);
