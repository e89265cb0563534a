/*
 * Turns SVG text into a tree of SvgNode values and back, and rewrites the tree in between.
 * parseSvgXml finds the root element; from there parseSvgElement and readContent call each other
 * down the markup, sharing the cursor and the node count in SvgParser. The lookup maps own a copy
 * of the tree, so the passes that use them can edit the live one. Ids have to be collected before
 * expandSvgUse, which takes its copies from that map. A parse that fails returns false and may
 * leave the node partly filled.
 */
#include "services/SvgDocument.h"

#include <cstring>

namespace {

// Depth is 0 at the root, so 65 nested levels parse and the 66th fails. This bounds the recursion
// between parseSvgElement and readContent.
constexpr int maxElementDepth = 64;
// Counts uses reached through other uses, not tree depth: plain elements pass the number on
// unchanged. Without a budget this is what ends a use that refers to itself.
constexpr int maxUseDepth = 16;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void skipSpace(SvgParser& p) {
    while (p.pos < p.text.size() && isSpace(p.text[p.pos])) ++p.pos;
}

// The cursor must not lie beyond the end of the text, where compare throws. Fewer characters left
// than the prefix has simply compare unequal.
bool startsWith(const SvgParser& p, const char* prefix) { return p.text.compare(p.pos, std::strlen(prefix), prefix) == 0; }

// Moves behind the next occurrence of marker, searching from `from`.
bool skipPast(SvgParser& p, size_t from, const char* marker) {
    // When the marker is not found the cursor stays where it was.
    const size_t at = p.text.find(marker, from);
    if (at == std::string::npos) return false;
    p.pos = at + std::strlen(marker);
    return true;
}

// Consumes everything up to and including the end of the start tag. `empty` is set only on success
// and tells parseSvgElement whether content follows.
bool readAttributes(SvgParser& p, SvgNode& node, bool& empty) {
    const std::string& t = p.text;
    for (;;) {
        skipSpace(p);
        if (p.pos >= t.size()) return false;
        // A slash counts only directly before '>'; anywhere else between attributes it fails the
        // parse.
        if (t[p.pos] == '/') {
            if (p.pos + 1 < t.size() && t[p.pos + 1] == '>') {
                p.pos += 2;
                empty = true;
                return true;
            }
            return false;
        }
        if (t[p.pos] == '>') {
            ++p.pos;
            empty = false;
            return true;
        }
        std::string name = readSvgName(p);
        // The name is empty here when '=' stands where a name should begin.
        if (name.empty()) return false;
        std::string value;
        skipSpace(p);
        // An attribute without '=' is kept, with an empty value.
        if (p.pos < t.size() && t[p.pos] == '=') {
            ++p.pos;
            skipSpace(p);
            if (p.pos >= t.size()) return false;
            const char quote = t[p.pos];
            if (quote == '"' || quote == '\'') {
                const size_t close = t.find(quote, p.pos + 1);
                if (close == std::string::npos) return false;
                // Entities stay undecoded: "a&amp;b" is stored as those seven characters and
                // written back the same way, so serialising needs no escaping step.
                value = t.substr(p.pos + 1, close - p.pos - 1);
                p.pos = close + 1;
            } else {
                value = readSvgName(p);
            }
        }
        node.attributes.emplace_back(std::move(name), std::move(value));
    }
}

bool readContent(SvgParser& p, SvgNode& node, int depth) {
    const std::string& t = p.text;
    while (p.pos < t.size()) {
        // This test comes before the one for '<', which would take the closing tag for a child.
        // The closing name is not compared: the tag ends whichever element is open.
        if (startsWith(p, "</")) return skipPast(p, p.pos + 2, ">");
        if (startsWith(p, "<!--")) {
            if (!skipPast(p, p.pos + 4, "-->")) return false;
        } else if (startsWith(p, "<![CDATA[")) {
            // The search starts behind the nine characters of the opening marker. The stored text
            // keeps both markers, so serializeSvgNode reproduces the section as it was.
            const size_t end = t.find("]]>", p.pos + 9);
            if (end == std::string::npos) return false;
            // Runs of text are counted here, elements in parseSvgElement. With maxNodes 3 the
            // fourth node fails.
            if (++p.nodes > p.maxNodes) return false;
            SvgNode text;
            text.text = t.substr(p.pos, end + 3 - p.pos);
            node.children.push_back(std::move(text));
            p.pos = end + 3;
        } else if (t[p.pos] == '<') {
            SvgNode child;
            if (!parseSvgElement(p, child, depth + 1)) return false;
            node.children.push_back(std::move(child));
        } else {
            // White space between tags becomes a node too, and counts towards the limit.
            const size_t lt = t.find('<', p.pos);
            if (lt == std::string::npos) return false;
            if (++p.nodes > p.maxNodes) return false;
            SvgNode text;
            text.text = t.substr(p.pos, lt - p.pos);
            node.children.push_back(std::move(text));
            p.pos = lt;
        }
    }
    // The text ran out before the element was closed.
    return false;
}

// Leaves the tag open, so that the caller can finish it with either '>' or '/>'.
void appendElementStart(const SvgNode& node, std::string& out) {
    out += '<';
    out += node.name;
    for (const auto& [name, value] : node.attributes) {
        // A value holding a double quote is put in single quotes: say "hi" goes out as 'say "hi"'.
        const char quote = value.find('"') == std::string::npos ? '"' : '\'';
        out += ' ';
        out += name;
        out += '=';
        out += quote;
        out += value;
        out += quote;
    }
}

void appendElementEnd(const std::string& name, std::string& out) {
    out += "</";
    out += name;
    out += '>';
}

std::string firstId(const SvgNode& node) {
    const std::string* id = findSvgAttribute(node, "id");
    return id ? *id : std::string();
}

void collectIdsFrom(const std::shared_ptr<const SvgNode>& snapshot, const SvgNode& node, SvgNodeMap& ids) {
    if (node.name.empty()) return;
    const std::string* id = findSvgAttribute(node, "id");
    // Elements are visited in document order and the first holder of an id wins. The pointer
    // shares ownership of the whole snapshot while pointing at one node inside it, so a single map
    // entry keeps the snapshot alive.
    if (id && !id->empty() && !ids.count(*id)) ids.emplace(*id, std::shared_ptr<const SvgNode>(snapshot, &node));
    for (const SvgNode& child : node.children) collectIdsFrom(snapshot, child, ids);
}

void collectClipsFrom(const std::shared_ptr<const SvgNode>& snapshot, const SvgNode& node, SvgNodeMap& clips) {
    if (node.name.empty()) return;
    if (node.name == "clipPath") {
        if (const std::string* id = findSvgAttribute(node, "id"); id && !clips.count(*id))
            clips.emplace(*id, std::shared_ptr<const SvgNode>(snapshot, &node));
        // Nothing inside a clipPath is searched for further ones.
        return;
    }
    for (const SvgNode& child : node.children) collectClipsFrom(snapshot, child, clips);
}

// Builds the group that stands in for a use: it carries the attributes of the use, such as fill,
// and a copy of the target as its only child.
SvgNode useReplacement(const SvgNode& use, const SvgNode& target) {
    SvgNode g;
    g.name = "g";
    std::string x, y;
    for (const auto& attribute : use.attributes) {
        const std::string& name = attribute.first;
        if (name == "href" || name == "xlink:href" || name == "width" || name == "height" || name == "id") continue;
        if (name == "x") {
            x = attribute.second;
        } else if (name == "y") {
            y = attribute.second;
        } else {
            g.attributes.push_back(attribute);
        }
    }
    if (!x.empty() || !y.empty()) {
        const std::string* own = findSvgAttribute(g, "transform");
        // The offset goes behind the use's own transform and so applies to the copy first:
        // transform "scale(2)" with x "5" gives "scale(2) translate(5 0)".
        std::string transform = own ? *own + " " : std::string();
        transform += "translate(" + (x.empty() ? std::string("0") : x) + " " + (y.empty() ? std::string("0") : y) + ")";
        setSvgAttribute(g, "transform", transform);
    }
    SvgNode copy = target;
    // Otherwise the id would occur once more in the tree for each use of the target.
    removeSvgAttribute(copy, "id");
    if (copy.name == "symbol") copy.name = "g";
    g.children.push_back(std::move(copy));
    return g;
}

// ancestors holds the ids of the elements enclosing `node`, and the targets of
// the uses being expanded around it; only consulted with a budget.
void expandUseIn(SvgNode& node, const SvgNodeMap& ids, int depth, SvgBudget* budget, std::vector<std::string>& ancestors) {
    if (depth > maxUseDepth) return;
    for (SvgNode& child : node.children) {
        if (budget && budget->exceeded) return;
        if (child.name.empty()) continue;
        if (child.name != "use") {
            // An element without an id adds an empty string, which matches nothing because the id
            // looked up below is not empty.
            ancestors.push_back(firstId(child));
            expandUseIn(child, ids, depth, budget, ancestors);
            ancestors.pop_back();
            continue;
        }
        const std::string id = svgHrefId(child);
        const auto found = id.empty() ? ids.end() : ids.find(id);
        if (found == ids.end()) {
            // A use without a known target becomes an empty text node, which serialises to
            // nothing. Erasing it instead would disturb the loop over the children.
            child = SvgNode{};
            continue;
        }
        if (budget) {
            bool enclosing = false;
            for (const std::string& a : ancestors) enclosing = enclosing || a == id;
            if (enclosing) continue;
            // Charged before the copy is made: a target of 5 nodes costs 6 with its group, so a
            // count of 10 becomes 16. The replaced use is not subtracted.
            budget->nodes += countSvgNodes(*found->second) + 1;
            if (budget->nodes > budget->maxNodes) {
                budget->exceeded = true;
                return;
            }
        }
        SvgNode g = useReplacement(child, *found->second);
        // The copy has lost its id, so the target's id is pushed by hand; a use inside the copy
        // that leads back to it is then recognised. The copy comes from the snapshot with its own
        // uses unexpanded, hence the recursion.
        ancestors.push_back(id);
        expandUseIn(g, ids, depth + 1, budget, ancestors);
        ancestors.pop_back();
        child = std::move(g);
    }
}

bool nameIn(const SvgNode& node, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (node.name == n) return true;
    return false;
}

}  // namespace

