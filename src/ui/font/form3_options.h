#pragma once

#include <QRect>
#include <cstdint>
#include <optional>
#include <span>

#include "ui/font/form3.h"

// Form3's layout and behaviour as data: the frames, and one row per option button.
namespace form3 {

enum class Property { FontSize, ForeColor, FontName, BackColor };

struct FrameRow {
    QGroupBox* Form3::*member;
    const char* name;
    const char* caption;
    QRect geometry;  // in the client area
    int tab;
    Property property;
};

struct OptionRow {
    QRadioButton* Form3::*member;
    const char* name;
    int frame;  // index into frames()
    const char* caption;
    QRect geometry;  // in its frame
    int tab;
    // Colour options: the colour a click sets and the load step marks (0x00BBGGRR).
    std::uint32_t color;
    // Size options: the read-back size the load step marks; none means the number the
    // caption reads. A click always applies the caption's number.
    std::optional<float> sizeMark;
};

// Frames top to bottom; options frame by frame, each frame's from left to right.
std::span<const FrameRow> frames();
std::span<const OptionRow> options();

}  // namespace form3
