// A small LV2 host for measuring what a plug-in's run() costs from outside, the way a DAW calls it:
// the plug-in is found by its URI, every port is connected (main inputs to pink noise, any further
// audio inputs such as a sidechain to silence), controls are set by port symbol or as patch:Set
// messages (the form JUCE's LV2 plug-ins take their parameters in), and run() is called block after
// block. Under callgrind (--collect-atstart=no) only the measured run() calls are collected, so the
// collected instructions divided by the frames printed at the end are the cost per stereo frame,
// wrapper included; --per-block dumps callgrind's counts after every measured block instead.
//
//   zarvo-lv2-cost URI [--block N] [--rate HZ] [--warmup SECONDS] [--seconds SECONDS] [--per-block]
//                  [--sidechain-noise] [--output FILE] [SYMBOL=VALUE | PARAMETER-URI=VALUE]...
//
// --sidechain-noise feeds further audio inputs pink noise of their own instead of silence; --output writes
// every output sample of the measured blocks to FILE (32-bit floats, the ports one after another per block),
// so that two builds can be compared sample for sample.
//
// A setting whose name contains ':' is sent as patch:Set for that URI in the first block (and
// takes effect before the warm-up); any other names a control input port.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** URIDs for the host and the plug-in: one table, never shrinking, so every pointer handed out stays. */
class UridMap
{
public:
    // Returns the id already stored for a URI, or stores a new one. The string is pushed before
    // the size is read, so ids start at 1 and 0 stays free as LV2's "no URID" value.
    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.push_back (std::make_unique<std::string> (uri));
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (*uris.back(), id);
        return id;
    }

    // Inverse of map: id n sits at index n - 1. Zero and ids not yet handed out give a null
    // pointer instead of reading outside the vector.
    const char* unmap (LV2_URID id) const
    {
        return id >= 1 && id <= uris.size() ? uris[id - 1]->c_str() : nullptr;
    }

    // The lambdas capture nothing, so they convert to the plain C function pointers LV2 expects,
    // and the object travels in the handle. That handle is this object's address, so the map must
    // stay where it was constructed for as long as a plug-in can call it.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    // Each string has its own allocation, because growing the vector would otherwise move the
    // string objects and could invalidate pointers that unmap has already returned.
    std::vector<std::unique_ptr<std::string>> uris;
};

/** Pink noise by Paul Kellet's filter of white noise from a fixed seed: the same signal every run. */
class PinkNoise
{
public:
    explicit PinkNoise (std::uint32_t seed) : state (seed) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state, 0 to 16777215, become a value from -1 up to just under 1,
        // then halved. A state whose upper bits are 8388608 gives exactly 0.
        const double white = (static_cast<double> (state >> 8) / 8388608.0 - 1.0) * 0.5;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        // b[6] still holds the previous sample's contribution here and is replaced only
        // afterwards. Swapping the two statements would remove that one-sample delay and change
        // the spectrum.
        const double pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
        return static_cast<float> (pink * 0.11);
    }

private:
    std::uint32_t state;
    double b[7] {};
};

struct Settings
{
    std::string uri;
    int block = 1024;
    double rate = 48000.0;
    double warmupSeconds = 1.0;
    double seconds = 2.0;
    bool perBlock = false;
    bool sidechainNoise = false;
    std::string output;
    // A port named twice keeps its last value, while patches keeps every entry in command-line
    // order and sends them all.
    std::map<std::string, float> ports;
    std::vector<std::pair<std::string, float>> patches;
};

[[noreturn]] void usage()
{
    std::fprintf (stderr, "usage: zarvo-lv2-cost URI [--block N] [--rate HZ] [--warmup S] [--seconds S] "
                          "[--per-block] [--sidechain-noise] [--output FILE] [SYMBOL=VALUE | PARAMETER-URI=VALUE]...\n");
    std::exit (2);
}

