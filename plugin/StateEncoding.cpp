#include "StateEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace kelto::stateEncoding
{
namespace
{
constexpr std::uint32_t kMagic = 0x21324356;

// Made once: an Identifier built from text looks its name up in JUCE's global string pool, under a
// lock, and a restore asks for these once or twice per parameter entry.
const juce::Identifier& paramType()
{
    static const juce::Identifier identifier ("PARAM");
    return identifier;
}

const juce::Identifier& idProperty()
{
    static const juce::Identifier identifier ("id");
    return identifier;
}

const juce::Identifier& valueProperty()
{
    static const juce::Identifier identifier ("value");
    return identifier;
}

bool isFiniteNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return std::isfinite (static_cast<double> (value));

    if (!value.isString())
        return false;

    const auto text = value.toString().trim();
    if (text.isEmpty())
        return false;

    char* end = nullptr;
    errno = 0;
    const double number = std::strtod (text.toRawUTF8(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite (number);
}

// Every element starts with '<' followed by neither '/', '!' nor '?'; counting those anywhere in
// the text (in values and comments too) bounds the elements, and so the parser's nesting, from above.
bool hasTooManyElements (const char* text) noexcept
{
    int count = 0;
    for (auto* c = text; *c != 0; ++c)
        if (c[0] == '<' && c[1] != '/' && c[1] != '!' && c[1] != '?' && ++count > kMaxElements)
            return true;
    return false;
}

// UTF-8 as the standard defines it: no overlong form, no surrogate, nothing past U+10FFFF. JUCE
// checks the shape of each sequence alone; an overlong one (0xC1 0xAD for 'm') decodes to fewer
// characters than its bytes make, and a tag named with it loses a character every time the state
// is saved and restored.
bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* c = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = c + numBytes;
    while (c < end && *c != 0)
    {
        const unsigned lead = *c;
        int followers = 0;
        unsigned low = 0x80, high = 0xbf; // the range of the first follower
        if (lead < 0x80)
            followers = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            followers = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            followers = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            followers = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        ++c;
        if (end - c < followers)
            return false;
        for (int i = 0; i < followers; ++i, ++c)
        {
            const unsigned byte = *c;
            if (byte < (i == 0 ? low : 0x80u) || byte > (i == 0 ? high : 0xbfu))
                return false;
        }
    }
    return true;
}

// A character reference is "&#" and decimal digits, or "&#x" and hex digits, then ';'. JUCE's parser
// steps over the character that ends a broken one, so "&#x" at the very end of the text sends it
// past the terminator.
bool hasBrokenCharacterReference (const char* text) noexcept
{
    for (auto* c = text; *c != 0; ++c)
    {
        if (c[0] != '&' || c[1] != '#')
            continue;

        c += 2;
        const bool hex = *c == 'x' || *c == 'X';
        if (hex)
            ++c;

        const auto* digits = c;
        while (hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *c) >= 0
                   : (*c >= '0' && *c <= '9'))
            ++c;

        if (c == digits || *c != ';')
            return true;
    }
    return false;
}

// XML forbids an attribute twice in one element, but JUCE's parser keeps both and the tree made from
// them holds the name twice: lookups see the first, while writing the tree back keeps the last.
bool repeatsAnAttribute (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };
    std::vector<juce::String> names;
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        names.clear();
        for (int i = 0; i < element->getNumAttributes(); ++i)
            names.push_back (element->getAttributeName (i));
        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // JUCE's parser expands a document type's entities without limit (an entity that names itself
    // recurses until the stack runs out) and, for a file, reads SYSTEM entities from any other file.
    // Inside an element it loops for ever on a processing instruction followed by text.
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);
    if (body.contains ("<?") || body.contains ("<!DOCTYPE") || hasTooManyElements (body.toRawUTF8())
        || hasBrokenCharacterReference (body.toRawUTF8())
        || !isWellFormedUtf8 (body.toRawUTF8(), body.getNumBytesAsUTF8()))
        return nullptr;

    auto xml = juce::parseXML (text);
    if (xml != nullptr && repeatsAnAttribute (*xml))
        return nullptr;
    return xml;
}

std::unique_ptr<juce::XmlElement> decodeBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return nullptr;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return nullptr;

    // JUCE's strings assume valid UTF-8: its decoder and the XML parser step over a broken sequence
    // by its lead byte alone and would read past the end of the text. Such a text is damage.
    const int textBytes = juce::jmin (length, sizeInBytes - 8);
    if (!isWellFormedUtf8 (bytes + 8, static_cast<size_t> (textBytes)))
        return nullptr;

    return parseText (juce::String::fromUTF8 (bytes + 8, textBytes));
}

bool isStateXml (const juce::XmlElement& xml) { return xml.getTagName().equalsIgnoreCase (kStateType); }

void dropForeignEntries (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (!child.hasType (paramType()) && child.hasProperty (idProperty()))
            state.removeChild (i, nullptr);
    }
}

void dropUnusableParameterEntries (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasType (paramType()) && !isFiniteNumber (child.getProperty (valueProperty())))
            state.removeChild (i, nullptr);
    }
}

void dropRepeatedParameterEntries (juce::ValueTree& state)
{
    std::set<juce::String> seen;
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasType (paramType()) && !seen.insert (child.getProperty (idProperty()).toString()).second)
            state.removeChild (i, nullptr);
    }
}

void keepMissingParameterEntries (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    std::set<juce::String> present;
    for (const auto& child : state)
        if (child.hasType (paramType()))
            present.insert (child.getProperty (idProperty()).toString());

    for (const auto& child : parameters.copyState())
    {
        if (!child.hasType (paramType()))
            continue;
        const auto id = child.getProperty (idProperty()).toString();
        if (present.count (id) == 0 && parameters.getParameter (id) != nullptr)
            state.appendChild (child.createCopy(), nullptr);
    }
}

void holdParameterEntriesInRange (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : state)
    {
        if (!child.hasType (paramType()))
            continue;
        auto* parameter = parameters.getParameter (child.getProperty (idProperty()).toString());
        if (parameter == nullptr)
            continue;

        const auto given = static_cast<float> (static_cast<double> (child.getProperty (valueProperty())));
        const float held = parameter->convertFrom0to1 (parameter->convertTo0to1 (given));
        if (held != given)
            child.setProperty (valueProperty(), held, nullptr);
    }
}
} // namespace kelto::stateEncoding
