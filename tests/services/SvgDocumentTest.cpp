// The SVG pre-processor: parser, writer and rewriting passes, checked through
// the text they write back.
#include "services/SvgDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Returns an empty optional when the parse fails, so a test can tell failure from an empty tree.
// Callers often pass a literal, which becomes a temporary string that is gone when the result is
// used. The nodes therefore have to hold their own text and not point into the input.
std::optional<SvgNode> parse(const std::string& text) {
    SvgParser parser{text, 0};
    SvgNode root;
    if (!parseSvgXml(parser, root)) return std::nullopt;
    return root;
}

std::string write(const SvgNode& node) {
    std::string out;
    serializeSvgNode(node, out);
    return out;
}

// Steps on by one character after a match, so overlapping matches would count separately. The tags
// searched for here cannot overlap themselves.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs the passes in the order the rasteriser does, without a budget.
std::string expanded(const std::string& text) {
    auto root = parse(text);
    EXPECT_TRUE(root) << text;
    if (!root) return {};
    // Ids are gathered before any use is expanded, so a target is copied in the form it had in the
    // source.
    SvgNodeMap ids;
    collectSvgIds(*root, ids);
    expandSvgUse(*root, ids, 0);
    return write(*root);
}

TEST(SvgParser, ReadsAndWritesBackTheDocumentsEdgeCases) {
    // A closing tag ends the innermost open element whatever its name. In `<svg><g></other></svg>`
    // the first closes g and the second svg, while in `<svg><g></svg>` the single closing tag is
    // spent on g and svg stays open, so the parse fails. Entities are kept as written, not
    // decoded, and values come back in double quotes unless they contain one. Text before the root
    // is skipped and text after it is not read.
    const struct {
        const char* input;
        const char* written;  // null: the parse fails
    } cases[] = {
        {"<?xml version='1.0'?>\n<!-- made by hand -->\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">\n<svg a=\"1\"/>", "<svg a=\"1\"/>"},
        {"<?xml version='1.0' <svg/>", nullptr},
        {"<!-- never closed <svg/>", nullptr},
        {"<!DOCTYPE svg <svg/>", nullptr},  // the declaration ends at the first '>'
        {"<!DOCTYPE svg [<!ENTITY e \"x\">]><svg/>", "<svg/>"},
        {"<svg><g></other></svg>", "<svg><g/></svg>"},
        {"<svg><g></svg>", nullptr},
        {"<svg><g/>", nullptr},
        {"<svg>text", nullptr},
        {"<svg a b=c/>", "<svg a=\"\" b=\"c\"/>"},
        {"<svg b=c>x</svg>", "<svg b=\"c\">x</svg>"},
        {"<svg a=/>", "<svg a=\"\"/>"},
        {"<svg a = 'x' >y</svg>", "<svg a=\"x\">y</svg>"},
        {"<svg t='say \"hi\"'/>", "<svg t='say \"hi\"'/>"},
        {"<svg t=\"&amp;&#x41;&unknown;\">a &lt; b &#169;</svg>", "<svg t=\"&amp;&#x41;&unknown;\">a &lt; b &#169;</svg>"},
        {"<svg><style><![CDATA[ rect > circle { fill: red } ]]></style></svg>",
         "<svg><style><![CDATA[ rect > circle { fill: red } ]]></style></svg>"},
        {"<svg><![CDATA[ never closed </svg>", nullptr},
        {"<svg><!-- gone --><g/></svg>", "<svg><g/></svg>"},
        {"<svg>\n  <g/>\n</svg>", "<svg>\n  <g/>\n</svg>"},
        {"<svg a=\"1\" a=\"2\"/>", "<svg a=\"1\" a=\"2\"/>"},
        {"junk before <svg/>", "<svg/>"},
        {"<svg/>not read <<", "<svg/>"},
        {"<SVG width='3'/>", "<SVG width=\"3\"/>"},
        {"<svg:svg xlink:href='#a'/>", "<svg:svg xlink:href=\"#a\"/>"},
        {"<svg/ >", nullptr},
        {"<svg a=\"x/>", nullptr},
        {"< svg/>", nullptr},
        {"<svg =\"x\"/>", nullptr},
        {"<svg a=", nullptr},
        {"<svg", nullptr},
        {"", nullptr},
        {" \t\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto root = parse(c.input);
        // Has to be fatal: past this point a parsed root implies a non-null expected text, which
        // the comparison below needs.
        ASSERT_EQ(root.has_value(), c.written != nullptr);
        if (root) {
            EXPECT_EQ(write(*root), c.written);
        }
    }
}

TEST(SvgParser, AllowsSixtyFourLevelsBelowTheRoot) {
    const auto nested = [](int levels) {
        std::string text = "<svg>";
        for (int i = 0; i < levels; ++i) text += "<g>";
        // The innermost group needs content, since the writer would shorten an empty one to `<g/>`
        // and the text would no longer match the input.
        text += "x";
        for (int i = 0; i < levels; ++i) text += "</g>";
        return text + "</svg>";
    };
    const auto deepest = parse(nested(64));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(write(*deepest), nested(64));
    EXPECT_FALSE(parse(nested(65)));
}

// The node budget holds while parsing: a drawing of twice as many tiny elements
// fails about halfway through the text, before its tree would take the memory.
TEST(SvgParser, StopsAtTheNodeBudgetWhileParsing) {
    std::string text = "<svg>";
    for (int i = 0; i < 200000; ++i) text += "<g/>";
    text += "</svg>";
    SvgParser parser{text, 0};
    parser.maxNodes = 100000;
    SvgNode root;
    EXPECT_FALSE(parseSvgXml(parser, root));
    // The counter reaches one past the limit, because the node that breaks the budget is counted
    // before it is refused. The root is node 1, so node 100001 is the 100000th `<g/>`.
    EXPECT_EQ(parser.nodes, 100001u);
    // That element starts at 5 + 99999 * 4 = 400001 and half of the 800011 characters is 400005,
    // so the 16 spare characters leave room for the parser to stop inside or just after the tag.
    EXPECT_LT(parser.pos, text.size() / 2 + 16);
    EXPECT_LE(root.children.size(), 100000u);

    // Within the budget the same kind of drawing parses whole: root, elements and text all count.
    SvgParser fits{"<svg><g/>x<g/></svg>", 0};
    // Exactly the need of this text: svg, g, the text x and the second g. A limit equal to the
    // count passes, and 3 fails below.
    fits.maxNodes = 4;
    SvgNode small;
    EXPECT_TRUE(parseSvgXml(fits, small));
    EXPECT_EQ(fits.nodes, 4u);
    SvgParser tight{"<svg><g/>x<g/></svg>", 0};
    tight.maxNodes = 3;
    // The assignment hands over an emptied node, so nothing from the successful parse above is
    // left in it.
    EXPECT_FALSE(parseSvgXml(tight, small = SvgNode{}));
}

TEST(SvgParser, ReadSvgNameStopsAtTheNameDelimiters) {
    // The position ends on the delimiter, not past it, so the caller still sees the `=`, `/` or
    // `>`. A colon belongs to the name, and the end of the text ends a name too.
    const struct {
        const char* text;
        const char* name;
        size_t pos;
    } cases[] = {{"abc def", "abc", 3}, {"a=b", "a", 1}, {"ab/>", "ab", 2}, {"ab>", "ab", 2}, {"x:y\tz", "x:y", 3}, {"tail", "tail", 4}, {"", "", 0}};
    for (const auto& c : cases) {
        SvgParser parser{c.text, 0};
        EXPECT_EQ(readSvgName(parser), c.name);
        EXPECT_EQ(parser.pos, c.pos);
    }
}

TEST(SvgWriter, SerializeSvgPutsDefinitionsBeforeTheGroup) {
    const auto root = parse("<svg w=\"1\"><defs id=\"d\"/><rect/><circle/></svg>");
    ASSERT_TRUE(root);
    // Pointers into the parsed tree, so the root's children must stay in place until the text is
    // written.
    const std::vector<const SvgNode*> definitions{&root->children[0]};
    // The group is written in the order given, circle before rect, not in document order. The root
    // supplies its name and attributes, but its own children are not written unless passed in.
    EXPECT_EQ(serializeSvg(*root, definitions, {root->children[2], root->children[1]}),
              "<svg w=\"1\"><defs id=\"d\"/><circle/><rect/></svg>");
    EXPECT_EQ(serializeSvg(*root, {}, {}), "<svg w=\"1\"/>");
}

TEST(SvgAttributes, SetReplacesTheFirstAndRemoveDropsAll) {
    // The repeated `a` shows the difference: setting changes the first and leaves the 3 in place,
    // removing takes out both. A name not yet present is appended at the end.
    SvgNode node{"rect", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, {}, {}};
    setSvgAttribute(node, "a", "x");
    setSvgAttribute(node, "c", "y");
    EXPECT_EQ(write(node), "<rect a=\"x\" b=\"2\" a=\"3\" c=\"y\"/>");
    removeSvgAttribute(node, "a");
    EXPECT_EQ(write(node), "<rect b=\"2\" c=\"y\"/>");
    ASSERT_NE(findSvgAttribute(node, "c"), nullptr);
    EXPECT_EQ(*findSvgAttribute(node, "c"), "y");
    EXPECT_EQ(findSvgAttribute(node, "a"), nullptr);
}

TEST(SvgUse, IsReplacedByAGroupHoldingACopyOfItsTarget) {
    // The copy loses its id, and the use's own transform comes before the translation made from x
    // and y, where a missing or empty one counts as 0. Of a repeated x the last counts, but of a
    // repeated id the first element does. The use's id, width and height are dropped, a symbol is
    // copied as a g, and a use without a usable target disappears.
    const struct {
        const char* input;
        const char* written;
    } cases[] = {
        {"<svg><rect id=\"r\" width=\"1\"/><use href=\"#r\" x=\"5\"/></svg>",
         "<svg><rect id=\"r\" width=\"1\"/><g transform=\"translate(5 0)\"><rect width=\"1\"/></g></svg>"},
        {"<svg><rect id=\"r\"/><use xlink:href=\"#r\" transform=\"scale(2)\" y=\"3\" fill=\"red\" id=\"u\" width=\"9\" height=\"9\"/></svg>",
         "<svg><rect id=\"r\"/><g transform=\"scale(2) translate(0 3)\" fill=\"red\"><rect/></g></svg>"},
        {"<svg><rect id=\"r\"/><use href=\"#r\" x=\"1\" x=\"2\" y=\"\"/></svg>",
         "<svg><rect id=\"r\"/><g transform=\"translate(2 0)\"><rect/></g></svg>"},
        {"<svg><symbol id=\"s\" viewBox=\"0 0 1 1\"><circle r=\"1\"/></symbol><use href=\"#s\"/></svg>",
         "<svg><symbol id=\"s\" viewBox=\"0 0 1 1\"><circle r=\"1\"/></symbol><g><g viewBox=\"0 0 1 1\"><circle r=\"1\"/></g></g></svg>"},
        {"<svg><use href=\"#none\"/><rect id=\"r\"/><use href=\"r\"/><use/></svg>", "<svg><rect id=\"r\"/></svg>"},
        // An href that is not a fragment hides a valid xlink:href.
        {"<svg><rect id=\"r\"/><use href=\"#\" xlink:href=\"#r\"/></svg>", "<svg><rect id=\"r\"/></svg>"},
        {"<svg><rect id=\"a\" width=\"1\"/><rect id=\"a\" width=\"2\"/><use href=\"#a\"/></svg>",
         "<svg><rect id=\"a\" width=\"1\"/><rect id=\"a\" width=\"2\"/><g><rect width=\"1\"/></g></svg>"},
        // Uses inside the copied content are expanded in turn, from copies taken before any expansion.
        {"<svg><defs><circle id=\"c\"/><g id=\"two\"><use href=\"#c\"/></g></defs><use href=\"#two\"/></svg>",
         "<svg><defs><circle id=\"c\"/><g id=\"two\"><g><circle/></g></g></defs><g><g><g><circle/></g></g></g></svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(expanded(c.input), c.written);
    }
}

TEST(SvgUse, ReferringToItsOwnAncestorStopsAtTheDepthLimit) {
    // The source group keeps its id and is written `<g id="a">`, so the search for `<g>` counts
    // just the groups made by expansion.
    const std::string text = expanded("<svg><g id=\"a\"><use href=\"#a\"/></g></svg>");
    // Each of the 17 copies adds the use's group and the copied group.
    EXPECT_EQ(occurrences(text, "<g>"), 34u);
    // The innermost use stays in the tree once the limit is reached, unlike a use with no target,
    // which is removed.
    EXPECT_EQ(occurrences(text, "<use href=\"#a\"/>"), 1u);
}

TEST(SvgUse, WithABudgetAnAncestorReferenceIsNotExpanded) {
    // Covers a direct parent, the root itself and an ancestor two levels up.
    for (const char* input : {"<svg><g id=\"a\"><rect/><use href=\"#a\"/></g></svg>",
                              "<svg id=\"root\"><use href=\"#root\"/></svg>",
                              "<svg><g id=\"a\"><g id=\"b\"><use href=\"#a\"/></g></g></svg>"}) {
        SCOPED_TRACE(input);
        auto root = parse(input);
        ASSERT_TRUE(root);
        SvgNodeMap ids;
        collectSvgIds(*root, ids);
        SvgBudget budget;
        expandSvgUse(*root, ids, 0, &budget);
        // The reference is recognised and left as it was. Expanding it until the budget ran out
        // would set this flag.
        EXPECT_FALSE(budget.exceeded);
        EXPECT_EQ(write(*root), input);
    }
    // A use of an element that itself holds an ancestor reference expands once.
    auto root = parse("<svg><g id=\"a\"><use href=\"#a\"/></g><use href=\"#a\"/></svg>");
    ASSERT_TRUE(root);
    SvgNodeMap ids;
    collectSvgIds(*root, ids);
    SvgBudget budget;
    expandSvgUse(*root, ids, 0, &budget);
    // The last use sits outside `a`, so it expands. The copied group has no id any more, yet the
    // use inside it still counts as a reference to its own container and is kept.
    EXPECT_EQ(write(*root), "<svg><g id=\"a\"><use href=\"#a\"/></g><g><g><use href=\"#a\"/></g></g></svg>");
}

TEST(SvgUse, AFanOutBombSpendsTheBudgetAndStops) {
    std::string text = "<svg><defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    // Each level uses the one below ten times, so expanding `l12` in full would give 10^12 rects
    // from a source tree of 136 nodes.
    for (int level = 1; level <= 12; ++level) {
        text += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) text += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        text += "</g>";
    }
    text += "</defs><use href=\"#l12\"/></svg>";
    auto root = parse(text);
    ASSERT_TRUE(root);
    SvgNodeMap ids;
    collectSvgIds(*root, ids);
    SvgBudget budget;
    budget.maxNodes = 5000;
    expandSvgUse(*root, ids, 0, &budget);
    EXPECT_TRUE(budget.exceeded);
    // Looser than the budget of 5000 on purpose of the check: it bounds the whole tree, source
    // nodes included, without fixing where expansion stops.
    EXPECT_LT(countSvgNodes(*root), 20000u);
}

TEST(SvgClipPaths, FirstOfAnIdWinsAndTopLevelDefinitionsAreRemoved) {
    auto root = parse(
        "<svg><clipPath id=\"c\"><circle r=\"1\"/><clipPath id=\"inner\"/></clipPath><clipPath id=\"c\"><rect/></clipPath>"
        "<clipPath><rect id=\"noid\"/></clipPath><defs><clipPath id=\"d\"><rect/></clipPath></defs>"
        "<mask id=\"m\"/><symbol id=\"s\"/><pattern id=\"p\"/><g><clipPath id=\"deep\"/><mask/></g><rect/></svg>");
    ASSERT_TRUE(root);
    SvgNodeMap clips;
    collectSvgClipPaths(*root, clips);
    // These are `c`, `d` and `deep`. The second `c`, the clipPath without an id and `inner`, which
    // lies within another clipPath, add no entry.
    EXPECT_EQ(clips.size(), 3u);
    ASSERT_TRUE(clips.count("c"));
    EXPECT_EQ(write(*clips.at("c")), "<clipPath id=\"c\"><circle r=\"1\"/><clipPath id=\"inner\"/></clipPath>");
    EXPECT_TRUE(clips.count("d"));
    EXPECT_TRUE(clips.count("deep"));

    // Looks at the root's direct children and goes no deeper, so the clipPath in defs and the
    // clipPath and mask in the g survive.
    removeSvgDefinitionChildren(*root);
    EXPECT_EQ(write(*root), "<svg><defs><clipPath id=\"d\"><rect/></clipPath></defs><g><clipPath id=\"deep\"/><mask/></g><rect/></svg>");
    // The map holds copies: the tree's changes do not reach it.
    root->children.clear();
    EXPECT_EQ(write(*clips.at("d")), "<clipPath id=\"d\"><rect/></clipPath>");
}

TEST(SvgClipPaths, ClipPathIdReadsOnlyTheOwnAttribute) {
    // Spaces around the reference are ignored, but without the `#`, a name or the closing bracket
    // the id is empty. Of a repeated attribute the first counts.
    const struct {
        const char* element;
        const char* id;
    } cases[] = {
        {"<g clip-path=\"url(#c)\"/>", "c"},
        {"<g clip-path=\" url(#my-clip) \"/>", "my-clip"},
        {"<g clip-path=\"url(#c\"/>", ""},
        {"<g clip-path=\"url(#)\"/>", ""},
        {"<g clip-path=\"url(c)\"/>", ""},
        {"<g clip-path=\"none\"/>", ""},
        {"<g clip-path=\"url(#a)\" clip-path=\"url(#b)\"/>", "a"},
        {"<g style=\"clip-path:url(#c)\"/>", ""},
        {"<g/>", ""},
    };
    for (const auto& c : cases) {
        const auto node = parse(c.element);
        ASSERT_TRUE(node) << c.element;
        EXPECT_EQ(svgClipPathId(*node), c.id) << c.element;
    }
}

TEST(SvgClipPaths, MaskShapesAreOpaqueBlackWithoutOutline) {
    // The style has to go because CSS would override the new fill attribute. Existing attributes
    // are changed in place and missing ones appended, which is why the two elements list them in
    // different orders. Children are treated the same way, and text is left alone.
    auto node = parse("<g fill=\"red\" style=\"fill:blue\" clip-path=\"url(#a)\"><circle stroke=\"blue\" opacity=\".5\"/>text</g>");
    ASSERT_TRUE(node);
    makeSvgMaskShape(*node);
    EXPECT_EQ(write(*node),
              "<g fill=\"#000000\" fill-opacity=\"1\" opacity=\"1\" stroke=\"none\">"
              "<circle stroke=\"none\" opacity=\"1\" fill=\"#000000\" fill-opacity=\"1\"/>text</g>");
}

TEST(SvgElements, DefinitionAndNonRenderingNames) {
    // Each definition element here is also non-rendering, but not the reverse. Names match
    // exactly, so `clippath` and `svg:defs` are ordinary elements, while an empty name counts as
    // non-rendering.
    const struct {
        const char* name;
        bool definition;
        bool nonRendering;
    } cases[] = {
        {"clipPath", true, true},   {"mask", true, true},         {"symbol", true, true},          {"pattern", true, true},
        {"defs", false, true},      {"title", false, true},       {"desc", false, true},           {"style", false, true},
        {"metadata", false, true},  {"linearGradient", false, true}, {"radialGradient", false, true}, {"filter", false, true},
        {"", false, true},          {"g", false, false},          {"rect", false, false},          {"clippath", false, false},
        {"svg:defs", false, false}, {"use", false, false},
    };
    for (const auto& c : cases) {
        const SvgNode node{c.name, {}, {}, {}};
        EXPECT_EQ(isSvgDefinitionElement(node), c.definition) << c.name;
        EXPECT_EQ(isSvgNonRenderingElement(node), c.nonRendering) << c.name;
    }
}

}  // namespace