// Stops in front of the delimiter without consuming it. Attribute values without quotes are read
// with it as well.
std::string readSvgName(SvgParser& p) {
    const size_t start = p.pos;
    while (p.pos < p.text.size()) {
        const char c = p.text[p.pos];
        if (isSpace(c) || c == '=' || c == '>' || c == '/') break;
        ++p.pos;
    }
    return p.text.substr(start, p.pos - start);
}

bool parseSvgElement(SvgParser& p, SvgNode& node, int depth) {
    if (depth > maxElementDepth) return false;
    // Counted before the element is read, so that the limit acts before its attributes and
    // children take memory.
    if (++p.nodes > p.maxNodes) return false;
    if (p.pos >= p.text.size() || p.text[p.pos] != '<') return false;
    ++p.pos;
    node.name = readSvgName(p);
    if (node.name.empty()) return false;
    bool empty = false;
    if (!readAttributes(p, node, empty)) return false;
    return empty || readContent(p, node, depth);
}

bool parseSvgXml(SvgParser& p, SvgNode& root) {
    for (;;) {
        skipSpace(p);
        if (p.pos >= p.text.size()) return false;
        if (startsWith(p, "<?")) {
            if (!skipPast(p, p.pos + 2, "?>")) return false;
        } else if (startsWith(p, "<!--")) {
            if (!skipPast(p, p.pos + 4, "-->")) return false;
        } else if (startsWith(p, "<!")) {
            // A document type with declarations inside is crossed in steps: this stops at the
            // first '>', the loop takes the remaining declarations one by one, and the closing
            // "]>" is skipped as plain characters. Comments are tested earlier because they may
            // contain '>'.
            if (!skipPast(p, p.pos + 2, ">")) return false;
        } else if (p.text[p.pos] == '<') {
            // Whatever follows the root element is not looked at.
            return parseSvgElement(p, root, 0);
        } else {
            ++p.pos;
        }
    }
}

