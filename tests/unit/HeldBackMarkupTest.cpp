// When the reader may give the parser a whole text instead of chunks: only
// when no chunk end but the last can fall further than the limit into a piece
// of markup. Chunks of 4 bytes and a limit of 8 keep the texts short.
#include <gtest/gtest.h>

#include "presets/HeldBackMarkup.h"

#include <string>

TEST (HeldBackMarkup, WholeOnlyWhereNoChunkEndFallsFarIntoMarkup)
{
    struct Case
    {
        const char* label;
        std::string text;
        bool whole;
    };
    const Case cases[] {
        { "short tags", "<a><b></b><c/></a>", true },
        { "text between tags", "<a>text<b/>text</a>", true },
        { "one chunk holds anything", "<!<>", true },
        { "a start tag running 9 bytes past its '<' at a chunk end", "<a><bcdefghijk/></a>", false },
        { "a start tag ending just inside", "<a><bcdef/></a>", true },
        { "a chunk end that only the last chunk's end passes", "<abcdefghijk/>", false },
        // A '<' inside a comment, processing instruction or CDATA section
        // starts nothing: each counts from its own '<' to its end.
        { "a comment holding '<' that runs 9 bytes past its '<' at a chunk end", "<a><!--<b>--></a>", false },
        { "a short comment holding '<'", "<a><!--<--><b/></a>", true },
        { "a processing instruction", "<a><?p <b>?></a>", false },
        { "a short processing instruction holding '<'", "<a><?p<?>  </a>", true },
        { "a CDATA section", "<a><![CDATA[<b>]]></a>", false },
        { "an unclosed comment", "<a><!--<b><b><b><b>", false },
        { "a document type", "<!DOCTYPE a><a/>", false },
        { "a '<!' that is no comment or CDATA", "<a><!x><b/><c/>", false },
        { "a declaration ending in the first chunk", "<?\?><a><b/></a>", true },
        { "a declaration ending in the second chunk", "<?xml?><a><b/></a>", true },
        { "a declaration running past the limit", "<?xml       ?><a/>", false },
        { "a processing instruction after the start", " <?x?><a><b/></a>", true },
        { "no '<' before the first chunk end", "     <a><b/></a>", false },
        { "a '<' as the last byte", "<a><b/></a><", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (markupHeldBackStaysWithin (c.text.data(), c.text.size(), 4, 8), c.whole) << c.label;

    // Past the given number of pieces, the scan gives up.
    const std::string pieces = "<a><b/><!----><?p?></a>";
    EXPECT_TRUE (markupHeldBackStaysWithin (pieces.data(), pieces.size(), 4, 8, 5));
    EXPECT_FALSE (markupHeldBackStaysWithin (pieces.data(), pieces.size(), 4, 8, 4));
}
