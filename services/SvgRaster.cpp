/*
 * Draws an SVG text to straight RGBA through librsvg and cairo, after rewriting it into a form
 * that librsvg can take. rasterizeSvg parses the text, expands its uses, notes which top-level
 * elements are clipped, and cleans the tree. A drawing without such clips goes to librsvg as one
 * text. Otherwise it is cut into pieces, each drawn as its own document on the same pixel grid,
 * and compositeSvgLayer blends them in paint order into a float buffer that becomes bytes at the
 * end. Budget adds up the text handed over during one call.
 */
#include "services/SvgRaster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const char* const svgNamespace = "http://www.w3.org/2000/svg";
const char* const xlinkNamespace = "http://www.w3.org/1999/xlink";

bool nameIn(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// Nodes the client's renderer does not draw, or that could make librsvg reach
// outside the text (images, style sheets, filters' feImage). Character data
// goes too: it draws nothing, and an entity its document type declared would
// be an error once that declaration is gone.
bool isDroppedElement(const SvgNode& node) {
    if (node.name.empty()) return true;
    return node.name.find(':') != std::string::npos ||
           nameIn(node.name, {"text", "tspan", "textPath", "use", "image", "foreignObject", "style", "script", "filter",
                              "mask", "clipPath", "marker", "pattern", "feImage", "iframe", "video", "audio", "title",
                              "desc", "metadata"});
}

// These refer to elements that isDroppedElement removes, so the references have to go with them.
bool isDroppedProperty(const std::string& name) {
    return nameIn(name, {"filter", "mask", "clip-path", "marker", "marker-start", "marker-mid", "marker-end"});
}

// True when every url(...) in the value points into the document.
bool onlyLocalUrls(const std::string& value) {
    // Each url( is checked, not just the first: "url(#a) url(b.svg#c)" is refused for its second
    // one. Blanks and quotes before the '#' are passed over.
    for (size_t at = value.find("url("); at != std::string::npos; at = value.find("url(", at + 4)) {
        size_t i = at + 4;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\'' || value[i] == '"' || value[i] == '\t')) ++i;
        if (i >= value.size() || value[i] != '#') return false;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// Splits at semicolons and keeps what may stay: "fill:red;mask:url(#m);stroke:url(x.svg#p)"
// becomes "fill:red;stroke:none".
std::string cleanStyle(const std::string& style) {
    std::string out;
    size_t start = 0;
    // The last declaration ends at the size of the string, which puts start one past it and ends
    // the loop. An empty style runs once and adds nothing.
    while (start <= style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string::npos) end = style.size();
        const std::string declaration = style.substr(start, end - start);
        const size_t colon = declaration.find(':');
        const std::string property = trimmed(declaration.substr(0, colon == std::string::npos ? declaration.size() : colon));
        if (!property.empty() && !isDroppedProperty(property) && declaration.find('@') == std::string::npos) {
            if (!out.empty()) out += ';';
            // A paint that points outside the document paints nothing.
            out += onlyLocalUrls(declaration) ? declaration : property + ":none";
        }
        start = end + 1;
    }
    return out;
}

void cleanAttributes(SvgNode& node) {
    std::vector<std::pair<std::string, std::string>> kept;
    kept.reserve(node.attributes.size());
    for (auto& [name, value] : node.attributes) {
        // The namespace is dropped here and set anew on the root by prepareSvgForLibrsvg.
        if (name == "xmlns" || isDroppedProperty(name)) continue;
        const bool isHref = name == "href" || name == "xlink:href";
        // Declarations such as xmlns:foo contain a colon and go here, so attributes using their
        // prefixes must go too, or the XML would name undeclared prefixes. The xml prefix needs no
        // declaration, and xlink is declared again on the root.
        if (name.find(':') != std::string::npos && !isHref && name != "xml:space") continue;
        // A link stays only if it points into the document or carries its data itself.
        if (isHref && !(value.starts_with("#") || value.starts_with("data:"))) continue;
        if (name == "style") {
            value = cleanStyle(value);
        } else if (!onlyLocalUrls(value)) {
            value = "none";
        }
        kept.emplace_back(std::move(name), std::move(value));
    }
    node.attributes = std::move(kept);
}

