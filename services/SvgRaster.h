#pragma once
// The steps of rasterizeSvg (services/Svg.h), open for tests and benchmarks.

#include "services/Svg.h"
#include "services/SvgDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SvgRasterSize {
    int width = 0;
    int height = 0;
    float scale = 1.0f;
};

// Drawings come from the server, so one rasterizeSvg call is bounded: past any
// of these it gives false without drawing.
struct SvgRasterLimits {
    size_t maxNodes = 100'000;             // after use expansion
    size_t maxTextBytes = 8u << 20;        // the input, and each text handed to librsvg
    size_t maxTotalTextBytes = 16u << 20;  // all texts of one call together (librsvg reads some 5-10 MB/s)
    size_t maxClippedElements = 256;
    int maxSide = 8192;
};

bool rasterizeSvg(const char* svgText, size_t length, int largestSide, int& width, int& height, std::vector<uint8_t>& rgba,
                  const SvgRasterLimits& limits);

// One text to straight RGBA with librsvg at 96 dpi. Without a fixed size the
// larger side becomes maxSide; with one, its scale and size are used as they are.
// The text must already be prepared with prepareSvgForLibrsvg.
bool rasterizeWithLibrsvg(const std::string& text, const SvgRasterSize* fixed, int maxSide, SvgRasterSize& size,
                          std::vector<uint8_t>& rgba);

// Rewrites a tree so that librsvg draws what the client's SVG renderer is meant
// to draw and nothing else: no text, images, styles sheets, filters, masks,
// markers, patterns or nested clip paths; no reference outside the document;
// the SVG namespace on the root.
void prepareSvgForLibrsvg(SvgNode& root);
void prepareSvgSubtree(SvgNode& node);

// Source-over of one straight-RGBA layer onto a premultiplied float buffer,
// its coverage scaled by the mask's alpha when there is a mask.
void compositeSvgLayer(std::vector<float>& accumulation, const std::vector<uint8_t>& layer,
                       const std::vector<uint8_t>* mask);
// The premultiplied float buffer to straight RGBA bytes.
void svgAccumulationToRgba(const std::vector<float>& accumulation, std::vector<uint8_t>& rgba);
