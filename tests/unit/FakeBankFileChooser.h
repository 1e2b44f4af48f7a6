// Stands in for the system file dialog: records how each dialog was opened and
// lets a test end it later (even after its owner is gone).
#pragma once

#include "editor/BankFileDialogs.h"

#include <memory>
#include <vector>

struct FakeDialogRecord
{
    juce::String title, pattern;
    juce::File start;
    int flags = 0;
    bool launched = false;
    bool chooserAlive = true;
    std::function<void (const juce::File&)> ended;

    // Ends the dialog as the system would: with a chosen file, or an empty one when cancelled.
    void end (const juce::File& result)
    {
        auto callback = ended; // the chooser may be released while this runs
        callback (result);
    }
};

class FakeBankFileChooser final : public BankFileChooser
{
public:
    explicit FakeBankFileChooser (std::shared_ptr<FakeDialogRecord> r) : record (std::move (r)) {}
    ~FakeBankFileChooser() override { record->chooserAlive = false; }

    void launch (int flags, std::function<void (const juce::File&)> ended) override
    {
        record->flags = flags;
        record->launched = true;
        record->ended = std::move (ended);
    }

private:
    std::shared_ptr<FakeDialogRecord> record;
};

struct FakeDialogs
{
    std::vector<std::shared_ptr<FakeDialogRecord>> opened;

    BankFileChooserFactory factory()
    {
        return [this] (const juce::String& title, const juce::File& start, const juce::String& pattern)
        {
            auto record = std::make_shared<FakeDialogRecord>();
            record->title = title;
            record->start = start;
            record->pattern = pattern;
            opened.push_back (record);
            return std::make_unique<FakeBankFileChooser> (record);
        };
    }
};

// Collects the replies a native function or dialog gives.
struct Replies
{
    std::vector<juce::var> received;

    std::function<void (juce::var)> completion()
    {
        return [this] (juce::var reply) { received.push_back (std::move (reply)); };
    }
};
