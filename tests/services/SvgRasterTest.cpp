// rasterizeSvg with real rasters: sizes, clip paths composited in document
// order, what is deliberately not drawn, threads, and the per-call budget.
#include "services/Svg.h"
#include "services/SvgRaster.h"
#include "services/TextureCache.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <librsvg/rsvg.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using testing_support::TempDir;

namespace {

// Holds one rasterizeSvg result as four bytes per pixel, rows from the top, in red, green, blue,
// alpha order. Pixels are meaningful only when ok is true.
struct Raster {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // Does no bounds check, so the raster must have been drawn and x and y must lie inside it. At
    // width 100, pixel (50, 12) starts at byte (12 * 100 + 50) * 4 = 5000.
    std::array<int, 4> at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    // Looks at alpha bytes alone, starting at offset 3, so colour left under zero alpha still
    // counts as blank. An empty buffer is blank too; check ok as well where success matters.
    bool blank() const {
        for (size_t i = 3; i < rgba.size(); i += 4)
            if (rgba[i] != 0) return false;
        return true;
    }
};

// At the default maxSide a 100-unit square drawing maps one unit to one pixel, so the tests below
// can probe pixels by SVG coordinates. The buffer size is checked with EXPECT because ASSERT would
// need a function returning void.
Raster draw(const std::string& svg, int maxSide = 100) {
    Raster r;
    r.ok = rasterizeSvg(svg.data(), svg.size(), maxSide, r.width, r.height, r.rgba);
    if (r.ok) {
        EXPECT_EQ(r.rgba.size(), static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4);
    }
    return r;
}

using Px = std::array<int, 4>;
const Px transparent{0, 0, 0, 0};
const Px red{255, 0, 0, 255};
const Px green{0, 255, 0, 255};
const Px blue{0, 0, 255, 255};
const Px yellow{255, 255, 0, 255};

// Spans 10 to 90 on both axes. Corners such as (2, 2) therefore fall outside it, which is how the
// tests tell a clipped element from a whole one.
const std::string clipCircle = "<clipPath id=\"c\"><circle cx=\"50\" cy=\"50\" r=\"40\"/></clipPath>";

TEST(RasterizeSvg, SizesFollowTheLargerSideWithSinglePrecisionTruncation) {
    // The scale is maxSide over the larger side, and the products are truncated. For 200 x 100 at
    // 236 it is 1.18, whose nearest float is slightly smaller, so the sides come to 235 and 117
    // instead of 236 and 118. For 256 x 128 the scale 0.921875 is exact and gives 236 x 118. A
    // side that would truncate to 0, as 1 * 0.236 does, becomes 1.
    const struct {
        const char* size;  // the root's size attributes
        int maxSide;
        int width;
        int height;
    } cases[] = {
        {"width=\"256\" height=\"128\"", 1024, 1024, 512},
        {"width=\"256\" height=\"128\"", 236, 236, 118},
        {"width=\"200\" height=\"100\"", 236, 235, 117},
        {"width=\"200\" height=\"100\"", 1024, 1024, 512},
        {"width=\"100\" height=\"300\"", 236, 78, 236},
        {"width=\"50\" height=\"50\"", 7, 7, 7},
        {"width=\"1000\" height=\"1\"", 236, 236, 1},
        {"width=\"1\" height=\"100000\"", 64, 1, 64},
        {"viewBox=\"0 0 50 25\"", 100, 100, 50},
        {"width=\"2in\" height=\"1in\"", 96, 96, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " at " + std::to_string(c.maxSide));
        // The rect overshoots the largest root in the table on every side, so both opposite
        // corners must be fully red. A scale that left a partly covered edge would show there.
        const Raster r = draw(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.size +
                                  "><rect x=\"-10\" y=\"-10\" width=\"2e5\" height=\"2e5\" fill=\"#ff0000\"/></svg>",
                              c.maxSide);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.at(0, 0), red);
        EXPECT_EQ(r.at(r.width - 1, r.height - 1), red);
    }
}

TEST(RasterizeSvg, DrawsTheDocumentOnItsOwnGrid) {
    // A 10 x 10 drawing at 20 pixels: the rect covers exactly the left half.
    const Raster r = draw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"5\" height=\"10\" fill=\"#0000ff\"/></svg>", 20);
    ASSERT_TRUE(r.ok);
    // The scale is 2, so the 5-unit rect ends exactly between columns 9 and 10. No pixel is partly
    // covered, which allows exact comparison on both sides of the edge.
    EXPECT_EQ(r.at(9, 5), blue);
    EXPECT_EQ(r.at(10, 5), transparent);
}

