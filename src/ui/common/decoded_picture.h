#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>
#include <span>

// A picture decoded while the program was built (tools/decode_picture) from its file among
// the assets: its pixels are part of the program, so showing it loads no image plugin and
// decodes nothing at start-up.
struct DecodedPicture {
    int width;
    int height;
    bool opaque;
    const std::uint32_t* pixels;  // rows from the top, each pixel 0xAARRGGBB
};

// The picture as an image over the program's own bytes, not a copy.
QImage imageOf(const DecodedPicture& picture);

// An icon with one size for each picture.
QIcon iconOf(std::span<const DecodedPicture> pictures);
