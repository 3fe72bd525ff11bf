// Decodes a picture (the background JPEG, the icon) with Qt's own image readers while the
// program is built, and writes its pixels as a C++ source: the program then draws them
// without an image plugin to load and without a decode at start-up. Of an icon's images,
// each size is kept once, the deepest image of that size, as QIcon keeps them from the file.
//   decode_picture PICTURE OUTPUT.cpp FUNCTION
// OUTPUT.cpp defines `std::span<const DecodedPicture> FUNCTION()` (ui/common/decoded_picture.h).
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <algorithm>
#include <cstdio>

namespace {

// What an ICO image was in the file; QIcon prefers the deepest one of a size.
int originalDepth(const QImage& image) {
    const QString depth = image.text(QStringLiteral("_q_icoOrigDepth"));
    return depth.isEmpty() ? 32 : depth.toInt();
}

QList<QImage> readPictures(const QString& path) {
    QImageReader reader(path);
    QList<QImage> kept;
    QList<int> keptDepths;
    // A JPEG counts no images, an icon each of its own.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        QImage image;
        if ((i > 0 && !reader.jumpToImage(i)) || !reader.read(&image)) return {};
        const int depth = originalDepth(image);
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
        qsizetype same = 0;
        while (same < kept.size() && kept[same].size() != image.size()) ++same;
        if (same == kept.size()) {
            kept.append(image);
            keptDepths.append(depth);
        } else if (depth > keptDepths[same]) {
            kept[same] = image;
            keptDepths[same] = depth;
        }
    }
    return kept;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: decode_picture PICTURE OUTPUT.cpp FUNCTION\n");
        return 2;
    }
    const QList<QImage> pictures = readPictures(QString::fromLocal8Bit(argv[1]));
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "decode_picture: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray out = "// Decoded by decode_picture from " + QFile::encodeName(argv[1]) +
                     ": generated, not edited.\n#include \"ui/common/decoded_picture.h\"\n\n"
                     "namespace {\n\n";
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        out += "alignas(64) const std::uint32_t pixels" + QByteArray::number(i) + "[] = {";
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                out += (x % 8 == 0) ? "\n" : " ";
                out += "0x" + QByteArray::number(row[x], 16).rightJustified(8, '0') + "u,";
            }
        }
        out += "\n};\n\n";
    }
    out += "const DecodedPicture pictures[] = {\n";
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        out += "    {" + QByteArray::number(picture.width()) + ", " +
               QByteArray::number(picture.height()) + ", " +
               (picture.hasAlphaChannel() ? "false" : "true") + ", pixels" + QByteArray::number(i) +
               "},\n";
    }
    out += "};\n\n}  // namespace\n\nstd::span<const DecodedPicture> " + QByteArray(argv[3]) +
           "() {\n    return pictures;\n}\n";
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size() ||
        !file.flush()) {
        std::fprintf(stderr, "decode_picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
