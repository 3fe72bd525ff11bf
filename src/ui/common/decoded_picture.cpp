#include "ui/common/decoded_picture.h"

#include <QPixmap>

QImage imageOf(const DecodedPicture& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
                  picture.width * 4, picture.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
}

QIcon iconOf(std::span<const DecodedPicture> pictures) {
    QIcon icon;
    for (const DecodedPicture& picture : pictures)
        icon.addPixmap(QPixmap::fromImage(imageOf(picture)));
    return icon;
}
