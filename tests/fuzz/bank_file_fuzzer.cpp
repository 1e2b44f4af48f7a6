// libFuzzer target: any bytes as a bank file, read as loadBankFromFile reads
// them; every bank it accepts saves into a file that loads again.
#include "BankRoundTrip.h"

#include "presets/UntrustedXmlReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::Identifier bankRootType { "KorvelleBank" };
    const auto reading = readUntrustedXml (data, size);
    checkBothFeedingsReadAlike (data, size, reading);

    if (reading.tree.isValid() && reading.tree.getType().toString().equalsIgnoreCase (bankRootType.toString()))
        checkBanksComeBackWhole (reading.tree, bankRootType, false);

    return 0;
}