// The three deleters let unique_ptr release the librsvg and cairo objects on each early return of
// rasterizeWithLibrsvg.
struct HandleRelease {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// The drawing's size in pixels at 96 dpi; a drawing with only a viewBox takes
// the viewBox's size, as the client's renderer always has.
bool intrinsicSize(RsvgHandle* handle, double& w, double& h) {
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) return true;
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    // Without a viewBox there is no size to scale from, and the drawing fails.
    if (!hasViewBox) return false;
    w = viewBox.width;
    h = viewBox.height;
    return true;
}

// Straight colour for premultiplied colour c at alpha a, at [a * 256 + c];
// a division per channel would cost as much as the drawing itself. Never
// destroyed: a picture worker may still be drawing while the process exits.
const uint8_t* unpremultipliedTable() {
    static const uint8_t* const table = [] {
        // Row 0 stays zero, since no colour can be recovered at alpha 0.
        auto* t = new uint8_t[256 * 256]();
        // Adding a / 2 rounds to nearest: c 64 at a 128 gives (16320 + 64) / 128 = 128. The bound
        // of 255 catches a colour greater than its alpha.
        for (uint32_t a = 1; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c) t[a * 256 + c] = static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}

// Holds a reference to the limits, which must therefore outlive it. Once spent is set it stays
// set, so each later take fails too.
struct Budget {
    const SvgRasterLimits& limits;
    size_t textBytes = 0;
    bool spent = false;

    // False once the call has handed too much text to librsvg.
    bool take(const std::string& text) {
        textBytes += text.size();
        // Reaching a limit exactly is still allowed. The size of a refused text is added to the
        // total as well.
        spent = spent || text.size() > limits.maxTextBytes || textBytes > limits.maxTotalTextBytes;
        return !spent;
    }
};

}  // namespace

void prepareSvgSubtree(SvgNode& node) {
    if (node.name.empty()) return;
    cleanAttributes(node);
    // The element is drawn as a plain group, with all children that survive the cleaning rather
    // than one chosen among them.
    if (node.name == "switch") node.name = "g";
    std::erase_if(node.children, isDroppedElement);
    for (SvgNode& child : node.children) prepareSvgSubtree(child);
}

void prepareSvgForLibrsvg(SvgNode& root) {
    // Cleaning comes first, as it would remove the two namespace attributes set below.
    prepareSvgSubtree(root);
    setSvgAttribute(root, "xmlns", svgNamespace);
    setSvgAttribute(root, "xmlns:xlink", xlinkNamespace);
}

