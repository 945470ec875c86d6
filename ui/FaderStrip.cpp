#include "FaderStrip.h"

#include "FrameSignature.h"
#include "plugin/ValueText.h"
#include "widgets/FontSet.h"
#include "widgets/Palette.h"

#include <cmath>

namespace kelto::ui
{
namespace
{
constexpr int kTimerMs = 33;
const juce::String kGainId ("out_gain");

// Vertical geometry: the track starts 40 px down and leaves 114 px of the height to the title
// above it and the value below it.
constexpr float kTrackTop = 40.0f;
constexpr float kTrackReserve = 114.0f;

// Meter scale: -60 dB at the bottom of the track, +6 dB at the top.
constexpr float kMeterFloorDb = -60.0f, kMeterSpanDb = 66.0f;
constexpr float kSixDbProportion = 0.8181818f; // -6 dB, from the bottom
constexpr int kScaleMarks[] = { 0, -6, -12, -24, -36, -48 };

// Meter ballistics, per tick.
constexpr float kFallFraction = 0.18f;
constexpr double kHoldSeconds = 1.2;
constexpr float kHoldFallFraction = 0.08f;
constexpr float kOverloadDb = -0.1f;

// A meter that moves less than this, in the strip's pixels, is not repainted: an eighth of a pixel
// is a quarter of a device pixel at twice the size.
constexpr float kVisibleStep = 0.125f;

// Columns.
constexpr float kMeterX = 30.0f, kMeterPitch = 11.0f, kMeterWidth = 7.0f, kMeterCorner = 2.0f;
constexpr float kScaleTickX = 24.0f, kScaleTickWidth = 4.0f, kScaleTextWidth = 22.0f, kScaleTextHeight = 12.0f;
constexpr float kFaderTrackX = 67.5f, kFaderTrackWidth = 3.0f, kFaderTrackCorner = 1.5f;
constexpr float kTrackAlphaBoost = 1.6f;
constexpr float kUnityX = 62.0f, kUnityWidth = 14.0f;
constexpr float kThumbX = 60.0f, kThumbSize = 18.0f;
constexpr float kRingX = 61.0f, kRingSize = 16.0f, kRingStroke = 1.6f;
constexpr float kDotX = 66.5f, kDotSize = 5.0f;

constexpr juce::uint32 kOwnColour = 0xffe8e8ec; // a light grey: the own EQ has no track colour here
constexpr juce::uint32 kThumbFill = 0xff101014;
constexpr juce::uint8 kTitleAlpha = 0xf2, kFillAlpha = 0x8c, kRingAlpha = 0xe6, kRingAlphaDragging = 0xff;
constexpr juce::uint8 kUnityAlpha = 0x99, kHoldAlpha = 0xcc, kMeterBaseAlpha = 0xe6;

// Texts.
constexpr float kTitleSize = 9.0f, kSmallLabelSize = 7.0f, kScaleTextHeightFont = 10.625f;
constexpr float kValueTextHeight = 13.75f;

// The fader zone: x in [46, 92), y from 10 px above the track to 10 px below it.
constexpr float kZoneLeft = 46.0f, kZoneRight = 92.0f, kZoneTop = 30.0f, kZoneOverhang = 20.0f;

// A drag over the whole track moves the fader's 36 dB; Shift moves 0.15 times as far.
constexpr float kFaderSpanDb = FaderStrip::kMaxGainDb - FaderStrip::kMinGainDb;
constexpr float kFineFactor = 0.15f;
constexpr float kWheelDb = 8.0f, kFineWheelDb = 2.0f;

double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

FaderStrip::FaderStrip (view::EqView& eqView) : clock (hiResSeconds), view (eqView)
{
    startTimer (kTimerMs);
}

FaderStrip::~FaderStrip()
{
    stopTimer();
}

//==============================================================================
float FaderStrip::getOutGain() const
{
    return view.getParam (kGainId);
}

void FaderStrip::setOutGain (float db)
{
    view.setParam (kGainId, juce::jlimit (kMinGainDb, kMaxGainDb, db));
    repaint();
}

//==============================================================================
void FaderStrip::timerCallback()
{
    const auto now = clock();

    for (int channel = 0; channel < 2; ++channel)
        updateMeter (meters[(size_t) channel], view.outputPeakDb (channel), now);

    // Only what moved by a visible step: the meters alone most of the time, nothing in silence.
    const auto strip = stripSignature();
    const auto meter = meterSignature();
    if (strip != requestedStrip)
        repaint();
    else if (meter != requestedMeters)
        repaint (meterArea());
    requestedStrip = strip;
    requestedMeters = meter;
}

std::uint64_t FaderStrip::meterSignature() const
{
    FrameSignature signature;
    for (const auto& meter : meters)
    {
        signature.add (levelToY (meter.level), kVisibleStep);
        signature.add (levelToY (meter.hold), kVisibleStep);
        signature.add (meter.hold > kOverloadDb);
    }
    return signature.value();
}

std::uint64_t FaderStrip::stripSignature() const
{
    FrameSignature signature;
    // The value itself rather than its text: the readout changes only when the value does, and
    // formatting it every tick would cost more than the rest of the strip's tick.
    const float gain = getOutGain();
    signature.add (gainToY (gain), kVisibleStep);
    signature.addExactly (gain);
    signature.add (static_cast<std::uint64_t> (view.trackName().hash()));
    signature.add (static_cast<std::uint64_t> (stripColour().getARGB()));
    signature.add (view.isRemote());
    signature.add (dragging);
    return signature.value();
}

juce::Rectangle<int> FaderStrip::meterArea() const
{
    const auto area = juce::Rectangle<float> (kMeterX, kTrackTop, kMeterPitch + kMeterWidth, trackLength());
    return area.expanded (1.0f, 2.0f).getSmallestIntegerContainer();
}

void FaderStrip::updateMeter (Meter& meter, float input, double now) noexcept
{
    // Instant rise, then a fall by a fixed share of the distance each tick.
    if (input > meter.level)
        meter.level = input;
    else
        meter.level += (input - meter.level) * kFallFraction;

    if (meter.level >= meter.hold)
    {
        meter.hold = meter.level;
        meter.holdTime = now;
    }
    else if (now - meter.holdTime > kHoldSeconds)
    {
        meter.hold += (meter.level - meter.hold) * kHoldFallFraction;
    }
}

//==============================================================================
float FaderStrip::trackLength() const noexcept
{
    return (float) getHeight() - kTrackReserve;
}

float FaderStrip::levelToY (float db) const noexcept
{
    const auto length = trackLength();
    const auto proportion = juce::jlimit (0.0f, 1.0f, (db - kMeterFloorDb) / kMeterSpanDb);
    return kTrackTop + length - proportion * length;
}

// A gain outside the fader's span (set by the footer's slider, automation or a preset) is drawn
// at the end of the track rather than beyond it.
float FaderStrip::gainToY (float db) const noexcept
{
    const auto length = trackLength();
    const auto proportion = (juce::jlimit (kMinGainDb, kMaxGainDb, db) - kMinGainDb) / kFaderSpanDb;
    return kTrackTop + length - proportion * length;
}

bool FaderStrip::isInFaderZone (juce::Point<float> position) const noexcept
{
    const auto zoneBottom = juce::jmax (0.0f, trackLength() + kZoneOverhang) + kZoneTop;
    return position.x >= kZoneLeft && position.x < kZoneRight && position.y >= kZoneTop && position.y < zoneBottom;
}

//==============================================================================
void FaderStrip::mouseDown (const juce::MouseEvent& event)
{
    // The editor's shortcuts keep working after a click here.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();

    dragStart = event.position;
    dragStartGain = getOutGain();
    dragging = isInFaderZone (event.position);

    if (dragging)
        view.beginGesture (kGainId);
}

void FaderStrip::mouseDrag (const juce::MouseEvent& event)
{
    const auto length = trackLength();

    if (! dragging || length <= 0.0f)
        return;

    const auto scale = event.mods.isShiftDown() ? kFineFactor : 1.0f;
    setOutGain (dragStartGain - (event.position.y - dragStart.y) * (kFaderSpanDb / length) * scale);
}

void FaderStrip::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;
    view.endGesture (kGainId);

