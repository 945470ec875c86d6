/*
 * Generates the demo's test signals sample by sample and measures the results in decibels. The add
 * functions sum their instrument into a buffer that the caller has cleared, and the make functions
 * allocate, fill and scale a finished signal. The measuring functions only read their buffers: one
 * compares the energy around a frequency over a time span, one evaluates an impulse response at a
 * single frequency and one finds the peak. The generators use no outside input, so equal arguments
 * give equal audio.
 */
#include "DemoMix.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace zarvo::cli
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct Voice
{
    // Position in the cycle, from 0 up to but not including 1. It carries over between calls, so
    // each sounding note needs its own Voice, called once per sample; sharing one would advance it
    // too fast.
    double phase = 0.0;

    // A band-limited-enough saw for a demo: a few harmonics summed.
    double saw (double frequency, double rate, int harmonics)
    {
        phase += frequency / rate;
        phase -= std::floor (phase);
        double value = 0.0;
        // Harmonic h has strength 1/h, as in a saw. The highest one has to stay below half the
        // sample rate or it folds back: the vocal's 30 harmonics of about 297 Hz reach roughly 8.9
        // kHz, well under 24 kHz.
        for (int h = 1; h <= harmonics; ++h)
            value += std::sin (twoPi * h * phase) / h;
        return value * 0.5;
    }
};

void addKick (juce::AudioBuffer<float>& mix, double rate, double beatSeconds)
{
    const int length = mix.getNumSamples();
    // At half a second per beat and 48 kHz this is 24000 samples. It has to be at least 1, or the
    // loop would never advance.
    const int step = static_cast<int> (beatSeconds * rate);
    for (int start = 0; start < length; start += step)
    {
        double phase = 0.0;
        for (int i = 0; i < static_cast<int> (0.35 * rate) && start + i < length; ++i)
        {
            const double t = i / rate;
            // The pitch falls from 165 Hz towards 45 Hz. Because it changes all the time, the
            // phase is summed step by step; multiplying the current frequency by t would give a
            // different sweep.
            phase += twoPi * (45.0 + 120.0 * std::exp (-t * 30.0)) / rate;
            const auto sample = static_cast<float> (0.7 * std::sin (phase) * std::exp (-t * 9.0));
            mix.addSample (0, start + i, sample);
            mix.addSample (1, start + i, sample);
        }
    }
}

void addBass (juce::AudioBuffer<float>& mix, double rate, double beatSeconds)
{
    const double notes[] = { 55.0, 55.0, 65.41, 49.0 };
    Voice voice;
    for (int i = 0; i < mix.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const int beat = static_cast<int> (t / beatSeconds);
        const double withinBeat = t - beat * beatSeconds;
        const double envelope = std::exp (-withinBeat * 4.0);
        // Each note lasts two beats, so the four notes repeat every eight beats. The envelope
        // restarts on the beat while the voice's phase runs on.
        const auto sample = static_cast<float> (0.25 * envelope * voice.saw (notes[(beat / 2) % 4], rate, 6));
        mix.addSample (0, i, sample);
        mix.addSample (1, i, sample);
    }
}

void addPad (juce::AudioBuffer<float>& mix, double rate)
{
    const double chord[] = { 220.0, 261.63, 329.63, 392.0 };
    Voice left[4], right[4];
    Voice mud;
    for (int i = 0; i < mix.getNumSamples(); ++i)
    {
        double l = 0.0, r = 0.0;
        for (int v = 0; v < 4; ++v)
        {
            // The sides are detuned in opposite directions, 219.56 Hz against 220.44 Hz for the
            // lowest note, which makes the pad wide. Each side therefore needs its own voices.
            l += left[v].saw (chord[v] * 0.998, rate, 12);
            r += right[v].saw (chord[v] * 1.002, rate, 12);
        }
        // Equal in both channels, and centred where the demo's 300 Hz bell cuts.
        const double boxy = 0.05 * mud.saw (300.0, rate, 2);
        mix.addSample (0, i, static_cast<float> (0.05 * l + boxy));
        mix.addSample (1, i, static_cast<float> (0.05 * r + boxy));
    }
}

void addHats (juce::AudioBuffer<float>& mix, double rate, double beatSeconds)
{
    // The fixed seed gives the same noise on every run.
    juce::Random random (7);
    const int step = static_cast<int> (beatSeconds * rate / 2);
    double high = 0.0;
    // Hits come every half beat but start a quarter beat in, at 0.125 s and 0.375 s for a 0.5 s
    // beat, so none falls on a kick.
    for (int start = step / 2; start < mix.getNumSamples(); start += step)
        for (int i = 0; i < static_cast<int> (0.06 * rate) && start + i < mix.getNumSamples(); ++i)
        {
            const double noise = random.nextDouble() * 2.0 - 1.0;
            high = noise - high * 0.2; // tilt the noise upwards
            const auto sample = static_cast<float> (0.12 * high * std::exp (-i / rate * 60.0));
            mix.addSample (0, start + i, sample);
            mix.addSample (1, start + i, sample * 0.8f);
        }
}
} // namespace

juce::AudioBuffer<float> makePad (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> pad (2, static_cast<int> (seconds * sampleRate));
    // JUCE does not clear a new buffer, and addPad adds to what is there.
    pad.clear();
    addPad (pad, sampleRate);
    pad.applyGain (2.0f);
    return pad;
}

