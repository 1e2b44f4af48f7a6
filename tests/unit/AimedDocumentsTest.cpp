// Documents whose content, not their size, is aimed at the reader's work:
// names and values chosen to fall together in the tables that look them up,
// names that JUCE's pool of names (shared by every instance) holds in the
// worst order, and text in encodings other than UTF-8. Each is decided well
// within half a second of CPU time through the real entry points, and so is
// the next load of what the processor saved after reading it.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/StateFile.h"
#include "presets/UntrustedXmlReader.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr double maxCpuSeconds = 0.5;

template <typename Work>
double cpuSecondsOf (Work&& work)
{
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    };
    const auto start = now();
    work();
    return now() - start;
}

const std::string nameAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Names of 64 bytes (the longest a patch keeps) whose 64-bit FNV-1a hashes
// all leave the same remainder by bucketCount: one bucket of a
// std::unordered_map with that many buckets, where every lookup walks the
// names before it. Five last characters vary; the divisibility test by the
// inverse of the odd bucket count saves a division per candidate.
std::vector<std::string> namesInOneFnvBucket (size_t count, std::uint64_t bucketCount)
{
    const std::string prefix = "aimed_" + std::string (64 - 6 - 5, 'n');
    std::uint64_t start = 14695981039346656037u;
    for (const auto c : prefix)
        start = (start ^ static_cast<unsigned char> (c)) * 1099511628211u;

    std::uint64_t inverse = bucketCount; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - bucketCount * inverse;
    const auto limit = ~std::uint64_t { 0 } / bucketCount;
    constexpr std::uint64_t target = 7;

    std::vector<std::string> names;
    std::string name = prefix + "aaaaa";
    const auto step = [] (std::uint64_t h, char c) { return (h ^ static_cast<unsigned char> (c)) * 1099511628211u; };
    for (const auto a : nameAlphabet)
        for (const auto b : nameAlphabet)
            for (const auto c : nameAlphabet)
            {
                const auto abc = step (step (step (start, a), b), c);
                for (const auto d : nameAlphabet)
                {
                    const auto abcd = step (abc, d);
                    for (const auto e : nameAlphabet)
                    {
                        const auto hash = step (abcd, e);
                        if (hash >= target && (hash - target) * inverse <= limit)
                        {
                            const char tail[] { a, b, c, d, e };
                            name.replace (prefix.size(), 5, tail, 5);
                            names.push_back (name);
                            if (names.size() == count)
                                return names;
                        }
                    }
                }
            }
    return names;
}

std::uint64_t load64 (const char* bytes)
{
    std::uint64_t word;
    std::memcpy (&word, bytes, 8);
    return word;
}

// Plain 16-character values whose hashes, as the shared-text table hashed
// them without a key, agree in their low 16 bits: one probe chain of a table
// of up to 65,536 entries. Those bits depend on the first 14 characters only,
// so each hit gives as many values as the last two characters can spell.
std::vector<std::string> valuesInOneUnkeyedProbeChain (size_t count)
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
    const auto hashOf = [] (const std::string& text)
    {
        std::uint64_t hash = text.size() * multiplier;
        for (const auto at : { 0, 8 })
            hash = ((hash ^ load64 (text.data() + at)) * multiplier) ^ (hash >> 29);
        return hash ^ (hash >> 32);
    };

    std::vector<std::string> values;
    std::string value = "0.12345678aaaaaa";
    for (std::uint64_t n = 0; values.size() < count; ++n)
    {
        auto rest = n;
        for (size_t i = 10; i < 14; ++i, rest /= nameAlphabet.size())
            value[i] = nameAlphabet[rest % nameAlphabet.size()];
        if ((hashOf (value) & 0xFFFF) != 0x1234)
            continue;
        for (const auto a : nameAlphabet)
            for (const auto b : nameAlphabet)
                if (values.size() < count)
                {
                    value[14] = a, value[15] = b;
                    values.push_back (value);
                }
    }
    return values;
}

