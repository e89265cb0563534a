#pragma once
// A small SVG tree that keeps attribute values and character data byte for
// byte, with the rewriting passes run before a drawing is rasterised.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One element, or one run of character data (empty name).
struct SvgNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<SvgNode> children;
    std::string text;
};

// Id (or clip path id) to the element as it was when the map was filled. The
// entries point into one snapshot of the tree, so changing the tree later does
// not reach them.
using SvgNodeMap = std::unordered_map<std::string, std::shared_ptr<const SvgNode>>;

struct SvgParser {
    std::string text;
    size_t pos = 0;
    // Nodes (elements and runs of character data) the parse may make; past it
    // the parse fails at once, before the tree takes the memory.
    size_t maxNodes = static_cast<size_t>(-1);
    size_t nodes = 0;
};

// Limits on the work one drawing may cause; the passes stop early and set
// exceeded instead of growing the tree past maxNodes.
struct SvgBudget {
    size_t maxNodes = 100'000;
    size_t nodes = 0;
    bool exceeded = false;
};

bool parseSvgXml(SvgParser& parser, SvgNode& root);
bool parseSvgElement(SvgParser& parser, SvgNode& node, int depth);
std::string readSvgName(SvgParser& parser);

void serializeSvgNode(const SvgNode& node, std::string& out);
std::string serializeSvg(const SvgNode& root, const std::vector<const SvgNode*>& definitions,
                         const std::vector<SvgNode>& group);

void collectSvgIds(const SvgNode& node, SvgNodeMap& ids);
// With a budget, a use that refers to an element enclosing it is left as it is,
// and expansion stops once the budget's node count is spent.
void expandSvgUse(SvgNode& node, const SvgNodeMap& ids, int depth, SvgBudget* budget = nullptr);
std::string svgHrefId(const SvgNode& node);
void collectSvgClipPaths(const SvgNode& node, SvgNodeMap& clips);
// Drops the root's direct clipPath, mask, symbol and pattern children.
void removeSvgDefinitionChildren(SvgNode& root);

bool isSvgDefinitionElement(const SvgNode& node);
bool isSvgNonRenderingElement(const SvgNode& node);
std::string svgClipPathId(const SvgNode& node);
void makeSvgMaskShape(SvgNode& node);

void setSvgAttribute(SvgNode& node, const std::string& name, const std::string& value);
void removeSvgAttribute(SvgNode& node, const std::string& name);
// The value of the first attribute of that name, or null.
const std::string* findSvgAttribute(const SvgNode& node, const std::string& name);
size_t countSvgNodes(const SvgNode& node);