void serializeSvgNode(const SvgNode& node, std::string& out) {
    if (node.name.empty()) {
        out += node.text;
        return;
    }
    appendElementStart(node, out);
    if (node.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const SvgNode& child : node.children) serializeSvgNode(child, out);
    appendElementEnd(node.name, out);
}

// Writes the root's start tag around the given nodes only; root.children is ignored. This lets one
// piece of a drawing be written as a complete document.
std::string serializeSvg(const SvgNode& root, const std::vector<const SvgNode*>& definitions,
                         const std::vector<SvgNode>& group) {
    std::string out;
    appendElementStart(root, out);
    if (definitions.empty() && group.empty()) {
        out += "/>";
        return out;
    }
    out += '>';
    for (const SvgNode* definition : definitions) serializeSvgNode(*definition, out);
    for (const SvgNode& node : group) serializeSvgNode(node, out);
    appendElementEnd(root.name, out);
    return out;
}

void collectSvgIds(const SvgNode& node, SvgNodeMap& ids) {
    const auto snapshot = std::make_shared<const SvgNode>(node);
    collectIdsFrom(snapshot, *snapshot, ids);
}

void expandSvgUse(SvgNode& node, const SvgNodeMap& ids, int depth, SvgBudget* budget) {
    // The list starts with the node's own id, so with a budget a use of the node itself is left
    // alone.
    std::vector<std::string> ancestors{firstId(node)};
    expandUseIn(node, ids, depth, budget, ancestors);
}

