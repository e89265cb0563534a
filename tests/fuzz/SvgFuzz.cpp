// Any bytes through the SVG parser, writer and passes, including the cleaning
// that precedes librsvg (but not librsvg itself).
#include "services/SvgDocument.h"
#include "services/SvgRaster.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// A value holding both quote characters cannot be written back faithfully.
bool hasBothQuotes(const SvgNode& node) {
    for (const auto& attribute : node.attributes)
        if (attribute.second.find('"') != std::string::npos && attribute.second.find('\'') != std::string::npos) return true;
    for (const SvgNode& child : node.children)
        if (hasBothQuotes(child)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SvgParser parser{std::string(reinterpret_cast<const char*>(data), size), 0};
    SvgNode root;
    if (!parseSvgXml(parser, root)) return 0;
    if (parser.pos > parser.text.size()) std::abort();

    std::string written;
    serializeSvgNode(root, written);
    SvgParser again{written, 0};
    SvgNode reparsed;
    // Written text parses again to the same text: the writer closes what it opens.
    if (!hasBothQuotes(root)) {
        if (!parseSvgXml(again, reparsed)) std::abort();
        std::string rewritten;
        serializeSvgNode(reparsed, rewritten);
        if (rewritten != written) std::abort();
    }

    SvgNodeMap ids, clips;
    collectSvgIds(root, ids);
    SvgBudget budget;
    budget.maxNodes = 20'000;
    expandSvgUse(root, ids, 0, &budget);
    collectSvgClipPaths(root, clips);
    removeSvgDefinitionChildren(root);
    for (const auto& entry : clips) {
        SvgNode mask = *entry.second;
        makeSvgMaskShape(mask);
        prepareSvgSubtree(mask);
    }
    std::vector<const SvgNode*> definitions;
    for (const SvgNode& child : root.children)
        if (isSvgNonRenderingElement(child)) definitions.push_back(&child);
    std::vector<SvgNode> group;
    for (const SvgNode& child : root.children)
        if (!svgClipPathId(child).empty()) group.push_back(child);
    std::string piece = serializeSvg(root, definitions, group);
    prepareSvgForLibrsvg(root);
    serializeSvgNode(root, piece);
    return 0;
}