TEST(RasterizeSvg, FailsWithoutAPositiveSizeOrASvgRoot) {
    // The zero width is tried with and without a clip path, since a clipped element is composited
    // from separate pieces. The others lack a size, spell the root in capitals, leave a group
    // unclosed or hold no markup.
    for (const char* svg : {"<svg width=\"0\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>",
                            "<svg width=\"0\" height=\"10\"><clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>"
                            "<rect width=\"5\" height=\"5\" clip-path=\"url(#c)\"/></svg>",
                            "<svg><rect width=\"5\" height=\"5\"/></svg>",  // neither size nor viewBox
                            "<SVG width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></SVG>",
                            "<svg width=\"10\" height=\"10\"><g></svg>", "not svg at all", ""}) {
        EXPECT_FALSE(draw(svg).ok) << svg;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // This root has a positive size, which leaves the maxSide of 0 as the reason for the first
    // refusal. The second call passes a null pointer with length 0.
    const std::string fine = "<svg width=\"10\" height=\"10\"/>";
    EXPECT_FALSE(rasterizeSvg(fine.data(), fine.size(), 0, w, h, rgba));
    EXPECT_FALSE(rasterizeSvg(nullptr, 0, 10, w, h, rgba));
}

TEST(RasterizeSvg, TheTextNeedNotEndInAZeroByte) {
    const std::string svg = "<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\" fill=\"#00ff00\"/></svg>GARBAGE<";
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // The trailing "GARBAGE<" is 8 bytes, so the length passed ends right after the closing svg
    // tag. A reader that ran on to the string's zero byte would meet stray text and an open tag.
    ASSERT_TRUE(rasterizeSvg(svg.data(), svg.size() - 8, 4, w, h, rgba));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(RasterizeSvg, ARectClippedToACircle) {
    const Raster r = draw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + clipCircle +
                          "<rect width=\"100\" height=\"100\" fill=\"#00ff00\" clip-path=\"url(#c)\"/></svg>");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.at(50, 50), green);
    // This pixel is about 38 units above the centre, inside the radius of 40. The one at (50, 8)
    // is about 42 away and outside, so the two bracket the circle's top edge at 10.
    EXPECT_EQ(r.at(50, 12), green);
    EXPECT_EQ(r.at(2, 2), transparent);
    EXPECT_EQ(r.at(97, 97), transparent);
    EXPECT_EQ(r.at(50, 8), transparent);
    // The edge is anti-aliased, in the rect's straight colour.
    int partial = 0;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            const Px p = r.at(x, y);
            if (p[3] > 0 && p[3] < 255) {
                ++partial;
                // With straight alpha, an edge pixel keeps green at 255 whatever its coverage.
                // Premultiplied output would give a green equal to the alpha instead.
                EXPECT_EQ(p[1], 255) << x << "," << y;
                EXPECT_EQ(p[0] + p[2], 0) << x << "," << y;
            }
        }
    }
    // The circumference is about 251 units, so a smooth edge leaves well over 100 partly covered
    // pixels, while a hard-edged mask would leave none.
    EXPECT_GT(partial, 100);
}

// The circle moves by the rect's 50 and not by the clipPath's own 40: its centre lands at 25 + 50
// = 75 and it spans 55 to 95. Adding both shifts would centre it at 115 and empty (75, 50); using
// the 40 alone would centre it at 65 and fill (52, 50).
TEST(RasterizeSvg, AClippedElementsTransformAppliesToItsClipPath) {
    const Raster r = draw("<svg width=\"100\" height=\"100\"><clipPath id=\"c\" transform=\"translate(40 0)\"><circle cx=\"25\" cy=\"50\" r=\"20\"/></clipPath>"
                          "<rect width=\"50\" height=\"100\" fill=\"#00ff00\" transform=\"translate(50 0)\" clip-path=\"url(#c)\"/></svg>");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.at(75, 50), green);
    EXPECT_EQ(r.at(60, 50), green);
    EXPECT_EQ(r.at(52, 50), transparent);
    EXPECT_EQ(r.at(75, 25), transparent);
    EXPECT_EQ(r.at(25, 50), transparent);
}

