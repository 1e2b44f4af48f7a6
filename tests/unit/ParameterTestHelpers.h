// Setting parameters by their plain values (seconds, hertz, choice indexes)
// the way a host would, for tests that drive the processor.
#pragma once

#include "processor/PluginProcessor.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

inline void setPlainValue (KorvelleAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr)
        throw std::invalid_argument (std::string ("no parameter ") + id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline void setPlainValues (KorvelleAudioProcessor& processor,
                            std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        setPlainValue (processor, id, value);
}