// A bank whose entries, alternately in each list, hold the given names with
// the given values, eachEntry to an entry besides its "index"; either may be
// shorter: then each entry has the first eachEntry names, or the first value
// everywhere. Entries past the
// 64 slots of a list are read and skipped.
std::string bankText (const std::vector<std::string>& names, const std::vector<std::string>& values,
                      const std::string& root, size_t eachEntry)
{
    const auto total = std::max (names.size(), values.size());
    std::string lists[2];
    for (size_t i = 0; i < total; ++i)
    {
        const auto entry = i / eachEntry;
        auto& list = lists[entry % 2];
        if (i % eachEntry == 0)
            list += std::string (entry % 2 == 0 ? "<SinglePatch" : "<MultiPatch") + " index=\"" + std::to_string (entry / 2) + "\"";
        list += " " + names[names.size() < total ? i % eachEntry : i] + "=\"" + values[values.size() < total ? 0 : i] + "\"";
        if (i % eachEntry == eachEntry - 1 || i + 1 == total)
            list += "/>";
    }
    return "<" + root + "><SingleBank>" + lists[0] + "</SingleBank><MultiBank>" + lists[1] + "</MultiBank></" + root + ">";
}

std::string asState (const std::string& bank)
{
    return "<Parameters>" + bank + "</Parameters>";
}

// Loads the bank file, saves the banks and loads the saved file into a fresh
// processor; then the same as a state through setStateInformation, saved and
// read back from a state file. Each step's time is the CPU time of this
// thread, the least of up to three rounds: one slow stretch of a busy machine
// (CTest runs several tests at once) decides nothing, while a cost of the
// reader's own shows in every round. Each round reads the document made for
// it, so that a document can bring names new to JUCE's pool in every round.
void expectDecidedFastBothWays (const std::string& label, const std::function<std::string (int round)>& documentOfRound,
                                bool accepted)
{
    constexpr int rounds = 3;
    std::vector<std::pair<std::string, double>> least; // each step's least time, in the order run

    for (int round = 0; round < rounds; ++round)
    {
        const auto bankFileText = documentOfRound (round);
        ScratchFolder scratch;
        size_t step = 0;
        const auto timed = [&] (const char* name, auto&& work)
        {
            const auto seconds = cpuSecondsOf (work);
            std::cout << label << ", " << name << ", round " << round + 1 << ": " << seconds << " s CPU\n";
            if (step == least.size())
                least.emplace_back (name, seconds);
            least[step].second = std::min (least[step].second, seconds);
            ++step;
        };

        {
            const auto file = scratch.file ("aimed.korbank");
            EXPECT_TRUE (file.replaceWithData (bankFileText.data(), bankFileText.size()));
            KorvelleAudioProcessor processor;
            juce::String result = "not run";
            timed ("bank file", [&] { result = processor.loadBankFromFile (file); });
            EXPECT_TRUE (accepted ? result.isEmpty() : result.startsWith ("Invalid bank file: " + file.getFullPathName() + ": "))
                << label << ": " << result;

            if (accepted)
            {
                const auto saved = scratch.file ("saved.korbank");
                EXPECT_EQ (processor.saveBankToFile (saved), "") << label;
                KorvelleAudioProcessor again;
                timed ("saved bank file", [&] { result = again.loadBankFromFile (saved); });
                EXPECT_EQ (result, "") << label;
            }
        }
        {
            auto stateText = bankFileText;
            if (stateText.rfind ("<KorvelleBank>", 0) == 0)
                stateText = asState ("<BankState>" + stateText.substr (14, stateText.size() - 14 - 15) + "</BankState>");
            const auto block = blockOfBytes (stateText);
            KorvelleAudioProcessor processor;
            juce::String refusal = "not run";
            timed ("state", [&] { refusal = processor.restoreState (block.getData(), static_cast<int> (block.getSize())); });
            EXPECT_EQ (refusal.isEmpty(), accepted) << label << ": " << refusal;

            if (accepted)
            {
                const auto file = scratch.file ("saved.state");
                const auto saved = stateOf (processor);
                EXPECT_TRUE (file.replaceWithData (saved.getData(), saved.getSize()));
                KorvelleAudioProcessor again;
                timed ("saved state", [&] { refusal = loadStateFromFile (again, file); });
                EXPECT_EQ (refusal, "") << label;
            }
        }

        if (std::all_of (least.begin(), least.end(), [] (const auto& s) { return s.second < maxCpuSeconds; }))
            break;
    }

    for (const auto& [name, seconds] : least)
        EXPECT_LT (seconds, maxCpuSeconds) << label << ", " << name << " (the least of the rounds)";
}

