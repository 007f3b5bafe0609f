// Image descriptions and menu skins come from skin files and, for covers and logos, from
// paths the user chose; neither parser may crash or hang on any text.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "ui/toolkit/ImageDescription.h"
#include "ui/toolkit/MenuWnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ImageDescription image = ParseImageDescription(QString::fromUtf8(bytes));
    if (!image.source.isNull() && (image.source.width() < 0 || image.source.height() < 0)) __builtin_trap();
    if (!image.dest.isNull() && (image.dest.width() < 0 || image.dest.height() < 0)) __builtin_trap();
    for (const MenuItemSkin& item : ParseMenuSkin(bytes))
        if (item.name.isEmpty() || item.height <= 0) __builtin_trap();
    return 0;
}
