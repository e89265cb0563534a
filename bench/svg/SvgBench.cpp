// rasterizeSvg (parse, passes, cleaning, write-back, librsvg, un-premultiply)
// beside the bare librsvg render of the same text at the same size. The aim
// without clip paths: at most 1.2 times the bare render. With clip paths the
// interesting number is the added time per clipped element.
#include "services/Svg.h"
#include "services/SvgRaster.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <string>
#include <vector>

namespace {

constexpr int kSide = 1024;

// A 256 x 256 drawing of a few hundred filled and stroked shapes with gradients.
std::string drawing(int clipped) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\"><defs>"
                      "<linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#204080\"/>"
                      "<stop offset=\"1\" stop-color=\"#f0c040\"/></linearGradient></defs>"
                      "<clipPath id=\"c\"><circle cx=\"128\" cy=\"128\" r=\"90\"/></clipPath>"
                      "<rect width=\"256\" height=\"256\" fill=\"url(#g)\"/>";
    for (int i = 0; i < 300; ++i) {
        const int x = (i * 37) % 256, y = (i * 91) % 256;
        svg += "<circle cx=\"" + std::to_string(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"" + std::to_string(3 + i % 11) +
               "\" fill=\"#" + std::to_string(100000 + i * 2311 % 899999) + "\" fill-opacity=\"0.6\" stroke=\"#102030\"/>";
        if (i % 3 == 0)
            svg += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) + " l20 5 l-8 14 z\" fill=\"#a03050\"/>";
    }
    for (int i = 0; i < clipped; ++i)
        svg += "<rect x=\"" + std::to_string(i * 7 % 200) + "\" y=\"20\" width=\"60\" height=\"200\" fill=\"#30c060\" opacity=\"0.5\" clip-path=\"url(#c)\"/>";
    return svg + "</svg>";
}

void ours(benchmark::State& state) {
    const std::string svg = drawing(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (!rasterizeSvg(svg.data(), svg.size(), kSide, w, h, rgba)) state.SkipWithError("rasterizeSvg failed");
        benchmark::DoNotOptimize(rgba.data());
    }
    state.counters["clipped"] = static_cast<double>(state.range(0));
}

void bareLibrsvg(benchmark::State& state) {
    const std::string svg = drawing(0);
    for (auto _ : state) {
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), nullptr);
        rsvg_handle_set_dpi(handle, 96);
        double w = 0, h = 0;
        rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h);
        const double scale = kSide / (w >= h ? w : h);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale), static_cast<int>(h * scale));
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, w * scale, h * scale};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
    }
}

// The librsvg step alone (no parsing or passes), to split our overhead.
void librsvgStep(benchmark::State& state) {
    const std::string svg = drawing(0);
    for (auto _ : state) {
        SvgRasterSize size;
        std::vector<uint8_t> rgba;
        if (!rasterizeWithLibrsvg(svg, nullptr, kSide, size, rgba)) state.SkipWithError("librsvg step failed");
        benchmark::DoNotOptimize(rgba.data());
    }
}

}  // namespace

BENCHMARK(librsvgStep)->Unit(benchmark::kMillisecond);
BENCHMARK(bareLibrsvg)->Unit(benchmark::kMillisecond);
BENCHMARK(ours)->Arg(0)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);