Settings parse (int argc, char** argv)
{
    if (argc < 2)
        usage();
    Settings s;
    s.uri = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Consumes the following argument by advancing i, so it may be called only once per
        // option. If nothing follows, usage() exits; the 0.0 after it only gives the expression
        // its type. Text that is not a number reads as 0.
        const auto value = [&] { return i + 1 < argc ? std::atof (argv[++i]) : (usage(), 0.0); };
        if (arg == "--block")
            s.block = static_cast<int> (value());
        else if (arg == "--rate")
            s.rate = value();
        else if (arg == "--warmup")
            s.warmupSeconds = value();
        else if (arg == "--seconds")
            s.seconds = value();
        else if (arg == "--per-block")
            s.perBlock = true;
        else if (arg == "--sidechain-noise")
            s.sidechainNoise = true;
        else if (arg == "--output" && i + 1 < argc)
            s.output = argv[++i];
        else if (const auto equals = arg.rfind ('='); equals != std::string::npos && equals > 0)
        {
            // The split is at the last '=', so a name may contain one itself: a=b=0.5 sets a=b to
            // 0.5. An argument that starts with its only '=' has no name and ends in usage().
            const auto name = arg.substr (0, equals);
            const auto number = static_cast<float> (std::atof (arg.c_str() + equals + 1));
            if (name.find (':') != std::string::npos)
                s.patches.emplace_back (name, number);
            else
                s.ports[name] = number;
        }
        else
            usage();
    }
    // Both values are divisors or sizes later on. This also catches a block or rate given as text,
    // since that was read as 0.
    if (s.block < 1 || s.rate <= 0.0)
        usage();
    return s;
}

/** An atom sequence buffer for one port: the host empties an input before every block and gives an
    output its whole capacity. */
struct AtomBuffer
{
    static constexpr std::uint32_t kCapacity = 1 << 17;
    // 131072 bytes held as 16384 64-bit words, which gives the buffer the 8-byte alignment that
    // atoms require.
    std::vector<std::uint64_t> storage = std::vector<std::uint64_t> (kCapacity / sizeof (std::uint64_t));

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};

class Host
{
public:
    explicit Host (const Settings& settingsIn) : settings (settingsIn) {}

    // Goes from finding the plug-in through instantiating, connecting and activating to the block
    // loop, and returns the process exit code. Ports have to be connected before the first run
    // call, and the output file is opened before activation so that a bad path fails before any
    // processing.
    int run()
    {
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uriNode = lilv_new_uri (world, settings.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        if (plugin == nullptr)
        {
            std::fprintf (stderr, "no plug-in %s on LV2_PATH\n", settings.uri.c_str());
            return 1;
        }

        // The options below hold the addresses of these two locals, not their values, so both have
        // to outlive instantiation.
        const auto blockLength = static_cast<std::int32_t> (settings.block);
        const float rate = static_cast<float> (settings.rate);
        const LV2_URID intType = urids.map (LV2_ATOM__Int);
        const LV2_URID floatType = urids.map (LV2_ATOM__Float);
        // Minimum, maximum and nominal length are all the same because every run call gets exactly
        // that many frames. The entry with a zero key and null value ends the array.
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), floatType, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
        const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The plug-in walks this list until the null pointer, so a new feature has to go before
        // it.
        const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        LilvInstance* instance = lilv_plugin_instantiate (plugin, settings.rate, features);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "could not instantiate %s\n", settings.uri.c_str());
            return 1;
        }
        if (! connectPorts (world, plugin, instance))
            return 1;

        if (! settings.output.empty() && (outputFile = std::fopen (settings.output.c_str(), "wb")) == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", settings.output.c_str());
            return 1;
        }
        lilv_instance_activate (instance);
        const int warmupBlocks = blocksFor (settings.warmupSeconds);
        // At least one block is measured even for a length of 0 seconds, so the frame count used
        // as a divisor is never 0.
        const int measuredBlocks = std::max (blocksFor (settings.seconds), 1);
        for (int b = 0; b < warmupBlocks + measuredBlocks; ++b)
        {
            // Filling the inputs happens before collection is switched on, so the cost of making
            // noise and forging messages stays out of the figures.
            prepareBlock (b == 0);
            const bool measured = b >= warmupBlocks;
            // The macro flips the collection state rather than setting it, so the two toggles
            // around run must stay paired under the same condition. A single unmatched one would
            // collect the host's work and leave out the plug-in's.
            if (measured)
                CALLGRIND_TOGGLE_COLLECT;
            lilv_instance_run (instance, static_cast<std::uint32_t> (settings.block));
            if (measured)
            {
                CALLGRIND_TOGGLE_COLLECT;
                // Dumping also zeroes the counters, so each dump holds one block. It comes after
                // the second toggle, with collection off again.
                if (settings.perBlock)
                    CALLGRIND_DUMP_STATS;
                addOutputPower();
            }
        }
        lilv_instance_deactivate (instance);
        if (outputFile != nullptr)
            std::fclose (outputFile);

        // Prints the frames really processed, not seconds times rate: 2 s at 48000 Hz in blocks of
        // 1024 is 94 blocks, or 96256 frames. The cast comes before the multiplication so that
        // long runs do not overflow an int.
        std::printf ("frames %lld\nblocks %d\nblock %d\n", static_cast<long long> (measuredBlocks) * settings.block,
                     measuredBlocks, settings.block);
        // Mean power over all output ports. A constant 0.1 gives 0.01, printed as -20 dBFS. The
        // small addend keeps silence finite at -300 dBFS, and the lower limit of 1 avoids dividing
        // by zero when there are no audio outputs.
        std::printf ("output rms %.2f dBFS\n", 10.0 * std::log10 (outputPower / std::max (outputSamples, 1.0) + 1e-30));

        // The world goes last because the instance and the node were made from it.
        lilv_instance_free (instance);
        lilv_node_free (uriNode);
        lilv_world_free (world);
        return 0;
    }