TEST(RasterizeSvg, PiecesAreCompositedInDocumentOrder) {
    const Raster r = draw("<svg width=\"100\" height=\"100\"><defs><linearGradient id=\"unused\"/></defs>" + clipCircle +
                          "<rect width=\"100\" height=\"100\" fill=\"red\"/>"
                          "<rect width=\"100\" height=\"100\" fill=\"blue\"/>"
                          "<rect width=\"100\" height=\"100\" fill=\"#00ff00\" clip-path=\"url(#c)\"/>"
                          "<rect x=\"40\" y=\"40\" width=\"20\" height=\"20\" fill=\"yellow\"/></svg>");
    ASSERT_TRUE(r.ok);
    // The three probes separate the layers. (2, 2) is outside the circle and shows the later of
    // the two full rects, (30, 50) shows the clipped rect over both, and (50, 50) shows that an
    // unclipped element after a clipped one still lands on top.
    EXPECT_EQ(r.at(2, 2), blue);
    EXPECT_EQ(r.at(30, 50), green);
    EXPECT_EQ(r.at(50, 50), yellow);
}

TEST(RasterizeSvg, ClipReferencesThatAreNotAppliedDrawTheElementWhole) {
    // The reference is in turn on an element nested in a group, in a style property, and to an id
    // that does not exist. Green at (2, 2), outside the circle, proves that the clip was not
    // applied.
    for (const char* shape : {"<g><rect width=\"100\" height=\"100\" fill=\"#00ff00\" clip-path=\"url(#c)\"/></g>",
                              "<rect width=\"100\" height=\"100\" fill=\"#00ff00\" style=\"clip-path:url(#c)\"/>",
                              "<rect width=\"100\" height=\"100\" fill=\"#00ff00\" clip-path=\"url(#missing)\"/>"}) {
        SCOPED_TRACE(shape);
        const Raster r = draw("<svg width=\"100\" height=\"100\">" + clipCircle + shape + "</svg>");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.at(2, 2), green);
        EXPECT_EQ(r.at(50, 50), green);
    }
}

TEST(RasterizeSvg, ClippedOutputIsNotPremultiplied) {
    std::vector<uint8_t> rgba;
    // Colour is divided by the alpha before the alpha is clamped. Pixel one: 0.25 / 0.5 = 0.5,
    // rounded to 128. Pixel two has alpha 0 and becomes all zeros despite its green. Pixel three:
    // 2 / 1.5 clamps to 255 and 0.5 / 1.5 gives 85; clamping the alpha to 1 first would have given
    // 128.
    svgAccumulationToRgba({0.25f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 2.0f, 0.5f, 0.0f, 1.5f}, rgba);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{128, 0, 0, 128, 0, 0, 0, 0, 255, 85, 0, 255}));

    const Raster r = draw("<svg width=\"100\" height=\"100\">" + clipCircle +
                          "<rect width=\"100\" height=\"100\" fill=\"#ff0000\" fill-opacity=\"0.5\" clip-path=\"url(#c)\"/></svg>");
    ASSERT_TRUE(r.ok);
    const Px centre = r.at(50, 50);
    EXPECT_EQ(centre[0], 255);
    // Half of 255 is 127.5, which may round either way on the route through librsvg and the
    // accumulation, hence the tolerance of 1.
    EXPECT_NEAR(centre[3], 128, 1);
}

