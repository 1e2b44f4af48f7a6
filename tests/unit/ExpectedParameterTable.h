// Reads tests/data/parameters.tsv: the hand-written description of every
// parameter the processor must expose, in the order the host sees them.
#pragma once

#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct ExpectedParameter
{
    int place = 0;
    std::string id;
    std::string name;
    bool isChoice = false;

    // Choice parameters only.
    std::vector<std::string> choices;
    int defaultIndex = 0;
    std::string defaultText;

    // Float parameters only.
    float start = 0.0f, end = 0.0f, interval = 0.0f, skew = 0.0f;
    float defaultValue = 0.0f;

    int parameterIdsIndex = 0;
};

namespace expected_parameter_detail
{
// Unlike getline-based tokenisers this keeps empty fields, which the table
// uses for the columns that do not apply to a parameter's kind.
inline std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> fields;
    std::string::size_type begin = 0;

    for (;;)
    {
        const auto end = text.find (separator, begin);
        fields.push_back (text.substr (begin, end == std::string::npos ? std::string::npos : end - begin));

        if (end == std::string::npos)
            return fields;

        begin = end + 1;
    }
}

// The classic locale keeps "0.5" meaning one half whatever the machine's locale.
template <typename Number>
Number parse (const std::string& text, const std::string& what)
{
    std::istringstream stream (text);
    stream.imbue (std::locale::classic());
    Number number {};
    stream >> number;

    if (stream.fail() || ! stream.eof())
        throw std::runtime_error ("bad number '" + text + "' in column " + what);

    return number;
}
} // namespace expected_parameter_detail

inline std::string expectedParameterTablePath()
{
    return std::string (KORVELLE_TEST_DATA_DIR) + "/parameters.tsv";
}

// Throws on a malformed file so that a broken table fails loudly instead of
// silently checking fewer parameters.
inline std::vector<ExpectedParameter> loadExpectedParameters()
{
    using namespace expected_parameter_detail;

    const auto path = expectedParameterTablePath();
    std::ifstream file (path);

    if (! file)
        throw std::runtime_error ("cannot open " + path);

    enum Column { place, id, name, kind, choices, start, end, interval, skew, defaultValue, defaultText, index, numColumns };

    std::vector<ExpectedParameter> rows;
    std::string line;
    bool isHeader = true;

    while (std::getline (file, line))
    {
        if (isHeader)
        {
            isHeader = false;
            continue;
        }

        if (line.empty())
            continue;

        const auto fields = split (line, '\t');

        if (fields.size() != numColumns)
            throw std::runtime_error ("wrong column count in line: " + line);

        ExpectedParameter row;
        row.place = parse<int> (fields[place], "place");
        row.id = fields[id];
        row.name = fields[name];
        row.parameterIdsIndex = parse<int> (fields[index], "index");

        if (fields[kind] == "choice")
        {
            row.isChoice = true;
            row.choices = split (fields[choices], '|');
            row.defaultIndex = parse<int> (fields[defaultValue], "default");
            row.defaultText = fields[defaultText];
        }
        else if (fields[kind] == "float")
        {
            row.start = parse<float> (fields[start], "start");
            row.end = parse<float> (fields[end], "end");
            row.interval = parse<float> (fields[interval], "interval");
            row.skew = parse<float> (fields[skew], "skew");
            row.defaultValue = parse<float> (fields[defaultValue], "default");
        }
        else
        {
            throw std::runtime_error ("unknown kind '" + fields[kind] + "' for " + row.id);
        }

        rows.push_back (std::move (row));
    }

    return rows;
}
