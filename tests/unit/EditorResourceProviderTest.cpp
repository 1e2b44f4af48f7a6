// The resource provider against a table of requests: exact paths, the root,
// tail matches, unknown paths, MIME types and sizes.
#include "editor/ResourceProvider.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
// One request and the binary resource it should be answered with.
struct ResourceCase
{
    juce::String request;
    const char* resourceName; // nullptr: nothing is served
    // Left null together with resourceName for requests that must not be served.
    const char* mimeType;
};

// Lets GoogleTest name the failing request in its messages instead of printing raw bytes.
std::ostream& operator<< (std::ostream& os, const ResourceCase& c)
{
    return os << "request \"" << c.request << "\"";
}

juce::String root() { return juce::WebBrowserComponent::getResourceProviderRoot(); }

std::vector<ResourceCase> resourceCases()
{
    // Empty, "/" and the root all serve the page; bare tails like "A.png" or "x.html" match the
    // end of a stored name; matching is case-sensitive, and queries, fragments and unknown
    // directories are not stripped, so those requests are refused.
    return {
        { "",                                    "index_html",              "text/html" },
        { "/",                                   "index_html",              "text/html" },
        { root(),                                "index_html",              "text/html" },
        { "/index.html",                         "index_html",              "text/html" },
        { root() + "js/index.js",                "index_js",                "text/javascript" },
        { "/js/juce/index.js",                   "index_js2",               "text/javascript" },
        { "js/juce/check_native_interop.js",     "check_native_interop_js", "text/javascript" },
        { "index.js",                            "index_js",                "text/javascript" }, // never the bridge
        { "check_native_interop.js",             "check_native_interop_js", "text/javascript" },
        { "keycapA.png",                         "keycapA_png",             "image/png" },
        { "/keycapA.png",                        "keycapA_png",             "image/png" },
        { "A.png",                               "keycapA_png",             "image/png" },
        { "png",                                 "keycapA_png",             "text/plain" },
        { "x.html",                              "index_html",              "text/html" },
        { "KEYCAPA.PNG",                         nullptr,                   nullptr },
        { "JS/INDEX.JS",                         nullptr,                   nullptr },
        { "web/index.html",                      nullptr,                   nullptr },
        { "index.html?x=1",                      nullptr,                   nullptr },
        { "index.html#top",                      nullptr,                   nullptr },
        { "//",                                  nullptr,                   nullptr },
        { "style.css",                           nullptr,                   nullptr },
        { "https://example.org/js/index.js",     nullptr,                   nullptr },
    };
}

class ResourceProviderTest : public ::testing::TestWithParam<ResourceCase> {};

TEST_P (ResourceProviderTest, ServesTheTableEntryWithItsMimeTypeAndExactBytes)
{
    const auto& c = GetParam();
    // An empty optional means the provider refuses the request.
    const auto resource = getResource (c.request);

    if (c.resourceName == nullptr)
    {
        EXPECT_FALSE (resource.has_value());
        return;
    }

    ASSERT_TRUE (resource.has_value());
    EXPECT_EQ (resource->mimeType, juce::String (c.mimeType));

    // Compares size and then every byte against the embedded resource, so a truncated or wrong
    // file fails even with the right MIME type.
    int size = 0;
    const auto* expected = BinaryData::getNamedResource (c.resourceName, size);
    ASSERT_NE (expected, nullptr);
    ASSERT_EQ ((int) resource->data.size(), size);
    EXPECT_EQ (std::memcmp (resource->data.data(), expected, (size_t) size), 0);
}

INSTANTIATE_TEST_SUITE_P (Requests, ResourceProviderTest, ::testing::ValuesIn (resourceCases()));

TEST (ResourceTable, HoldsThePageFilesInOrderUnderTheirOriginalNames)
{
    // Two resources share the original name "index.js"; the table's order and distinct symbolic
    // names tell them apart.
    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "index_html", "index.html" },
        { "keycapA_png", "keycapA.png" },
        { "index_js", "index.js" },
        { "index_js2", "index.js" },
        { "check_native_interop_js", "check_native_interop.js" },
    };

    // Checked first so the loop below cannot index past `expected`.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) expected.size());

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        EXPECT_EQ (juce::String (BinaryData::namedResourceList[i]), expected[(size_t) i].first);
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i])),
                   expected[(size_t) i].second);

        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT (size, 0);
    }

    // Starts non-zero so the check below proves an unknown name resets the size to 0.
    int size = 42;
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("unknown"), nullptr);
}

TEST (ResourceTable, HeaderImageIsAPng)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("keycapA_png", size);
    // More than eight bytes guarantees the signature comparison reads within the resource.
    ASSERT_GT (size, 8);
    // Compares the first eight bytes with the PNG file signature.
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
}
} // namespace

#include "editor/PageWebView.h"

namespace
{
TEST (PageNavigation, StaysWithinTheResourceRootAndBlankPage)
{
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    // The resource root and paths below it, even with a query, stay allowed, as does the blank
    // page; other schemes, other hosts and an empty URL are refused.
    const std::vector<std::pair<juce::String, bool>> cases {
        { root, true },
        { root + "index.html", true },
        { root + "js/index.js?x=1", true },
        { "about:blank", true },
        { "https://example.org/", false },
        { "file:///etc/passwd", false },
        { "data:text/html,<script>1</script>", false },
        { "juce://juce.backend.example.org/", false },
        { "", false },
    };

    for (const auto& [url, allowed] : cases)
        EXPECT_EQ (isNavigationAllowed (url), allowed) << url;
}
} // namespace