void expectDecidedFastBothWays (const std::string& label, const std::string& bankFileText, bool accepted)
{
    expectDecidedFastBothWays (label, [&] (int) { return bankFileText; }, accepted);
}

// The number of buckets a std::unordered_map of strings grows to for so many.
std::uint64_t bucketsFor (size_t count)
{
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < count; ++i)
        map.emplace (std::to_string (i), 0);
    return map.bucket_count();
}
} // namespace

TEST (AimedDocuments, NamesFallingIntoOneBucketAreReadFast)
{
    // The reader's own element names and the aimed ones fill the table just
    // up to a growth, so that half of them are looked up in one long bucket.
    constexpr size_t ownNames = 6; // the root, two lists, two patch types, "index"
    const auto buckets = bucketsFor (10000);
    const auto names = namesInOneFnvBucket (buckets - ownNames, buckets);
    ASSERT_EQ (names.size(), buckets - ownNames);

    expectDecidedFastBothWays ("names in one bucket", bankText (names, { "0" }, "KorvelleBank", 273), true);
}

TEST (AimedDocuments, ValuesFallingIntoOneProbeChainAreReadFast)
{
    const auto values = valuesInOneUnkeyedProbeChain (32000);
    std::vector<std::string> keys;
    for (int i = 0; i < 273; ++i)
        keys.push_back ("osc_value_" + std::to_string (i));

    expectDecidedFastBothWays ("values in one probe chain", bankText (keys, values, "KorvelleBank", 273), true);
}

TEST (AimedDocuments, NamesSharingLongPrefixesAreReadFast)
{
    // As many names as a document may bring, as long as the bytes of names
    // allow, all new to the pool in each round (each round has a prefix of
    // its own): the parser, the pool and the reader's set of names each hash
    // and compare them. Sorted, the pool made this take over 3 s.
    const auto document = [] (int round)
    {
        std::vector<std::string> names;
        const std::string prefix = "p" + std::string (79, static_cast<char> ('q' + round));
        for (int i = 0; names.size() < static_cast<size_t> (maxUntrustedDistinctNames - 8); ++i)
            names.push_back (prefix + std::to_string (i));
        return bankText (names, { "0" }, "KorvelleBank", 278);
    };

    expectDecidedFastBothWays ("names sharing 80-byte prefixes", document, true);
}

TEST (AimedDocuments, ADocumentJustInsideEveryLimitIsReadFast)
{
    // Up to the size limit, every costly kind of piece just inside its limit:
    // 36,000 names of 80 bytes, 648,000 references and 2,088,000 spaces in
    // values, 65,000 line breaks in text, 1000 comments, and white space in
    // the start tags filling the rest.
    std::string value;
    for (int i = 0; i < 18; ++i)
        value += "&lt;";
    value += std::string (58, ' ') + std::string (30, 'x');
    const std::string gap (209, ' ');

    std::string text = "<KorvelleBank><SingleBank>";
    text.reserve (static_cast<size_t> (maxUntrustedDocumentBytes));
    for (int element = 0, name = 100000; element < 1000; ++element)
    {
        text += "<SinglePatch";
        for (int i = 0; i < 36; ++i)
            text += gap + "m" + std::string (73, 'q') + std::to_string (name++) + "=\"" + value + "\"";
        text += gap + "/>" + std::string (65, '\n') + "<!---->";
    }
    text += "</SingleBank></KorvelleBank>";
    ASSERT_LE (text.size(), static_cast<size_t> (maxUntrustedDocumentBytes));

    expectDecidedFastBothWays ("every limit just inside", text, true);
}

