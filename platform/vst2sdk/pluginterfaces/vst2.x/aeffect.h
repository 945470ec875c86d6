// Maps the VST 2.4 names that JUCE's VST2 wrapper and host expect onto Debian's free fst header.
//
// fst declares VstSpeakerArrangement::speakers as a flexible array member, while JUCE allocates and
// fills the struct assuming the classic eight built-in entries. Compiled against the plain header,
// both the plug-in and a JUCE-built host write past the allocation. The fst struct is renamed out of
// the way here and VstSpeakerArrangement is declared with eight speakers (904 bytes).
#pragma once

#ifndef FST2VST
 #define FST2VST 1
#endif

#define fstSpeakerArrangement_ fstSpeakerArrangementFlexible_
#define t_fstSpeakerArrangement t_fstSpeakerArrangementFlexible
#define VstSpeakerArrangement VstSpeakerArrangementFlexible
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef t_fstSpeakerArrangement
#undef fstSpeakerArrangement_

typedef struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

#ifdef __cplusplus
static_assert (sizeof (VstSpeakerProperties) == 112, "fst speaker properties changed size");
static_assert (sizeof (VstSpeakerArrangement) == 904, "VstSpeakerArrangement must hold eight speakers");
#endif
