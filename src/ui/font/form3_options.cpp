/*
 * Holds the two constant tables from which Form3 builds its frames and radio buttons, marks the
 * current settings and applies clicks. A row's member pointer says which Form3 field receives the
 * created control, and its frame number leads to the property the option sets.
 */
#include "ui/font/form3_options.h"

#include "ui/common/twips.h"

namespace form3 {

namespace {

// A row's position here is the number option rows use as `frame`, so reordering frames means
// renumbering options. Both black options have colour 0; only their frames, 1 and 3, separate text
// colour from background.
const FrameRow frameRows[] = {
    {&Form3::Frame1, "Frame1", "字体大小", twips(120, 120, 4935, 735), 0, Property::FontSize},
    {&Form3::Frame2, "Frame2", "字体颜色", twips(120, 960, 4935, 735), 4, Property::ForeColor},
    {&Form3::Frame3, "Frame3", "字体", twips(120, 1800, 4935, 735), 7, Property::FontName},
    {&Form3::Frame4, "Frame4", "背景颜色", twips(120, 2640, 4935, 735), 15, Property::BackColor},
};

// The option numbers do not follow the frames: Option6 and Option7 sit in the second and
// third frame. The size marks are what the content view reads back at 96 pixels per inch.
const OptionRow optionRows[] = {
    {&Form3::Option1, "Option1", 0, "12", twips(360, 240, 615, 375), 1, 0, std::nullopt},
    {&Form3::Option2, "Option2", 0, "14", twips(1320, 240, 615, 375), 18, 0, 14.25f},
    {&Form3::Option3, "Option3", 0, "16", twips(2280, 240, 615, 375), 2, 0, 15.75f},
    {&Form3::Option4, "Option4", 0, "20", twips(3240, 240, 615, 375), 3, 0, 20.25f},
    {&Form3::Option5, "Option5", 0, "22", twips(4080, 240, 615, 375), 5, 0, 21.75f},
    {&Form3::Option6, "Option6", 1, "黑色", twips(360, 240, 735, 375), 6, 0x000000, {}},
    {&Form3::Option8, "Option8", 1, "红色", twips(1320, 240, 735, 375), 9, 0x0000FF, {}},
    {&Form3::Option9, "Option9", 1, "蓝色", twips(2280, 240, 735, 375), 10, 0xFF901E, {}},
    {&Form3::Option10, "Option10", 1, "绿色", twips(3240, 240, 735, 375), 11, 0x7FFF00, {}},
    {&Form3::Option11, "Option11", 1, "灰色", twips(4080, 240, 735, 375), 12, 0x908070, {}},
    {&Form3::Option7, "Option7", 2, "宋体", twips(360, 240, 735, 375), 8, 0, {}},
    {&Form3::Option12, "Option12", 2, "楷体", twips(1320, 240, 735, 375), 13, 0, {}},
    {&Form3::Option13, "Option13", 2, "黑体", twips(2280, 240, 735, 375), 14, 0, {}},
    {&Form3::Option14, "Option14", 3, "白色", twips(360, 240, 735, 375), 16, 0xFFFFFF, {}},
    {&Form3::Option15, "Option15", 3, "黑色", twips(1320, 240, 855, 375), 17, 0x000000, {}},
};

}  // namespace

std::span<const FrameRow> frames() {
    return frameRows;
}

// A row's index identifies its button in the click handler. Caption 14 has the mark 14.25 because
// 14 points at 96 pixels per inch is 18.67 pixels, rounded to 19, and 19 × 72 / 96 = 14.25.
std::span<const OptionRow> options() {
    return optionRows;
}

}  // namespace form3
