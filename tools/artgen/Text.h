// Sets a line of text in a TrueType font through FreeType, as a coverage mask.
#pragma once

#include <string>
#include <vector>

namespace artgen {

struct TextMask {
    int width = 0, height = 0;
    int baseline = 0;  // rows from the top of the mask to the baseline
    std::vector<float> coverage;  // 0..1, width * height
};

// Empty mask (width 0) when the font cannot be opened.
TextMask renderText(const std::string& fontPath, const std::string& text, int pixelSize);
// The bold sans face of fonts-liberation: asked of fontconfig, else its usual path.
std::string findTitleFont();

} // namespace artgen