juce::AudioBuffer<float> makeVocalLike (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> voice (1, static_cast<int> (seconds * sampleRate));
    const double melody[] = { 220.0, 246.9, 261.6, 293.7 };
    const double formants[] = { 800.0, 1200.0, 2600.0 };
    Voice source;
    double state[3][2] {};

    for (int i = 0; i < voice.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        const int phrase = static_cast<int> (t);
        const double within = t - phrase;
        const bool singing = phrase % 2 == 0;
        // A half sine over each even second, zero at both ends, so phrases start and stop without
        // a click. printDucking relies on this even and odd pattern.
        const double envelope = singing ? std::sin (juce::MathConstants<double>::pi * within) : 0.0;
        const double pitch = melody[(phrase / 2) % 4] * (1.0 + 0.01 * std::sin (twoPi * 5.5 * t));
        // Seconds 0, 2, 4 and 6 take the four notes in turn, with a vibrato of one percent at 5.5
        // Hz. The oscillator and the resonators also run through the gaps; only the envelope
        // silences them.
        const double buzz = source.saw (pitch, sampleRate, 30);

        // Three resonators give the buzz its vowel.
        double sample = 0.0;
        for (int f = 0; f < 3; ++f)
        {
            const double r = 0.995, w = twoPi * formants[f] / sampleRate;
            // A two-pole resonator: state[f][0] is the last output and state[f][1] the one before,
            // so the older value has to be shifted before the new one is stored. r has to stay
            // below 1, or the ringing would grow without end.
            const double y = buzz * (1.0 - r) + 2.0 * r * std::cos (w) * state[f][0] - r * r * state[f][1];
            state[f][1] = state[f][0];
            state[f][0] = y;
            sample += y / (f + 1);
        }
        voice.setSample (0, i, static_cast<float> (0.45 * envelope * sample));
    }
    return voice;
}

juce::AudioBuffer<float> makeDemoMix (double sampleRate, double seconds)
{
    juce::AudioBuffer<float> mix (2, static_cast<int> (seconds * sampleRate));
    mix.clear();
    const double beatSeconds = 60.0 / 120.0;
    addKick (mix, sampleRate, beatSeconds);
    addBass (mix, sampleRate, beatSeconds);
    addPad (mix, sampleRate);
    addHats (mix, sampleRate, beatSeconds);

    // Headroom: the equalised mix boosts the top, and every demo file stays at or below -1 dBFS.
    mix.applyGain (0.7f);
    return mix;
}

double bandLevelDb (const juce::AudioBuffer<float>& signal, double sampleRate, double frequency, double startSeconds,
                    double endSeconds)
{
    // Both ends are held inside the signal and last never precedes first, so a span beyond the end
    // becomes empty.
    const int first = juce::jlimit (0, signal.getNumSamples(), static_cast<int> (startSeconds * sampleRate));
    const int last = juce::jlimit (first, signal.getNumSamples(), static_cast<int> (endSeconds * sampleRate));
    constexpr int order = 13;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    // The JUCE transform works in place and needs room for twice its size.
    std::vector<float> frame (2 * size);

    // The band reaches a sixth of an octave to either side. For 1200 Hz at 48 kHz that is about
    // 1069 to 1347 Hz, or bins 182 to 229.
    const int lowBin = static_cast<int> (frequency * std::pow (2.0, -1.0 / 6.0) * size / sampleRate);
    const int highBin = juce::jmax (lowBin, static_cast<int> (frequency * std::pow (2.0, 1.0 / 6.0) * size / sampleRate));
    double power = 0.0;

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        for (int start = first; start + size <= last; start += size / 4)
        {
            // Each transform leaves its result in the buffer, so it is cleared before the next
            // block is copied in.
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (signal.getReadPointer (channel, start), size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data());
            for (int bin = lowBin; bin <= highBin && bin < size / 2; ++bin)
                power += static_cast<double> (frame[static_cast<size_t> (bin)]) * frame[static_cast<size_t> (bin)];
        }

    // The sum is not divided by the number of blocks or channels, so only levels from equal spans
    // and channel counts can be compared. The small constant keeps the logarithm finite: silence,
    // or a span under 8192 samples, gives -300 dB.
    return 10.0 * std::log10 (power + 1.0e-30);
}

double responseDb (const juce::AudioBuffer<float>& impulseResponse, double sampleRate, double frequency)
{
    const double step = twoPi * frequency / sampleRate;
    const auto* h = impulseResponse.getReadPointer (0);
    double real = 0.0, imaginary = 0.0;
    for (int n = 0; n < impulseResponse.getNumSamples(); ++n)
    {
        // Correlates the response with a cosine and a sine at exactly this frequency, so the
        // result is not tied to the bins of a transform.
        real += h[n] * std::cos (step * n);
        imaginary -= h[n] * std::sin (step * n);
    }
    return 10.0 * std::log10 (real * real + imaginary * imaginary + 1.0e-30);
}

double peakDb (const juce::AudioBuffer<float>& signal)
{
    float peak = 0.0f;
    for (int c = 0; c < signal.getNumChannels(); ++c)
        peak = juce::jmax (peak, signal.getMagnitude (c, 0, signal.getNumSamples()));
    // Takes the loudest channel; silence reads as -200 dB.
    return juce::Decibels::gainToDecibels (static_cast<double> (peak), -200.0);
}
} // namespace zarvo::cli
