// Random and mutated texts through the parser, the writer and the passes: no
// crash, and whatever parses writes back to a text that parses to the same.
#include "services/SvgDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Between them these hold nested uses, a group that refers to itself, CDATA, and unquoted, missing
// and single-quoted values.
const char* const seeds[] = {
    "<?xml version='1.0'?><!DOCTYPE svg><svg width=\"10\" height=\"10\"><defs><rect id=\"r\" width=\"2\"/>"
    "<symbol id=\"s\"><use href=\"#r\"/></symbol></defs><clipPath id=\"c\"><circle r=\"3\"/></clipPath>"
    "<use href=\"#s\" x=\"1\"/><g clip-path=\"url(#c)\" transform=\"scale(2)\"><use xlink:href=\"#r\" y=\"2\"/></g></svg>",
    "<svg><style><![CDATA[ a > b ]]></style><!-- c --><g id=\"a\"><use href=\"#a\"/></g>text &amp; more</svg>",
    "<svg a=b c d='\"'><g><g><g/></g></g></svg>",
};

// Makes one to six edits: erase, insert a piece, overwrite a byte or duplicate a stretch. The
// position may equal the length, which is valid for an insert but not for an overwrite.
std::string mutate(std::string text, std::mt19937& rng) {
    static const std::string pieces[] = {"<", ">", "/", "=", "\"", "'", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<use href=\"#a\"/>",
                                         "<g id=\"a\">", "</g>", "clip-path=\"url(#c)\"", " ", "#", "url(#"};
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 4) {
        case 0:
            if (!text.empty() && at < text.size()) text.erase(at, 1 + rng() % 8);
            break;
        case 1: text.insert(at, pieces[rng() % std::size(pieces)]); break;
        case 2:
            if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
            break;
        default:
            if (!text.empty()) {
                const size_t from = rng() % text.size();
                // `substr` cuts the length at the end of the text and returns a separate string,
                // so inserting it into its own source is fine.
                text.insert(at, text.substr(from, rng() % 32));
            }
        }
    }
    return text;
}

std::string randomText(std::mt19937& rng) {
    static const char alphabet[] = "<>/=\"' !-?[]CDATAsvgu#(){}abc\n\t";
    std::string text;
    const size_t n = rng() % 200;
    // The last array element is the terminating null, hence the minus one. A length of 0 gives an
    // empty text.
    for (size_t i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    return text;
}

// The writer picks one quote character per value, so a value holding both
// kinds cannot come back the same.
bool hasBothQuotes(const SvgNode& node) {
    for (const auto& attribute : node.attributes)
        if (attribute.second.find('"') != std::string::npos && attribute.second.find('\'') != std::string::npos) return true;
    for (const SvgNode& child : node.children)
        if (hasBothQuotes(child)) return true;
    return false;
}

void runPasses(const std::string& text) {
    SvgParser parser{text, 0};
    SvgNode root;
    // A rejected text is a valid outcome.
    if (!parseSvgXml(parser, root)) return;
    ASSERT_LE(parser.pos, text.size());

    const bool exact = !hasBothQuotes(root);
    std::string written;
    serializeSvgNode(root, written);
    if (exact) {
    SvgParser again{written, 0};
    SvgNode reparsed;
    ASSERT_TRUE(parseSvgXml(again, reparsed)) << written;
    std::string rewritten;
    serializeSvgNode(reparsed, rewritten);
    // Compares the two written forms, not the input, because writing normalises: `a=b` becomes
    // `a="b"`.
    ASSERT_EQ(rewritten, written);
    }

    SvgNodeMap ids, clips;
    collectSvgIds(root, ids);
    SvgBudget budget;
    budget.maxNodes = 20'000;
    expandSvgUse(root, ids, 0, &budget);
    // Runs after expansion, so the clips hold expanded content, and before the removal below,
    // which takes the top-level clipPaths out of the tree.
    collectSvgClipPaths(root, clips);
    removeSvgDefinitionChildren(root);
    for (auto& [id, clip] : clips) {
        // The mask pass rewrites its node, so it gets a copy and the map keeps the original.
        SvgNode copy = *clip;
        makeSvgMaskShape(copy);
        svgClipPathId(copy);
    }
    std::vector<const SvgNode*> definitions;
    // Stores pointers into the root's children, which must not change before the text is written.
    for (const SvgNode& child : root.children)
        if (isSvgNonRenderingElement(child)) definitions.push_back(&child);
    const std::string piece = serializeSvg(root, definitions, {});
    SvgParser pieceParser{piece, 0};
    SvgNode pieceRoot;
    if (exact) {
        ASSERT_TRUE(parseSvgXml(pieceParser, pieceRoot)) << piece;
    }
}

TEST(SvgRandomInput, ParserWriterAndPassesHoldUp) {
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 4000; ++i) {
        // One round in four is random text and the others mutate a seed. As 4 and 3 share no
        // factor, the three seeds get equal turns.
        const std::string text = i % 4 == 0 ? randomText(rng) : mutate(seeds[static_cast<size_t>(i) % std::size(seeds)], rng);
        SCOPED_TRACE(text);
        runPasses(text);
        // A fatal assertion leaves just `runPasses`, so the loop has to stop itself at the first
        // failing text.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