std::string svgHrefId(const SvgNode& node) {
    const std::string* href = findSvgAttribute(node, "href");
    if (!href) href = findSvgAttribute(node, "xlink:href");
    // A lone "#" names nothing and gives an empty id, like a reference outside the document.
    if (!href || href->size() <= 1 || (*href)[0] != '#') return {};
    return href->substr(1);
}

void collectSvgClipPaths(const SvgNode& node, SvgNodeMap& clips) {
    const auto snapshot = std::make_shared<const SvgNode>(node);
    collectClipsFrom(snapshot, *snapshot, clips);
}

void removeSvgDefinitionChildren(SvgNode& root) {
    std::erase_if(root.children, [](const SvgNode& child) { return isSvgDefinitionElement(child); });
}

bool isSvgDefinitionElement(const SvgNode& node) { return nameIn(node, {"clipPath", "mask", "symbol", "pattern"}); }

bool isSvgNonRenderingElement(const SvgNode& node) {
    return node.name.empty() || nameIn(node, {"defs", "title", "desc", "style", "metadata", "linearGradient", "radialGradient",
                                              "clipPath", "mask", "filter", "symbol", "pattern"});
}

std::string svgClipPathId(const SvgNode& node) {
    const std::string* value = findSvgAttribute(node, "clip-path");
    if (!value || value->size() <= 4) return {};
    const size_t start = value->find("url(#");
    if (start == std::string::npos) return {};
    // For "url(#a)" start is 0 and close is 6, which leaves one character from position 5: "a".
    const size_t close = value->find(')', start + 5);
    if (close == std::string::npos) return {};
    return value->substr(start + 5, close - start - 5);
}

// Makes the subtree opaque black without strokes, so that the alpha of the drawn result is the
// area its fills cover.
void makeSvgMaskShape(SvgNode& node) {
    if (node.name.empty()) return;
    setSvgAttribute(node, "fill", "#000000");
    setSvgAttribute(node, "fill-opacity", "1");
    setSvgAttribute(node, "opacity", "1");
    setSvgAttribute(node, "stroke", "none");
    // A style would take precedence over the attributes set above.
    removeSvgAttribute(node, "style");
    removeSvgAttribute(node, "clip-path");
    for (SvgNode& child : node.children) makeSvgMaskShape(child);
}

void setSvgAttribute(SvgNode& node, const std::string& name, const std::string& value) {
    for (auto& attribute : node.attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    node.attributes.emplace_back(name, value);
}

// Removes every attribute of that name, while setSvgAttribute changes just the first.
void removeSvgAttribute(SvgNode& node, const std::string& name) {
    std::erase_if(node.attributes, [&](const auto& attribute) { return attribute.first == name; });
}

const std::string* findSvgAttribute(const SvgNode& node, const std::string& name) {
    for (const auto& attribute : node.attributes)
        if (attribute.first == name) return &attribute.second;
    return nullptr;
}

// Counts the node itself and runs of text as well, as the parser does.
size_t countSvgNodes(const SvgNode& node) {
    size_t n = 1;
    for (const SvgNode& child : node.children) n += countSvgNodes(child);
    return n;
}