// Eight live instances each load the largest bank of names the processor
// writes, every name new and each ahead of those the instances before
// brought: the last load costs no more than twice the first, however many
// names the others hold.
TEST (AimedDocuments, NamesOtherInstancesHoldCostNothing)
{
    constexpr int instances = 8;
    std::vector<std::unique_ptr<KorvelleAudioProcessor>> processors;
    std::vector<double> seconds;
    ScratchFolder scratch;

    for (int i = 0; i < instances; ++i)
    {
        std::vector<std::string> names;
        for (int n = 128 * 273; --n >= 0;)
        {
            auto name = "pooled_" + std::to_string (instances - i) + "_" + std::to_string (100000 + n);
            names.push_back (name + std::string (64 - name.size(), 'z'));
        }
        const auto file = scratch.withText ("pool.korbank", bankText (names, { "0" }, "KorvelleBank", 273));

        processors.push_back (std::make_unique<KorvelleAudioProcessor>());
        juce::String result = "not run";
        seconds.push_back (cpuSecondsOf ([&] { result = processors.back()->loadBankFromFile (file); }));
        ASSERT_EQ (result, "");
        std::cout << "instance " << i + 1 << " loads " << names.size() << " new names in " << seconds.back() << " s CPU\n";
    }

    // The cheaper of the last two, so that one slow stretch of a busy
    // machine does not decide; with the names of the others costing, each
    // load cost more than the one before (the eighth eight times the first).
    EXPECT_LT (std::min (seconds[instances - 2], seconds[instances - 1]), 2.0 * seconds.front() + 0.02);
}

namespace
{
std::string utf16LittleEndian (const std::string& ascii)
{
    std::string wide;
    for (const auto c : ascii)
        wide += { c, '\0' };
    return wide;
}
} // namespace

