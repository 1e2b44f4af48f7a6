// One bank slot: a stored patch with its descriptive texts.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct BankSlot
{
    juce::String name;
    juce::String type;
    juce::String description;
    juce::String author;
    juce::ValueTree patch { "Patch" };
    bool isDefault = false;
};

constexpr int numBankSlots = 64;