TEST(RasterizeSvg, CompositingIsSourceOverScaledByTheMask) {
    std::vector<float> acc{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const std::vector<uint8_t> layer{255, 0, 0, 255, 255, 0, 0, 255};
    // Only the mask's alpha counts; the 9s are there to be ignored. 51 / 255 = 0.2, so opaque red
    // over opaque blue gives red 0.2, blue 1 * (1 - 0.2) = 0.8 and alpha 0.2 + 0.8 = 1.
    const std::vector<uint8_t> mask{9, 9, 9, 51, 0, 0, 0, 0};
    compositeSvgLayer(acc, layer, &mask);
    EXPECT_NEAR(acc[0], 0.2f, 1e-6);
    EXPECT_NEAR(acc[2], 0.8f, 1e-6);
    EXPECT_NEAR(acc[3], 1.0f, 1e-6);
    EXPECT_EQ(acc[7], 0.0f);  // a mask alpha of 0 leaves the pixel
}

TEST(RasterizeSvg, TextIsNotDrawn) {
    const std::string withText = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"60\">"
                                 "<text x=\"0\" y=\"50\" font-size=\"50\" fill=\"black\">HELLO</text></svg>";
    // librsvg alone would draw these letters.
    SvgRasterSize size;
    std::vector<uint8_t> direct;
    // This control proves that the machine has a usable font. Without it, the blank result
    // expected below could simply mean that no letters were available.
    ASSERT_TRUE(rasterizeWithLibrsvg(withText, nullptr, 200, size, direct));
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // argument at the commas inside the braces.
    EXPECT_FALSE((Raster{true, size.width, size.height, direct}.blank()));

    EXPECT_TRUE(draw(withText, 200).blank());
    // Covers text that a check of the root's direct children would miss: inside a group, in tspan
    // and textPath, and under a group with its own clip path. ok is asserted first because a
    // failed draw could also look blank.
    const Raster nested = draw("<svg width=\"200\" height=\"60\"><defs><path id=\"p\" d=\"M0 50 H200\"/></defs>"
                               "<g font-size=\"50\"><text><tspan x=\"0\" y=\"50\">AB</tspan><textPath href=\"#p\">CD</textPath></text></g>"
                               + clipCircle + "<g clip-path=\"url(#c)\"><text x=\"0\" y=\"50\" font-size=\"50\">XY</text></g></svg>",
                               200);
    ASSERT_TRUE(nested.ok);
    EXPECT_TRUE(nested.blank());
}

TEST(RasterizeSvg, DocumentsWithoutTheSvgNamespaceAreDrawn) {
    // The roots have no namespace, a foreign default namespace, and a wrong URI bound to the xlink
    // prefix.
    for (const char* root : {"<svg width=\"4\" height=\"4\">", "<svg xmlns=\"urn:other\" width=\"4\" height=\"4\">",
                             "<svg xmlns:xlink=\"urn:wrong\" width=\"4\" height=\"4\">"}) {
        const Raster r = draw(std::string(root) + "<rect width=\"4\" height=\"4\" fill=\"#0000ff\"/></svg>", 4);
        ASSERT_TRUE(r.ok) << root;
        EXPECT_EQ(r.at(3, 3), blue) << root;
    }
}

TEST(RasterizeSvg, MarkupThatDrawsNothingDoesNotStopTheDrawing) {
    // Mixes undeclared prefixes, an entity that is declared, one that is not, and entity text
    // directly under the root. The rect comes last, so blue shows that reading got past all of
    // them.
    const Raster r = draw("<!DOCTYPE svg [<!ENTITY me \"x\">]><svg width=\"4\" height=\"4\" sodipodi:docname=\"a.svg\">"
                          "<title>&me;</title><desc>&copy; &me;</desc><sodipodi:namedview pagecolor=\"#fff\"/>"
                          "<metadata><rdf:RDF/></metadata>&me;<rect width=\"4\" height=\"4\" fill=\"#0000ff\"/></svg>",
                          4);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.at(1, 1), blue);
}

// Watches a file for being opened.
class OpenWatch {
public:
    // Non-blocking mode makes read fail at once when no event is queued. Without it, opened()
    // would hang in exactly the case the test hopes for.
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        EXPECT_GE(fd_, 0);
        // The file must exist already, and only accesses after this point are recorded, so a watch
        // has to be built before the drawing it observes.
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    ~OpenWatch() { close(fd_); }
    // Drains the queue as it reads, so a second call reports only what happened since the first.
    bool opened() {
        // The buffer has to hold at least one whole event, or read fails with an error, which the
        // loop would take for no events.
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (read(fd_, buffer, sizeof buffer) > 0) any = true;
        return any;
    }

private:
    int fd_;
};