// Only UTF-8 reaches the parser: a document with a UTF-16 or UTF-32
// byte-order mark, or a zero byte among its first two (UTF-16 or UTF-32
// without one), is refused before it is parsed, so neither the markup check
// nor any limit is ever read against the wrong bytes.
TEST (AimedDocuments, DocumentsInOtherEncodingsAreRefused)
{
    const auto bom = juce::String ("a UTF-16 or UTF-32 byte-order mark; only UTF-8 is read (line 1, column 1)");
    const auto zero = juce::String ("a zero byte at the start, as UTF-16 or UTF-32 have; only UTF-8 is read (line 1, column 1)");
    const std::vector<std::pair<const char*, juce::String>> fixtures {
        { "utf16le-bom.korbank", bom },  { "utf16be-bom.korbank", bom }, { "utf16le.korbank", zero },
        { "utf16be.korbank", zero },     { "utf32le-bom.korbank", bom }, { "utf32be-bom.korbank", zero },
        { "utf16le-lone-surrogate.korbank", bom },
    };

    for (const auto& [name, reason] : fixtures)
    {
        const auto file = juce::File (KORVELLE_TEST_DATA_DIR).getChildFile ("encodings").getChildFile (name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << name;
        EXPECT_EQ (readUntrustedXml (bytes.getData(), bytes.getSize()).error, reason) << name;
        EXPECT_EQ (readUntrustedXml (bytes.getData(), bytes.getSize(), UntrustedXmlFeeding::inChunks).error, reason) << name;

        KorvelleAudioProcessor processor;
        EXPECT_EQ (processor.loadBankFromFile (file), "Invalid bank file: " + file.getFullPathName() + ": " + reason) << name;
    }

    // As large as a document may be: a comment that a check of the markup
    // reading the bytes as UTF-8 takes for short pieces, and one start tag.
    const std::string open = "<KorvelleBank><SingleBank>";
    const auto room = static_cast<size_t> (maxUntrustedDocumentBytes) / 2 - 64;
    const auto comment = open + "<!--" + std::string (room - open.size() - 8, 'x') + "-->";
    std::string tag = open + "<SinglePatch";
    for (int i = 0; tag.size() < room; ++i)
        tag += " a" + std::to_string (i) + "=\"\"";

    for (const auto& [label, text] : { std::pair { "a UTF-16 comment of 16 MiB", comment }, std::pair { "a UTF-16 start tag of 16 MiB", tag } })
    {
        const auto wide = "\xFF\xFE" + utf16LittleEndian (text);
        ASSERT_LE (wide.size(), static_cast<size_t> (maxUntrustedDocumentBytes));
        expectDecidedFastBothWays (label, wide, false);
    }
}

namespace
{
// A bank file as large as a document may be, of one piece repeated.
std::string bankOfRepeated (const std::string& open, const std::string& piece, const std::string& close)
{
    const std::string root = "<KorvelleBank><SingleBank>", end = "</SingleBank></KorvelleBank>";
    const auto room = static_cast<size_t> (maxUntrustedDocumentBytes) - 64 - root.size() - open.size() - close.size() - end.size();
    std::string text = root + open;
    text.reserve (static_cast<size_t> (maxUntrustedDocumentBytes));
    for (const auto count = room / piece.size(); text.size() < root.size() + open.size() + count * piece.size();)
        text += piece;
    return text + close + end;
}
} // namespace

// What costs the parser most for its size, each up to the size limit: pieces
// it takes one by one (line breaks, references, white space in values,
// comments, processing instructions), long names it hashes again and again,
// and long values, each of which becomes a string. Each is refused by its own
// limit, the same whole and in chunks, well before its end.
TEST (AimedDocuments, DocumentsOfTheCostliestPiecesAreRefusedEarly)
{
    std::string refValue;
    for (int i = 0; i < maxUntrustedAttributeValueBytes / 4; ++i)
        refValue += "&lt;";
    std::string longValues;
    for (int i = 0; i < 15; ++i)
        longValues += " v" + std::to_string (i) + "=\"" + std::string (static_cast<size_t> (maxUntrustedAttributeValueBytes), 'x') + "\"";
    std::string longNames;
    for (int i = 0; i < 200; ++i)
        longNames += " p" + std::string (994, 'q') + std::to_string (100 + i) + "=\"0\"";

    const struct
    {
        const char* label;
        std::string text;
        const char* refusal;
    } cases[] {
        { "carriage returns as text", bankOfRepeated ("", "\r", ""), "more than 65536 line breaks in text (line 65537, column 1)" },
        { "line breaks in CDATA", bankOfRepeated ("<![CDATA[", "\n", "]]>"), "more than 65536 line breaks in text (line 65537, column 1)" },
        { "white space as references", bankOfRepeated ("", "&#32;", ""), "more than 655360 references (line 1, column 3276827)" },
        { "values of references", bankOfRepeated ("", "<SinglePatch a=\"" + refValue + "\"/>", ""), "more than 655360 references" },
        { "values of tabs", bankOfRepeated ("", "<SinglePatch a=\"" + std::string (16000, '\t') + "\"/>", ""),
          "more than 2097152 spaces in attribute values" },
        { "values as long as allowed", bankOfRepeated ("", "<SinglePatch " + longValues + "/>", ""),
          "more than 4194304 bytes of attribute values" },
        { "empty comments, processing instructions and CDATA sections",
          bankOfRepeated ("", "<!----><?a?><![CDATA[]]>", ""),
          "more than 1024 comments, processing instructions and CDATA sections (line 1, column 8218)" },
        { "names of 1000 bytes sharing their start", bankOfRepeated ("", "<SinglePatch" + longNames + "/>", ""), "more than 3145728 bytes of names" },
    };

    for (const auto& document : cases)
    {
        ASSERT_LE (document.text.size(), static_cast<size_t> (maxUntrustedDocumentBytes)) << document.label;
        const auto whole = readUntrustedXml (document.text.data(), document.text.size());
        const auto chunked = readUntrustedXml (document.text.data(), document.text.size(), UntrustedXmlFeeding::inChunks);
        EXPECT_TRUE (whole.error.startsWith (document.refusal)) << document.label << ": " << whole.error;
        EXPECT_EQ (whole.error, chunked.error) << document.label;

        expectDecidedFastBothWays (document.label, document.text, false);
    }
}
