/*
 * Turns the argument vector into a command_line. Flags act at once; other options are split into a
 * name and a value, and the value is stored as text or handed to a small reader that writes
 * straight into the settings. A reader returns false on text it cannot use, and read_command_line
 * then sets an error and returns, so the settings count only while error is empty. After the last
 * argument the codec is settled, and only then do the checks run that look at the settings as a
 * whole. The help text is kept by hand, apart from the parser.
 */
#include "tools/zav-test-source/command_line.h"

#include "tools/zav-test-source/capture_target.h"
#include "tools/zav-test-source/h264_encoder.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

namespace Zurudezave::ZAV::TestSource {

namespace {

// Succeeds only when the whole text is one number that fits T: from_chars must report no error and
// stop at the very end. Empty text, a leading space or '+', and "30fps" are all refused. In the
// last case out has already been set to 30, so callers must go by the result and not by the value.
template <class T>
bool read_number(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Splits at the first x of either case, so "1280x720" gives 1280 and 720. The width is stored
// before the height is read: "1280x" returns false with the width already changed, which does no
// harm because the caller stops at the error. The caller also keeps the result in
// capture_size_fixed, which is how a size given by the user is told from the default one.
bool read_size(std::string_view v, source_settings& s)
{
    const std::size_t x = v.find_first_of("xX");
    return x != std::string_view::npos && read_number(v.substr(0, x), s.width) &&
           read_number(v.substr(x + 1), s.height);
}

// "30", "30000/1001" or "29.97" (a decimal rate becomes a ratio over 1000).
bool read_rate(std::string_view v, source_settings& s)
{
    // The slash is looked for first, so "30000/1001" stays an exact ratio and never passes through
    // a double.
    if (const std::size_t slash = v.find('/'); slash != std::string_view::npos)
        return read_number(v.substr(0, slash), s.frame_rate_n) && read_number(v.substr(slash + 1), s.frame_rate_d);
    if (const std::size_t dot = v.find('.'); dot != std::string_view::npos) {
        double rate = 0;
        // The upper bound also keeps the product below at 1,000,000 or less, well inside an int.
        if (!read_number(v, rate) || rate <= 0 || rate > 1000) return false;
        // Adding 0.5 makes the cast round instead of cut off: 29.97 gives 29970.5 and so 29970
        // over 1000. Digits past the third decimal are lost, so a rate that needs them has to be
        // given as a ratio.
        s.frame_rate_n = int(rate * 1000 + 0.5);
        s.frame_rate_d = 1000;
        return true;
    }
    // Set explicitly, because an earlier --fps on the same line may have left another denominator.
    s.frame_rate_d = 1;
    return read_number(v, s.frame_rate_n);
}

bool read_colour(std::string_view v, source_settings& s)
{
    // One leading '#' is optional, so "#ff8000" and "ff8000" give the same colour. The length test
    // after it refuses short forms such as "f80".
    if (!v.empty() && v[0] == '#') v.remove_prefix(1);
    if (v.size() != 6) return false;
    const char* end = v.data() + v.size();
    // Base 16 in from_chars takes digits of either case but no "0x" prefix, which would stop the
    // read at the x and fail the end test.
    auto [p, ec] = std::from_chars(v.data(), end, s.colour, 16);
    return ec == std::errc() && p == end;
}

// Names must match exactly, in lower case. The word "tcp" stands for e_transport::control, so the
// option's names and the enumerators are not the same list; a new transport needs an entry here as
// well as a line in usage_text. The setting is left alone when nothing matches.
bool read_transport(std::string_view v, source_settings& s)
{
    constexpr std::pair<std::string_view, e_transport> names[] = {
        {"tcp", e_transport::control}, {"multitcp", e_transport::multitcp},
        {"udp", e_transport::udp}, {"quic", e_transport::quic}, {"multicast", e_transport::multicast}};
    for (const auto& [name, kind] : names)
        if (v == name) {
            s.transport = kind;
            return true;
        }
    return false;
}

// NAME@ADDRESS, split at the last '@' (a name may hold one, an address not).
bool read_steering(std::string_view v, std::optional<steering_target>& out)
{
    // "a@b@c" splits into the name "a@b" and the address "c". Only a missing '@' is an error here;
    // neither part is looked at further.
    const std::size_t at = v.rfind('@');
    if (at == std::string_view::npos) return false;
    out = steering_target{std::string(v.substr(0, at)), std::string(v.substr(at + 1))};
    return true;
}

// Takes "h264", or "kvq" followed by one of the listed digits, in lower case. The length test
// comes before v[3] is read. Digits 6 and 8 are not in the list, so "kvq6" is refused. The caller
// stores the result in codec_given too, which later keeps --encoder from changing the codec.
bool read_codec(std::string_view v, source_settings& s)
{
    if (v == "h264") s.codec = e_codec::h264;
    else if (v.size() == 4 && v.substr(0, 3) == "kvq" && std::string_view("01234579").find(v[3]) != std::string_view::npos) {
        // Every kvq name selects the same e_codec value; what tells them apart is kvq_mode, which
        // takes the digit as a character, '7' and not 7.
        s.codec = e_codec::kvq2;
        s.kvq_mode = v[3];
    } else {
        return false;
    }
    return true;
}

// "none" is accepted as a value of its own, so it can undo an earlier --audio on the same line.
bool read_audio(std::string_view v, source_settings& s)
{
    if (v == "none") s.audio = e_audio::none;
    else if (v == "fowt") s.audio = e_audio::fowt;
    else if (v == "opus") s.audio = e_audio::opus;
    else return false;
    return true;
}

}  // namespace

// Reads from left to right, starting after the program's name. A repeated option overwrites what
// the earlier one stored, and the first error ends the reading, so options after it have no
// effect.
command_line read_command_line(int argc, const char* const* argv)
{
    command_line c;
    // KVQ2 unless --codec says otherwise; naming an H.264 encoder alone
    // asks for H.264.
    c.settings.codec = e_codec::kvq2;
    // Kept apart from the codec's value, because an explicit "--codec kvq2" has to be told from
    // the default.
    bool codec_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Reading goes on after --help, so a bad option further along still sets error while
            // help is true. A caller has to decide which of the two comes first.
            c.help = true;
            continue;
        }
        if (arg == "--pattern") {
            c.settings.moving_pattern = true;
            continue;
        }
        if (arg == "--quiet") {
            c.settings.log = false;
            continue;
        }
        if (arg == "--no-hash") {
            c.settings.hash_frames = false;
            continue;
        }
        if (arg == "--no-mdns") {
            c.mdns = false;
            continue;
        }
        if (arg == "--screenshot") {
            // The only option with two values, so it is handled before the name and value split
            // and has no "=" form. The count is tested first, which keeps argv[i + 1] and argv[i +
            // 2] inside the array. The target is parsed only to refuse a bad one early; what is
            // stored is its text.
            if (i + 2 >= argc || !read_capture_target(argv[i + 1]) || !*argv[i + 2]) {
                c.error = "--screenshot takes a target (root, window:TITLE or region:X,Y,WxH) and a file";
                return c;
            }
            c.screenshot_target = argv[i + 1];
            c.screenshot_file = argv[i + 2];
            i += 2;
            continue;
        }
        // Options with a value, as "--name value" or "--name=value".
        std::string_view value;
        // Tells "--name=" from a "--name" that ends the line: both have an empty value, but only
        // the first was given one.
        bool has_value = false;
        // Splits at the first '=', so a value may contain more of them: "--name=a=b" gives the
        // name "a=b".
        if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        } else if (i + 1 < argc) {
            // Only a look ahead, i does not move yet. The next argument is taken whatever it looks
            // like, so "--name --quiet" names the source "--quiet" and does not silence the log.
            value = argv[i + 1];
        }
        // Steps over a value that stood in an argument of its own. It runs only after the value
        // was accepted, because the tests and messages before it still need i at the option.
        const auto take = [&] {
            if (!has_value) ++i;
        };
        bool ok = true;
        // The readers' results gather in ok, while options that store plain text leave it true. A
        // number that does not fit the setting's type already fails in read_number; limits that
        // are narrower than the type are left to check_settings, except where the chain tests them
        // itself, as for --screenshot-wait.
        if (arg == "--port") ok = read_number(value, c.settings.port);
        else if (arg == "--bind") c.settings.bind_address = std::string(value);
        else if (arg == "--size") ok = c.settings.capture_size_fixed = read_size(value, c.settings);
        else if (arg == "--fps") ok = read_rate(value, c.settings);
        else if (arg == "--colour" || arg == "--color") ok = read_colour(value, c.settings);
        else if (arg == "--capture") {
            // The text is stored and the parsed target dropped; the parse serves only to report a
            // malformed target as a bad value.
            c.settings.capture = std::string(value);
            ok = read_capture_target(value).has_value();
        }
        else if (arg == "--display") c.settings.display = std::string(value);
        else if (arg == "--screenshot-wait")
            ok = read_number(value, c.screenshot_wait_ms) && c.screenshot_wait_ms >= 0 && c.screenshot_wait_ms <= 600'000;
        else if (arg == "--name") c.settings.name = std::string(value);
        else if (arg == "--codec") ok = codec_given = read_codec(value, c.settings);
        else if (arg == "--encoder") c.settings.encoder = std::string(value);
        else if (arg == "--transport") ok = read_transport(value, c.settings);
        else if (arg == "--multicast-group") c.settings.multicast_group = std::string(value);
        else if (arg == "--multicast-port") ok = read_number(value, c.settings.multicast_port);
        else if (arg == "--multicast-interface") c.settings.multicast_interface = std::string(value);
        else if (arg == "--failover") ok = read_steering(value, c.settings.failover);
        else if (arg == "--routing") ok = read_steering(value, c.settings.routing);
        else if (arg == "--udp-drop") ok = read_number(value, c.settings.udp_drop_one_in);
        else if (arg == "--audio") ok = read_audio(value, c.settings);
        else if (arg == "--audio-rate") ok = read_number(value, c.settings.audio_rate);
        else if (arg == "--audio-channels") ok = read_number(value, c.settings.audio_channels);
        else if (arg == "--metadata") c.settings.periodic_metadata = std::string(value);
        else if (arg == "--close-after") ok = read_number(value, c.settings.close_after_ms);
        else if (arg == "--discovery") {
            c.discovery = std::string(value);
            ok = !c.discovery.empty();
        }
        else {
            // Uses argv[i] and not arg, which has lost everything from the '=' on, so the message
            // shows the option as it was typed.
            c.error = "unknown option " + std::string(argv[i]);
            return c;
        }
        // Without this a text option at the end of the line, such as a lone "--name", would pass
        // with an empty value. An explicit "--name=" is still accepted.
        if (!has_value && i + 1 >= argc) ok = false;
        if (!ok) {
            // An empty value is left out of the message, so a missing one reads "bad value for
            // --port" without a dangling colon.
            c.error = "bad value for " + std::string(arg) + (value.empty() ? "" : ": " + std::string(value));
            return c;
        }
        take();
    }
    // Done after the loop so that the order of --codec and --encoder does not matter. With
    // "--codec kvq2 --encoder libx264" the codec stays KVQ2, and the encoder's name is then not
    // looked up either.
    if (!codec_given && !c.settings.encoder.empty()) c.settings.codec = e_codec::h264;
    // With --help the settings are returned unchecked, so they must not be used to start a source.
    // An assignment is enough, since each earlier error has already returned.
    if (!c.help) c.error = check_settings(c.settings);
    // A named encoder that libavcodec lacks, or that makes another format, is
    // a bad option like any other: said before anything listens. One that
    // exists but does not open (no device, say) is found when it is opened.
    if (!c.help && c.error.empty() && c.settings.codec == e_codec::h264 && !c.settings.encoder.empty())
        c.error = h264_encoder_name_problem(c.settings.encoder);
    return c;
}