// With `fixed` null the size follows from maxSide and is returned in `size`; otherwise `fixed` is
// taken as it is, so that several texts land on one grid. On failure rgba may already have been
// overwritten.
bool rasterizeWithLibrsvg(const std::string& text, const SvgRasterSize* fixed, int maxSide, SvgRasterSize& size,
                          std::vector<uint8_t>& rgba) {
    // No base file: librsvg then refuses every reference that is not a data:
    // URI or a fragment of this text.
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleRelease> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error));
    if (error) g_error_free(error);
    if (!handle) return false;
    rsvg_handle_set_dpi(handle.get(), 96.0);

    double docWidth = 0, docHeight = 0;
    if (!intrinsicSize(handle.get(), docWidth, docHeight)) return false;
    const float w = static_cast<float>(docWidth);
    const float h = static_cast<float>(docHeight);
    // Checked after the conversion to float, in which a tiny size can become zero. The scale below
    // divides by the larger side.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) || !(h > 0.0f)) return false;

    if (fixed) {
        size = *fixed;
    } else {
        if (maxSide < 1) return false;
        // A drawing of 200 by 100 with maxSide 50 gets scale 0.25 and 50 by 25 pixels. At 1000 by
        // 2 and maxSide 100 the height comes to 0.2, and the lower bound keeps one row.
        size.scale = static_cast<float>(maxSide) / (w >= h ? w : h);
        size.width = std::max(1, static_cast<int>(size.scale * w));
        size.height = std::max(1, static_cast<int>(size.scale * h));
    }
    if (size.width < 1 || size.height < 1) return false;

    // Cairo draws straight into the output: premultiplied native-endian ARGB
    // words, turned into straight RGBA bytes in place afterwards.
    const int stride = size.width * 4;
    // The conversion loop walks the buffer as packed pixels, so the rows must have no padding.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, size.width) != stride) return false;
    // Cleared to transparent because librsvg draws over what the surface already holds, and
    // callers reuse their buffers.
    rgba.assign(static_cast<size_t>(stride) * static_cast<size_t>(size.height), 0);
    {
        std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
            cairo_image_surface_create_for_data(rgba.data(), CAIRO_FORMAT_ARGB32, size.width, size.height, stride));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
        std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
        // The viewport keeps the unrounded size, so the scale is the same in both directions
        // although the pixel counts were cut to whole numbers.
        const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(w * size.scale), static_cast<double>(h * size.scale)};
        const gboolean drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error);
        if (error) g_error_free(error);
        if (!drawn) return false;
        // Pending drawing has to reach the buffer before the loop below reads it. The block then
        // ends the context and the surface, in that order.
        cairo_surface_flush(surface.get());
    }

    const uint8_t* const unpremultiplied = unpremultipliedTable();
    uint8_t* px = rgba.data();
    uint8_t* const end = px + rgba.size();
    for (; px != end; px += 4) {
        uint32_t p;
        // The word is copied out before its four bytes are overwritten. Shifting the copy gives
        // the channels whatever the byte order of the machine.
        std::memcpy(&p, px, 4);
        const uint32_t a = p >> 24;
        // At alpha 255 premultiplied and straight colour are equal, and at 0 the colour is zero,
        // so both skip the table.
        if (a == 0 || a == 255) {
            px[0] = static_cast<uint8_t>(p >> 16);
            px[1] = static_cast<uint8_t>(p >> 8);
            px[2] = static_cast<uint8_t>(p);
        } else {
            const uint8_t* straight = &unpremultiplied[a * 256];
            px[0] = straight[(p >> 16) & 0xff];
            px[1] = straight[(p >> 8) & 0xff];
            px[2] = straight[p & 0xff];
        }
        px[3] = static_cast<uint8_t>(a);
    }
    return true;
}

// Blends a straight RGBA layer over the accumulation, which holds premultiplied colour and alpha
// from 0 to 1. Two layers of alpha 0.5 at the same pixel give 0.5 and then 0.5 * 0.5 + 0.5 = 0.75.
void compositeSvgLayer(std::vector<float>& accumulation, const std::vector<uint8_t>& layer,
                       const std::vector<uint8_t>* mask) {
    const size_t pixels = std::min(accumulation.size(), layer.size()) / 4;
    for (size_t i = 0; i < pixels; ++i) {
        float a = static_cast<float>(layer[i * 4 + 3]) / 255.0f;
        // Only the alpha of the mask matters. A pixel beyond the end of the mask counts as
        // uncovered.
        if (mask) a *= i * 4 + 3 < mask->size() ? static_cast<float>((*mask)[i * 4 + 3]) / 255.0f : 0.0f;
        if (!(a > 0.0f)) continue;
        float* acc = &accumulation[i * 4];
        for (int c = 0; c < 3; ++c) acc[c] = static_cast<float>(layer[i * 4 + c]) / 255.0f * a + (1.0f - a) * acc[c];
        acc[3] = (1.0f - a) * acc[3] + a;
    }
}