TEST(RasterizeSvg, NeverLoadsAnythingOutsideTheText) {
    TempDir dir;
    // The ids r and g exist so that the references to them below would resolve, and paint red, if
    // the file were loaded. A dangling id would make those cases pass for the wrong reason.
    const std::string fixture = dir.write("red.svg",
                                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\">"
                                          "<rect id=\"r\" width=\"50\" height=\"50\" fill=\"red\"/>"
                                          "<linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/></linearGradient></svg>");
    const std::string url = "file://" + fixture;
    const std::string imageDrawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\"><image href=\"" + url +
                                     "\" width=\"50\" height=\"50\"/></svg>";
    {
        // The fixture would be seen: librsvg with a base file loads it.
        OpenWatch watch(fixture);
        // The host goes into the fixture's own directory because librsvg loads referenced files
        // only from the base file's directory or below it.
        const std::string host = dir.write("host.svg", imageDrawing);
        GError* error = nullptr;
        GFile* file = g_file_new_for_path(host.c_str());
        RsvgHandle* handle = rsvg_handle_new_from_gfile_sync(file, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
        ASSERT_NE(handle, nullptr);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50, 50);
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, 50, 50};
        EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
        // Cairo requires a flush before the pixel memory is read directly. Byte 3 is the first
        // pixel's alpha in ARGB32 on a little-endian machine.
        cairo_surface_flush(surface);
        EXPECT_EQ(cairo_image_surface_get_data(surface)[3], 255);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        g_object_unref(file);
        EXPECT_TRUE(watch.opened());
    }
    // The file is reached by absolute and relative image links, use, paint servers in an attribute
    // and in a style, a stylesheet instruction, an import, filters and XInclude.
    const std::string drawings[] = {
        imageDrawing,
        "<svg width=\"50\" height=\"50\"><image xlink:href=\"" + url + "\" width=\"50\" height=\"50\"/></svg>",
        "<svg width=\"50\" height=\"50\"><image href=\"red.svg\" width=\"50\" height=\"50\"/></svg>",
        "<svg width=\"50\" height=\"50\"><use href=\"" + url + "#r\"/><use xlink:href=\"red.svg#r\"/></svg>",
        "<svg width=\"50\" height=\"50\"><rect width=\"50\" height=\"50\" fill=\"url(" + url + "#g)\"/></svg>",
        "<svg width=\"50\" height=\"50\"><rect width=\"50\" height=\"50\" style=\"fill:url('" + url + "#g')\"/></svg>",
        "<?xml-stylesheet href=\"" + url + "\"?><svg width=\"50\" height=\"50\"><style>@import url(" + url +
            ");</style><g filter=\"url(" + url + "#f)\"/></svg>",
        "<svg width=\"50\" height=\"50\"><filter id=\"f\"><feImage href=\"" + url +
            "\"/></filter><rect width=\"50\" height=\"50\" fill=\"none\" filter=\"url(#f)\"/></svg>",
        "<svg width=\"50\" height=\"50\"><xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"" + url +
            "\" parse=\"xml\"/></svg>",
    };
    for (const std::string& svg : drawings) {
        SCOPED_TRACE(svg);
        // A fresh watch per drawing keeps one drawing's events from being blamed on the next.
        OpenWatch watch(fixture);
        const Raster r = draw(svg, 50);
        // Refusing the document is acceptable too. If it is drawn, nothing of the fixture may
        // show, and in both cases the file must stay unopened.
        if (r.ok) {
            EXPECT_TRUE(r.blank());
        }
        EXPECT_FALSE(watch.opened());
    }
}

TEST(RasterizeSvg, SeveralThreadsAtOnceGiveIdenticalBytes) {
    const std::string svg = "<svg width=\"100\" height=\"100\">" + clipCircle +
                            "<rect width=\"100\" height=\"100\" fill=\"#336699\"/>"
                            "<circle cx=\"30\" cy=\"30\" r=\"25\" fill=\"#ff8800\" fill-opacity=\"0.7\" clip-path=\"url(#c)\"/>"
                            "<path d=\"M0 100 L50 10 L100 100 Z\" fill=\"#22aa44\" opacity=\"0.5\"/></svg>";
    const Raster expected = draw(svg, 128);
    ASSERT_TRUE(expected.ok);
    // One counter per thread: distinct elements can be written without a lock, and they are read
    // only after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // drawing and the expected bytes are shared by reference and only read.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                int w = 0, h = 0;
                std::vector<uint8_t> rgba;
                if (!rasterizeSvg(svg.data(), svg.size(), 128, w, h, rgba) || rgba != expected.rgba) ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(RasterizeSvg, AUseFanOutBombFailsFast) {
    // Level 0 is one rect and each further level holds ten uses of the level below, so the single
    // use of l9 stands for 10^9 rects in a text of a few kilobytes.
    std::string svg = "<svg width=\"100\" height=\"100\"><defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 9; ++level) {
        svg += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) svg += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        svg += "</g>";
    }
    svg += "</defs><use href=\"#l9\"/></svg>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(draw(svg).ok);
    // A billion expanded elements would take far longer than this, also on a loaded machine under AddressSanitizer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // The same shape within the budget draws.
    const std::string small = "<svg width=\"10\" height=\"10\"><defs><rect id=\"a\" width=\"10\" height=\"10\" fill=\"blue\"/>"
                              "<g id=\"b\"><use href=\"#a\"/><use href=\"#a\"/></g></defs><use href=\"#b\"/></svg>";
    EXPECT_EQ(draw(small, 10).at(5, 5), blue);
}

