#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kelto::ui
{
/** Every colour of the editor. Components name colours only through these members. */
struct Palette
{
    static inline const juce::Colour background { 0xff111114 };  // window background
    static inline const juce::Colour canvas { 0xff0d0d10 };      // editor canvas fill
    static inline const juce::Colour well { 0xff0b0b0e };        // scope and lane backgrounds
    static inline const juce::Colour surface { 0xff1a1a1f };     // text entries, popups, alerts
    static inline const juce::Colour menu { 0xff17171b };        // popup-menu and tooltip body
    static inline const juce::Colour text { 0xebffffff };        // primary text
    static inline const juce::Colour textDim { 0x8cffffff };     // secondary text, arrows
    static inline const juce::Colour textFaint { 0x47ffffff };   // faint text, disabled items
    static inline const juce::Colour hairline { 0x12ffffff };    // 1-pixel outlines at rest
    static inline const juce::Colour track { 0x17ffffff };       // unfilled slider and meter tracks
    static inline const juce::Colour grid { 0x18ffffff };        // grid and zero lines
    static inline const juce::Colour fill { 0x07ffffff };        // control fill at rest
    static inline const juce::Colour fillHover { 0x0dffffff };   // control fill hovered or pressed
    static inline const juce::Colour fillFaint { 0x0cffffff };   // faint area fill
    static inline const juce::Colour menuOutline { 0x30ffffff }; // popup-menu and tooltip outline
    static inline const juce::Colour dialFill { 0x99ffffff };    // default slider value colour
    static inline const juce::Colour white { 0xffffffff };
    static inline const juce::Colour accent { 0xffe07020 };      // selection, toggled state, focus
    static inline const juce::Colour accentSoft { 0xfff0a060 };  // DELTA, graph highlights
    static inline const juce::Colour violet { 0xff9b40c0 };      // Make Room
    static inline const juce::Colour red { 0xffd94040 };         // bypass, overload, warnings
    static inline const juce::Colour green { 0xff1db87a };       // meters, auto gain, in sync

    static inline const std::array<juce::Colour, 8> bandColours {
        juce::Colour (0xffe07020), juce::Colour (0xff2e88dd), juce::Colour (0xff1db87a),
        juce::Colour (0xffd4a520), juce::Colour (0xff9b40c0), juce::Colour (0xffd94040),
        juce::Colour (0xff2bb5b5), juce::Colour (0xffd4569a)
    };

    /** The colour of band n (0..23): the table repeats every eight bands. */
    static juce::Colour bandColour (int band) noexcept
    {
        return bandColours[(size_t) (((band % 8) + 8) % 8)];
    }

    /** A fractional alpha as the byte round(a * 255), clamped to 0..255. */
    static juce::uint8 alphaByte (float alpha) noexcept
    {
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
    }

    /** A page colour lightened for the second ring of each dial and its legend dot, so that two rings
        of one dial stay apart. */
    static juce::Colour lighter (juce::Colour colour) { return colour.brighter (0.55f); }
};
} // namespace kelto::ui