private:
    // Rounds up to whole blocks: 1 s at 48000 Hz is 46.875 blocks of 1024, so 47 are run.
    int blocksFor (double seconds) const { return static_cast<int> (std::ceil (seconds * settings.rate / settings.block)); }

    // Gives each supported port its own memory and returns false if any port or port setting
    // cannot be served. Problems only clear ok, so one run names them all and the nodes at the end
    // are still freed.
    bool connectPorts (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance)
    {
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* optionalProperty = lilv_new_uri (world, LV2_CORE__connectionOptional);

        const std::uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        // Sized once and for all here, because the plug-in is given the addresses of single
        // elements. Growing the vector later would leave it with dangling pointers.
        controls.assign (numPorts, 0.0f);
        audioInputs.reserve (numPorts);
        audioOutputs.reserve (numPorts);
        atomBuffers.reserve (numPorts);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        bool ok = true;
        for (std::uint32_t index = 0; index < numPorts; ++index)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& buffers = input ? audioInputs : audioOutputs;
                buffers.emplace_back (static_cast<std::size_t> (settings.block), 0.0f);
                // Holds indices of the inputs that get noise: the first two in port order, plus
                // the rest with --sidechain-noise. With four audio inputs that is 0 and 1, or 0 to
                // 3. An input left out keeps the zeros it was created with, as the host never
                // writes to it.
                if (input && (audioInputs.size() <= 2 || settings.sidechainNoise))
                    mainInputs.push_back (audioInputs.size() - 1);
                lilv_instance_connect_port (instance, index, buffers.back().data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // A value from the command line wins over the plug-in's default. Lilv reports a
                // missing default as NaN, which is turned into 0 so that it never reaches the
                // plug-in.
                const auto setting = settings.ports.find (symbol);
                controls[index] = setting != settings.ports.end() ? setting->second
                                                                  : (std::isnan (defaults[index]) ? 0.0f : defaults[index]);
                lilv_instance_connect_port (instance, index, &controls[index]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atomBuffers.emplace_back();
                (input ? atomInputs : atomOutputs).push_back (atomBuffers.size() - 1);
                lilv_instance_connect_port (instance, index, atomBuffers.back().sequence());
            }
            else if (! lilv_port_has_property (plugin, port, optionalProperty))
            {
                // Reached by a port that is neither audio, control nor atom and is not marked
                // optional, for example a CV port.
                std::fprintf (stderr, "port %s is of a kind this host does not connect\n", symbol.c_str());
                ok = false;
            }
        }

        // Catches misspelt symbols, which the loop above would silently ignore because it only
        // looks up the ports that exist.
        for (const auto& [symbol, value] : settings.ports)
        {
            LilvNode* symbolNode = lilv_new_string (world, symbol.c_str());
            if (lilv_plugin_get_port_by_symbol (plugin, symbolNode) == nullptr)
            {
                std::fprintf (stderr, "no port %s\n", symbol.c_str());
                ok = false;
            }
            lilv_node_free (symbolNode);
        }

        lilv_node_free (audioClass);
        lilv_node_free (controlClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        lilv_node_free (optionalProperty);
        return ok;
    }

    // Must run before every block: it refreshes the noise, rewrites the atom inputs and resets the
    // atom outputs. Parameter messages go out only when first is true; with no warm-up that block
    // is also a measured one.
    void prepareBlock (bool first)
    {
        // Each input draws from the generator of its index, so the first four channels are
        // uncorrelated. A fifth would share the first one's generator and get the samples that
        // follow, not a copy.
        for (std::size_t input : mainInputs)
            for (float& sample : audioInputs[input])
                sample = noise[input % 4].next();

        for (std::size_t index : atomInputs)
        {
            auto& buffer = atomBuffers[index];
            // Setting the buffer again restarts writing at its beginning, so the new sequence
            // header replaces the previous block's events. Without this the settings of the first
            // block would be delivered again each time.
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (buffer.storage.data()), AtomBuffer::kCapacity);
            LV2_Atom_Forge_Frame sequenceFrame;
            lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
            if (first)
                for (const auto& [uri, value] : settings.patches)
                    forgePatchSet (uri, value);
            lv2_atom_forge_pop (&forge, &sequenceFrame);
        }

        for (std::size_t index : atomOutputs)
        {
            auto* sequence = atomBuffers[index].sequence();
            // The plug-in overwrites size and type with what it wrote, so the capacity has to be
            // restored before each run. An atom's size excludes its own 8-byte header, hence
            // 131072 - 8 = 131064.
            sequence->atom.size = AtomBuffer::kCapacity - sizeof (LV2_Atom);
            sequence->atom.type = urids.map (LV2_ATOM__Chunk);
        }
    }

    // Called for measured blocks only, after collection is off, so neither file writing nor
    // summing is counted. It must run before the next block overwrites the output buffers.
    void addOutputPower()
    {
        if (outputFile != nullptr)
            for (auto& output : audioOutputs)
                std::fwrite (output.data(), sizeof (float), output.size(), outputFile);
        for (auto& output : audioOutputs)
            for (float sample : output)
                outputPower += static_cast<double> (sample) * sample;
        // Counts samples, not frames: two output ports and a block of 1024 add 2048.
        outputSamples += static_cast<double> (audioOutputs.size()) * settings.block;
    }

    // Appends one event to the sequence prepareBlock has open in the shared forge, so it may only
    // be called between that sequence's head and its pop.
    void forgePatchSet (const std::string& uri, float value)
    {
        // The time stamp has to come directly before the event body; frame 0 applies the value
        // from the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (uri.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        // Closes the object so that the next event is added to the sequence and not nested inside
        // this one.
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    // A reference, so the settings must outlive the host; main declares them first.
    const Settings& settings;
    UridMap urids;
    LV2_Atom_Forge forge {};
    std::vector<float> controls;
    std::vector<std::vector<float>> audioInputs, audioOutputs;
    std::vector<std::size_t> mainInputs;
    std::vector<AtomBuffer> atomBuffers;
    std::vector<std::size_t> atomInputs, atomOutputs;
    double outputPower = 0.0, outputSamples = 0.0;
    std::FILE* outputFile = nullptr;
    // Different seeds keep left and right from being identical, which a plug-in working on mid and
    // side would see as an empty side signal.
    PinkNoise noise[4] { PinkNoise (1), PinkNoise (2), PinkNoise (3), PinkNoise (4) };
};
} // namespace

// Exit code 0 means the measurement ran, 1 that the plug-in, a port or the output file failed, and
// 2 that the command line was wrong.
int main (int argc, char** argv)
{
    const Settings settings = parse (argc, argv);
    Host host (settings);
    return host.run();
}