// Divides the colour by its alpha again: 0.375 at alpha 0.75 is 0.5, stored as 128. Pixels that
// nothing covered stay zero in all four channels.
void svgAccumulationToRgba(const std::vector<float>& accumulation, std::vector<uint8_t>& rgba) {
    rgba.assign(accumulation.size(), 0);
    for (size_t i = 0; i + 3 < accumulation.size(); i += 4) {
        const float a = accumulation[i + 3];
        if (!(a > 0.0f)) continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>(std::clamp(accumulation[i + c] / a, 0.0f, 1.0f) * 255.0f + 0.5f);
        rgba[i + 3] = static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
}

bool rasterizeSvg(const char* svgText, size_t length, int largestSide, int& width, int& height, std::vector<uint8_t>& rgba) {
    // The temporary limits live until the call returns, which is as long as the Budget inside
    // refers to them.
    return rasterizeSvg(svgText, length, largestSide, width, height, rgba, SvgRasterLimits{});
}

bool rasterizeSvg(const char* svgText, size_t length, int largestSide, int& width, int& height, std::vector<uint8_t>& rgba,
                  const SvgRasterLimits& limits) {
    if (!svgText || largestSide < 1 || largestSide > limits.maxSide || length > limits.maxTextBytes) return false;
    Budget budget{limits};

    // Only a drawing the pre-processor understands reaches librsvg, so that
    // every text it sees has been cleaned; librsvg could not draw the others
    // (a root other than `svg`, broken markup) anyway.
    SvgParser parser{std::string(svgText, length), 0};
    // Counted while parsing: a text of tiny elements would take its memory first.
    parser.maxNodes = limits.maxNodes;
    SvgNode root;
    // The root's name is compared as written, so a prefixed "svg:svg" is refused.
    if (!parseSvgXml(parser, root) || root.name != "svg") return false;
    parser.text = std::string();

    SvgBudget nodes;
    nodes.maxNodes = limits.maxNodes;
    // Expansion starts from the size of the parsed tree, so original nodes and copies share one
    // limit.
    nodes.nodes = countSvgNodes(root);
    if (nodes.nodes > nodes.maxNodes) return false;
    SvgNodeMap ids;
    collectSvgIds(root, ids);
    expandSvgUse(root, ids, 0, &nodes);
    ids.clear();
    if (nodes.exceeded) return false;
    SvgNodeMap clips;
    // Taken after the expansion, so that uses inside a clipPath are already replaced by shapes,
    // and before the next call removes the clipPaths from the root. The map has to stay alive to
    // the end: clipOf keeps plain pointers into its snapshot.
    collectSvgClipPaths(root, clips);
    removeSvgDefinitionChildren(root);

    // Which top-level elements are clipped is decided before cleaning, which
    // removes every clip-path attribute.
    std::vector<SvgNode> children = std::move(root.children);
    root.children.clear();
    std::vector<const SvgNode*> clipOf;
    size_t clipped = 0;
    for (SvgNode& child : children) {
        // Skipped before anything is stored, so that clipOf[i] always belongs to root.children[i].
        if (isDroppedElement(child)) continue;
        const SvgNode* clip = nullptr;
        if (!isSvgNonRenderingElement(child)) {
            const std::string id = svgClipPathId(child);
            // A reference to an unknown clip path leaves clip null, and the element is drawn
            // unclipped.
            if (const auto found = id.empty() ? clips.end() : clips.find(id); found != clips.end()) clip = found->second.get();
        }
        if (clip && ++clipped > limits.maxClippedElements) return false;
        prepareSvgSubtree(child);
        root.children.push_back(std::move(child));
        clipOf.push_back(clip);
    }
    // Goes over the children a second time. They are clean already, so none is removed and the
    // indices still match clipOf.
    prepareSvgForLibrsvg(root);

    SvgRasterSize size;
    if (clipped == 0) {
        std::string text;
        serializeSvgNode(root, text);
        if (!budget.take(text) || !rasterizeWithLibrsvg(text, nullptr, largestSide, size, rgba)) return false;
        width = size.width;
        height = size.height;
        return true;
    }

    // The pointers refer into root.children, which must not change from here on.
    std::vector<const SvgNode*> definitions;
    for (const SvgNode& child : root.children)
        if (!child.name.empty() && isSvgNonRenderingElement(child)) definitions.push_back(&child);

    std::vector<uint8_t> scratch;
    {
        // Every piece repeats the root and its definitions: a drawing whose
        // pieces would hand librsvg too much text fails before drawing any.
        const std::string probe = serializeSvg(root, definitions, {});
        size_t runs = 0, content = 0;
        bool inRun = false;
        for (size_t i = 0; i < root.children.size(); ++i) {
            if (isSvgNonRenderingElement(root.children[i])) continue;
            std::string text;
            serializeSvgNode(root.children[i], text);
            content += text.size();
            if (clipOf[i]) {
                text.clear();
                serializeSvgNode(*clipOf[i], text);
                content += text.size();
            }
            // A run is a stretch of neighbouring unclipped elements, drawn as one piece. Two
            // paths, a clipped one and another path make 2 runs. Definitions do not end a run,
            // just as in the drawing loop below.
            runs += !clipOf[i] && !inRun;
            inRun = !clipOf[i];
        }
        // One probe, one piece for each run, and two for each clipped element, its drawing and its
        // mask: the example above gives 1 + 2 + 2 = 5. Mask shapes are counted in their original
        // form, so the sum is an estimate and drawPiece still charges the real texts.
        const size_t pieces = 1 + runs + 2 * clipped;
        if (pieces * probe.size() + content > limits.maxTotalTextBytes) return false;
        // The probe draws the root with its definitions alone. Its purpose is the size that the
        // later pieces are given; the pixels in scratch are not used.
        if (!budget.take(probe) || !rasterizeWithLibrsvg(probe, nullptr, largestSide, size, scratch)) return false;
    }
    // Floats avoid rounding to bytes after each layer, at 16 bytes per pixel.
    std::vector<float> accumulation(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4, 0.0f);

    // Each piece is drawn on the probe's pixel grid; one that cannot be drawn
    // is left out.
    const auto drawPiece = [&](const std::vector<SvgNode>& nodesOfPiece, std::vector<uint8_t>& pixels) {
        const std::string text = serializeSvg(root, definitions, nodesOfPiece);
        if (!budget.take(text)) return false;
        SvgRasterSize pieceSize;
        return rasterizeWithLibrsvg(text, &size, largestSide, pieceSize, pixels);
    };
    std::vector<SvgNode> group;
    // Draws the collected run. It must happen before a clipped element is composited, or elements
    // that come earlier in the document would end up on top.
    const auto flushSvgGroup = [&] {
        if (group.empty()) return;
        if (drawPiece(group, scratch)) compositeSvgLayer(accumulation, scratch, nullptr);
        group.clear();
    };

    std::vector<uint8_t> mask;
    for (size_t i = 0; i < root.children.size() && !budget.spent; ++i) {
        const SvgNode& child = root.children[i];
        if (isSvgNonRenderingElement(child)) continue;
        if (!clipOf[i]) {
            group.push_back(child);
            continue;
        }
        flushSvgGroup();
        std::vector<SvgNode> piece{child};
        removeSvgAttribute(piece[0], "clip-path");
        // The drawing stays in scratch until it is composited below, which is why the mask gets a
        // buffer of its own.
        if (!drawPiece(piece, scratch)) continue;

        SvgNode g;
        g.name = "g";
        // The clip applies in the element's own coordinates, so the mask shapes take the same
        // transform.
        if (const std::string* transform = findSvgAttribute(child, "transform")) g.attributes.emplace_back("transform", *transform);
        for (const SvgNode& shape : clipOf[i]->children) {
            if (shape.name.empty()) continue;
            // Copied because several elements may share one clip path, and the snapshot is const.
            SvgNode copy = shape;
            makeSvgMaskShape(copy);
            g.children.push_back(std::move(copy));
        }
        // The shapes come from the snapshot, which was taken before the cleaning. A clipPath
        // without shapes leaves an empty group, whose transparent mask hides the element entirely.
        prepareSvgSubtree(g);
        if (drawPiece({g}, mask)) compositeSvgLayer(accumulation, scratch, &mask);
    }
    // The elements behind the last clipped one are still waiting here.
    flushSvgGroup();
    // Running out of budget fails the whole drawing instead of returning the layers drawn so far;
    // rgba, width and height are still untouched.
    if (budget.spent) return false;

    svgAccumulationToRgba(accumulation, rgba);
    width = size.width;
    height = size.height;
    return true;
}
