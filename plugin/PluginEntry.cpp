#include "KeltoProcessor.h"

// The factory every JUCE format wrapper calls to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new kelto::KeltoProcessor(); }