TEST(RasterizeSvg, TheBudgetCapsClippedElementsAndText) {
    // Builds n clipped rects sharing one 5-unit clip path. At maxSide 10 a unit is a pixel, so (2,
    // 2) is inside the clip and (7, 7) outside.
    const auto clipped = [](int n) {
        std::string svg = "<svg width=\"10\" height=\"10\"><clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>";
        for (int i = 0; i < n; ++i) svg += "<rect width=\"10\" height=\"10\" fill=\"#0000ff\" clip-path=\"url(#c)\"/>";
        return svg + "</svg>";
    };
    // 256 clipped elements are accepted and 257 refused, which pins the cap from both sides.
    const Raster atCap = draw(clipped(256), 10);
    ASSERT_TRUE(atCap.ok);
    EXPECT_EQ(atCap.at(2, 2), blue);
    EXPECT_EQ(atCap.at(7, 7), transparent);
    EXPECT_FALSE(draw(clipped(257), 10).ok);

    std::string big = "<svg width=\"10\" height=\"10\"><desc>";
    // 9 MiB of text inside desc, which draws nothing, so the refusal can come only from the size
    // of the input.
    big.append(9u << 20, 'x');
    big += "</desc></svg>";
    EXPECT_FALSE(draw(big, 10).ok);

    // Each clipped piece repeats the definitions: some 200 pieces of 300 KiB
    // pass the 16 MiB the call may hand to librsvg, which is known before drawing.
    std::string defs = "<svg width=\"10\" height=\"10\"><defs>";
    for (int i = 0; i < 10'000; ++i) defs += "<linearGradient id=\"g" + std::to_string(i) + "\"/>";
    defs += "</defs><clipPath id=\"c\"><rect width=\"5\" height=\"5\"/></clipPath>";
    // One such piece, drawn alone: the same text through the parser and one librsvg call.
    const std::string onePiece = defs + "<rect width=\"10\" height=\"10\"/></svg>";
    // 100 clipped elements stay well under the 256 allowed, and the text is far below the 9 MiB
    // refused above. About 200 pieces of 300 KiB make nearly 59 MiB, so the total handed to
    // librsvg is the limit reached here.
    for (int i = 0; i < 100; ++i) defs += "<rect width=\"10\" height=\"10\" clip-path=\"url(#c)\"/>";
    using Clock = std::chrono::steady_clock;
    Clock::duration piece = Clock::duration::max();
    // The fastest of three runs is kept, so a passing stall does not inflate the yardstick.
    // Starting from the largest duration lets the first run replace it.
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        EXPECT_TRUE(draw(onePiece, 10).ok);
        piece = std::min(piece, Clock::now() - start);
    }
    const auto start = Clock::now();
    EXPECT_FALSE(draw(defs + "</svg>", 10).ok);
    // Refused before drawing: drawing pieces until 16 MiB were spent would take
    // some 50 pieces' time. Measured against this machine's own piece, so a
    // slow or loaded one neither fails it nor lets that slip through.
    EXPECT_LT(Clock::now() - start, 15 * piece + std::chrono::milliseconds(200));

    std::string many = "<svg width=\"10\" height=\"10\">";
    // The groups are empty and four bytes long, about 400 KB together, so their number and not the
    // text's size or the drawing work exceeds the budget.
    for (int i = 0; i < 100'001; ++i) many += "<g/>";
    EXPECT_FALSE(draw(many + "</svg>", 10).ok);
}

TEST(DecodeImageFile, DecodesSvgFilesAtLargestSide1024) {
    TempDir dir;
    // The second name checks that the file ending is matched without regard to case.
    for (const char* name : {"pic.svg", "PIC.SVG"}) {
        const std::string path = dir.write(name, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"128\">"
                                                 "<rect width=\"128\" height=\"128\" fill=\"#ff0000\"/></svg>");
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(decodeImageFile(path, w, h, rgba)) << name;
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 512);
        const Raster r{true, w, h, rgba};
        // The scale is 1024 / 256 = 4, so the 128-unit rect ends at column 512: x = 100 lies
        // inside it and x = 600 beyond it.
        EXPECT_EQ(r.at(100, 100), red);
        EXPECT_EQ(r.at(600, 100), transparent);
    }
}

}  // namespace