    if (onEditEnd)
        onEditEnd();

    repaint();
}

void FaderStrip::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (! isInFaderZone (event.position))
        return;

    setOutGain (0.0f);

    if (onEditEnd)
        onEditEnd();
}

void FaderStrip::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const auto step = event.mods.isShiftDown() ? kFineWheelDb : kWheelDb;
    setOutGain (getOutGain() + wheel.deltaY * step);
}

//==============================================================================
juce::Colour FaderStrip::stripColour() const
{
    return juce::Colour (view.isRemote() ? view.trackColour() : kOwnColour);
}

void FaderStrip::paint (juce::Graphics& g)
{
    const auto colour = stripColour();

    paintTitle (g, colour);
    paintScale (g);

    for (int channel = 0; channel < 2; ++channel)
        paintMeter (g, meters[(size_t) channel], kMeterX + kMeterPitch * (float) channel);

    paintFader (g, colour);
    paintValue (g);
}

void FaderStrip::paintTitle (juce::Graphics& g, juce::Colour colour) const
{
    const auto width = (float) getWidth();

    g.setColour (colour.withAlpha (kTitleAlpha));
    g.setFont (labelFont (kTitleSize));
    g.drawText (view.trackName().toUpperCase(), juce::Rectangle<float> (0.0f, 8.0f, width, 14.0f),
                juce::Justification::centred, false);

    g.setColour (Palette::textFaint);
    g.setFont (labelFont (kSmallLabelSize));
    g.drawText (view.isRemote() ? "LINKED" : "YOU", juce::Rectangle<float> (0.0f, 22.0f, width, 10.0f),
                juce::Justification::centred, false);
}

