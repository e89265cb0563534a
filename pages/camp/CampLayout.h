#pragma once
// The camp page's layout heights, worked out from the fonts of the current
// frame and the content scale (cs): the equipment row, the info panel and an
// equipment list.

#include <cstddef>

struct CampMetrics {
    float cs = 1.0f;
    float fs8 = 0, fsb7 = 0, fsb9 = 0, fs10 = 0, fsb10 = 0;
    float rowHeight = 0;      // H
    float sectionTitle = 0;   // T: a section title bar
    float trainingCard = 0;   // C
    float infoPanel = 0;      // IH
    float infoRow = 0;        // RH: one of the info panel's nine rows
};

// The heights for the current ImGui frame (worked out once a frame).
const CampMetrics& campMetrics();

// L(n): 50cs for no rows, else n rows with 2cs between them.
float campListHeight(const CampMetrics& m, std::size_t rows);