// The defaults in this text are typed in, not taken from the settings: 5000 repeats
// screenshot_wait_ms and 5959 the discovery code's default port. A change to a default, a range or
// a list of names has to be made here too.
std::string usage_text(const char* program)
{
    // Starting from a std::string makes each + a string concatenation; the literals that follow
    // one another without a + are joined by the compiler.
    return std::string("Usage: ") + program + " [options]\n" +
           "A ZAV test source: accepts a receiver's control connection, answers its version,\n"
           "identify, quality, keyframe, enabled-streams and codec messages, and sends it\n"
           "KVQ2 or H.264 video (and audio when asked) over that connection, or over the stream\n"
           "transport chosen with --transport when the receiver's stream request offers it.\n"
           "One receiver at a time: a receiver that connects while another is connected\n"
           "takes its place, and the first one's connection is closed; two receivers that\n"
           "both reconnect keep displacing each other. Run one source per receiver, each\n"
           "on its own --port.\n"
           "Runs until SIGINT or SIGTERM; logs what it sends to standard error.\n"
           "\n"
           "Options:\n"
           "  --port N          TCP port of the control connection (default 5961; 0: any free port)\n"
           "  --bind ADDRESS    IPv4 address to listen on (default 0.0.0.0, every interface;\n"
           "                    127.0.0.1 keeps the source to this machine, and with\n"
           "                    --no-mdns nothing of it reaches the network)\n"
           "  --size WxH        picture size, even numbers (default 640x360)\n"
           "  --fps RATE        frame rate: 30, 30000/1001 or 29.97 (default 30)\n"
           "  --colour RRGGBB   colour of the solid picture, hexadecimal (default 808080)\n"
           "  --pattern         send the moving test pattern instead of the solid colour\n"
           "  --capture TARGET  send what the X server shows instead of the generator's\n"
           "                    picture, grabbed through shared memory (MIT-SHM) where the\n"
           "                    server offers it, at the --fps rate. TARGET: root (the\n"
           "                    whole screen), window:TITLE (the top-most window whose\n"
           "                    title contains TITLE; waited for, and looked for again when\n"
           "                    it goes away) or region:X,Y,WxH. The picture is the\n"
           "                    capture's size cropped to even numbers, a new keyframe when\n"
           "                    it changes; with --size, that size, cropped or padded with\n"
           "                    black. Black until the first grab; while the window or the\n"
           "                    display is away (tried again once a second), the last picture.\n"
           "                    A display that does not open at start ends the program\n"
           "                    (exit 1); a window not there yet is said once, and again\n"
           "                    when it appears\n"
           "  --display NAME    the X display to capture (default $DISPLAY)\n"
           "  --screenshot TARGET FILE  grab TARGET once into FILE as a binary PPM, and end\n"
           "  --screenshot-wait MS  how long the screenshot waits for the display and the\n"
           "                    window to appear (default 5000)\n"
           "  --name TEXT       the source's name: announced as \"MACHINE (name)\" and used\n"
           "                    in the log (default \"ZAV test source\")\n"
           "  --codec NAME      kvq2 (the default: intra-coded 4:2:2 by our own encoder at\n"
           "                    its default quality, every frame a key picture), another\n"
           "                    intra FourCC (kvq0 to kvq5, kvq7, kvq9; those with alpha\n"
           "                    carry a constant alpha of 192) or h264 (through\n"
           "                    libavcodec, keyframes at the start and when asked)\n"
           "  --encoder NAME    libavcodec H.264 encoder (default: the first of libx264,\n"
           "                    libopenh264 and the hardware encoders that opens); naming one\n"
           "                    without --codec sends H.264. A name libavcodec has no H.264\n"
           "                    encoder of is a bad option (exit 2, the message lists those\n"
           "                    it has); one that does not open ends the program (exit 1)\n"
           "  --no-hash         send frames without their zav_hash metadata\n"
           "  --transport KIND  what carries video and audio: tcp (the control connection,\n"
           "                    the default), multitcp, udp, quic or multicast; a transport\n"
           "                    the receiver does not offer falls back to the control\n"
           "                    connection. multicast: when the receiver's stream request\n"
           "                    says it will join, the source names its groups in a\n"
           "                    <zav_multicast_v2> message and sends the full-size video to\n"
           "                    one group, the half-size (low quality) video to a second at\n"
           "                    the same time, the audio to a third, with TTL 1 and loop-back\n"
           "                    on; a keyframe request makes both video streams send one\n"
           "  --multicast-group A.B.C.D  the first of the three groups (default 239.255.96.1;\n"
           "                    the next two addresses are the others)\n"
           "  --multicast-port N  port of the first group, the next two for the others\n"
           "                    (default: free ports of this host, chosen at start)\n"
           "  --multicast-interface ADDRESS  IPv4 address the groups are sent from\n"
           "                    (default: the system's route)\n"
           "  --failover NAME@ADDRESS  tell each receiver that connects to use this source\n"
           "                    (ADDRESS: IP:port) while this one cannot be reached\n"
           "  --routing NAME@ADDRESS  tell each receiver that connects to take its streams\n"
           "                    from this source instead (<zav_routing/>)\n"
           "  --udp-drop N      UDP: leave out every Nth datagram, 2 to 1000 (16 or more:\n"
           "                    the parity datagrams repair every loss)\n"
           "  --audio FORMAT    none (default), fowt (native 16-bit with a scale per\n"
           "                    channel) or opus: a tone per channel in 20 ms blocks\n"
           "  --audio-rate HZ   8000, 12000, 16000, 24000 or 48000 (default 48000)\n"
           "  --audio-channels N  1 to 8 (default 2)\n"
           "  --metadata TEXT   send TEXT as a metadata message once a second\n"
           "  --close-after MS  send <zav_close/> this many milliseconds after a receiver\n"
           "                    connects (it then reconnects)\n"
           "  --no-mdns         do not announce the source by mDNS (announced by default as\n"
           "                    \"MACHINE (name)\" on the --bind address's interface, or on\n"
           "                    every IPv4 interface that takes multicast)\n"
           "  --discovery HOST:PORT  register with this discovery server (port 5959 when\n"
           "                    left out), reconnecting every 3 s while it is away\n"
           "  --quiet           no log lines\n"
           "  --help            print this text\n";
}

}  // namespace Zurudezave::ZAV::TestSource
