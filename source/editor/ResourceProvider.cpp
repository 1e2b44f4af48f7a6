// Looks a request up in the embedded page table: the four page files by their
// exact paths first, then any original file name ending with the path.
#include "editor/ResourceProvider.h"

#include <BinaryData.h>

namespace
{
// One page file: the request path it answers (without the leading slash, as pathOfRequest returns
// it), the BinaryData resource that holds it, and the MIME type it is served with.
struct ExactPath
{
    const char* path;
    const char* resourceName;
    const char* mimeType;
};

// Two of these files share the file name index.js (index_js and index_js2), so each full path is
// mapped to its own resource before the name search runs.
const ExactPath exactPaths[] {
    { "index.html",                      "index_html",              "text/html" },
    { "js/index.js",                     "index_js",                "text/javascript" },
    { "js/juce/index.js",                "index_js2",               "text/javascript" },
    { "js/juce/check_native_interop.js", "check_native_interop_js", "text/javascript" },
};

// Any extension not listed here is served as text/plain; only files found by the name search use
// this.
juce::String mimeTypeForPath (const juce::String& path)
{
    if (path.endsWithIgnoreCase (".html")) return "text/html";
    if (path.endsWithIgnoreCase (".js"))   return "text/javascript";
    if (path.endsWithIgnoreCase (".css"))  return "text/css";
    if (path.endsWithIgnoreCase (".png"))  return "image/png";
    return "text/plain";
}

// Copies the embedded bytes into the resource; an unknown name or a zero-length resource gives
// nothing, so the request goes unanswered.
std::optional<juce::WebBrowserComponent::Resource> makeResource (const char* resourceName, const juce::String& mimeType)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);

    if (data == nullptr || size < 1)
        return std::nullopt;

    const auto* bytes = reinterpret_cast<const std::byte*> (data);
    return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + size), mimeType };
}

// Examples: "<root>js/index.js" becomes "js/index.js", "" or "/" becomes "index.html", and
// "/img/a.png" becomes "img/a.png".
juce::String pathOfRequest (const juce::String& request)
{
    auto path = request;
    const auto& root = juce::WebBrowserComponent::getResourceProviderRoot();

    if (root.isNotEmpty() && path.contains (root))
        path = path.fromFirstOccurrenceOf (root, false, false);

    if (path.isEmpty() || path == "/")
        path = "/index.html";

    // The slash is added first so that substring (1) always drops exactly one leading slash.
    if (! path.startsWith ("/"))
        path = "/" + path;

    return path.substring (1);
}
} // namespace

std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& request)
{
    const auto path = pathOfRequest (request);

    for (const auto& exact : exactPaths)
        if (path == exact.path)
            return makeResource (exact.resourceName, exact.mimeType);

    // Any other path is matched against the embedded files' original names in table order, and the
    // first name ending with the path wins.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* originalName = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]);

        if (originalName != nullptr && juce::String::fromUTF8 (originalName).endsWith (path))
            return makeResource (BinaryData::namedResourceList[i], mimeTypeForPath (path));
    }

    return std::nullopt;
}
