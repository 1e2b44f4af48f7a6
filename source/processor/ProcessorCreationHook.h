// A step the program may run right after the plug-in creation function has
// built a processor. JUCE's standalone holder creates its first processor
// inside its own constructor, before it opens the audio device and restores
// the saved state, where no override can reach; this hook can. Only the
// standalone application sets it; in the VST3 module it stays empty.
#pragma once

using ProcessorCreationStep = void (*)() noexcept;

extern ProcessorCreationStep afterProcessorCreated;
