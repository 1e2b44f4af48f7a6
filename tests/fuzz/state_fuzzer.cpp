// libFuzzer target: any bytes as the text of a state block (and as a block of
// their own), read as setStateInformation reads them; every bank state it
// accepts is written into a state that reads again.
#include "BankRoundTrip.h"

#include "presets/UntrustedXmlReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The raw bytes exercise the block's header, the framed ones the text.
    readUntrustedXmlBlock (data, static_cast<int> (size));

    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt (static_cast<int> (size));
    block.write (data, size);
    block.writeByte (0);

    const auto reading = readUntrustedXmlBlock (block.getData(), static_cast<int> (block.getDataSize()));
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    if (size > 0)
        checkBothFeedingsReadAlike (text, std::strlen (text), reading);
    if (! reading.tree.isValid() || ! reading.tree.getType().toString().equalsIgnoreCase ("Parameters"))
        return 0;

    const auto bankState = reading.tree.getChildWithName ("BankState");
    if (bankState.isValid())
        checkBanksComeBackWhole (bankState, "BankState", true);

    return 0;
}
