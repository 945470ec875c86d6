#include "StateEncoding.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace kelto::stateEncoding
{
namespace
{
constexpr std::uint32_t kMagic = 0x21324356;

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
} // namespace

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

    const auto text = juce::String::fromUTF8 (bytes + 8, juce::jmin (length, sizeInBytes - 8));
    return juce::parseXML (text);
}

bool isStateXml (const juce::XmlElement& xml) { return xml.getTagName().equalsIgnoreCase (kStateType); }

void dropUnusableParameterEntries (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasType ("PARAM") && !isFiniteNumber (child.getProperty ("value")))
            state.removeChild (i, nullptr);
    }
}

void keepMissingParameterEntries (juce::ValueTree& state, const juce::ValueTree& current)
{
    std::set<juce::String> present;
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            present.insert (child.getProperty ("id").toString());

    for (const auto& child : current)
        if (child.hasType ("PARAM") && present.count (child.getProperty ("id").toString()) == 0)
            state.appendChild (child.createCopy(), nullptr);
}
} // namespace kelto::stateEncoding