void FaderStrip::paintScale (juce::Graphics& g) const
{
    g.setFont (makeFont (fonts().regular, kScaleTextHeightFont));

    for (const auto mark : kScaleMarks)
    {
        const auto y = levelToY ((float) mark);

        g.setColour (Palette::grid);
        g.fillRect (juce::Rectangle<float> (kScaleTickX, std::trunc (y), kScaleTickWidth, 1.0f));

        g.setColour (Palette::textFaint);
        g.drawText (juce::String (mark), juce::Rectangle<float> (0.0f, y - 6.0f, kScaleTextWidth, kScaleTextHeight),
                    juce::Justification::centredRight, false);
    }
}

void FaderStrip::paintMeter (juce::Graphics& g, const Meter& meter, float x) const
{
    const auto length = trackLength();
    const auto bottom = kTrackTop + length;

    g.setColour (Palette::track);
    g.fillRoundedRectangle (x, kTrackTop, kMeterWidth, length, kMeterCorner);

    const auto top = levelToY (meter.level);
    if (top < bottom)
    {
        // Green at the bottom to orange at -6 dB; red from there up.
        juce::ColourGradient gradient (Palette::green.withAlpha (kMeterBaseAlpha), x, bottom, Palette::accent, x,
                                       bottom - kSixDbProportion * length, false);
        gradient.addColour (0.9, Palette::accent);
        gradient.addColour (1.0, Palette::red);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (x, top, kMeterWidth, bottom - top, kMeterCorner);
    }

    g.setColour (meter.hold > kOverloadDb ? Palette::red : Palette::white.withAlpha (kHoldAlpha));
    g.fillRect (juce::Rectangle<float> (x, levelToY (meter.hold) - 1.0f, kMeterWidth, 2.0f));
}

void FaderStrip::paintFader (juce::Graphics& g, juce::Colour colour) const
{
    const auto length = trackLength();
    const auto unityY = gainToY (0.0f);
    const auto thumbY = gainToY (getOutGain());

    g.setColour (Palette::track.withMultipliedAlpha (kTrackAlphaBoost));
    g.fillRoundedRectangle (kFaderTrackX, kTrackTop, kFaderTrackWidth, length, kFaderTrackCorner);

    g.setColour (Palette::textDim.withAlpha (kUnityAlpha));
    g.fillRect (juce::Rectangle<float> (kUnityX, unityY - 0.5f, kUnityWidth, 1.0f));

    g.setColour (colour.withAlpha (kFillAlpha));
    g.fillRoundedRectangle (kFaderTrackX, juce::jmin (thumbY, unityY), kFaderTrackWidth, std::abs (unityY - thumbY),
                            kFaderTrackCorner);

    g.setColour (juce::Colour (kThumbFill));
    g.fillEllipse (kThumbX, thumbY - kThumbSize / 2.0f, kThumbSize, kThumbSize);

    g.setColour (colour.withAlpha (dragging ? kRingAlphaDragging : kRingAlpha));
    g.drawEllipse (kRingX, thumbY - kRingSize / 2.0f, kRingSize, kRingSize, kRingStroke);
    g.fillEllipse (kDotX, thumbY - kDotSize / 2.0f, kDotSize, kDotSize);
}

void FaderStrip::paintValue (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto bottom = kTrackTop + trackLength();

    g.setColour (Palette::text);
    g.setFont (makeFont (fonts().semiBold, kValueTextHeight));
    g.drawText (valueText::signedDecibels (getOutGain()), juce::Rectangle<float> (0.0f, bottom + 14.0f, width, 16.0f),
                juce::Justification::centred, false);

    g.setColour (Palette::textFaint);
    g.setFont (labelFont (kSmallLabelSize));
    g.drawText ("TRIM", juce::Rectangle<float> (0.0f, bottom + 32.0f, width, 10.0f), juce::Justification::centred,
                false);
}
} // namespace kelto::ui
