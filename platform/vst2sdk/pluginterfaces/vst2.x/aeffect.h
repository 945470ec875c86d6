// Maps the VST 2.4 names that JUCE's VST2 wrapper and host expect onto Debian's free fst header.
//
// fst declares VstSpeakerArrangement::speakers as a flexible array member, while JUCE allocates and
// fills the struct assuming the classic eight built-in entries. Compiled against the plain header,
// both the plug-in and a JUCE-built host write past the allocation. The fst struct is renamed out of
// the way here and VstSpeakerArrangement is declared with eight speakers (904 bytes).
//
// fst also leaves the pin property flags at 0 (values it has not confirmed), so a plug-in built
// against it reports every pin as inactive, mono and without a speaker arrangement. They are
// renamed out of the way too and given their values below.
#pragma once

#ifndef FST2VST
 #define FST2VST 1
#endif

#define fstSpeakerArrangement_ fstSpeakerArrangementFlexible_
#define t_fstSpeakerArrangement t_fstSpeakerArrangementFlexible
#define VstSpeakerArrangement VstSpeakerArrangementFlexible
#define kVstPinIsActive kVstPinIsActiveUnset
#define kVstPinIsStereo kVstPinIsStereoUnset
#define kVstPinUseSpeaker kVstPinUseSpeakerUnset
#include <pluginterfaces/fst/fst.h>
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo
#undef kVstPinIsActive
#undef VstSpeakerArrangement
#undef t_fstSpeakerArrangement
#undef fstSpeakerArrangement_

/** VstPinProperties::flags: the pin is in use; it is the first of a stereo pair; its
    arrangementType is valid. */
enum
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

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
