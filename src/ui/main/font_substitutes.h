#pragma once

// Maps the Chinese typeface names the program uses ("宋体", "楷体", "黑体") to installed
// Simplified-Chinese fonts, so they render distinctly while fonts still report those names.
// Needs the application object: it also gives the default font a Chinese fallback.
void installChineseFontSubstitutes();
