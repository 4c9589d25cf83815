// The headless script language. One command per line; words are separated
// by blanks; a word in double quotes may hold blanks, \" and \\; a line that
// starts with # is a comment. ID is a control identifier, INDEX counts from
// 0 (negative INDEX in expect-line counts from the end: -1 is the last line).
//
//   click ID                  press a button (fails when it is disabled)
//   command ID CODE           send a command whatever the control's state
//   select ID INDEX|"TEXT"    choose a combo item or list line and notify it
//   type ID TEXT              set an edit's text
//   updown ID +N|-N           step an up-down control
//   dropdown ID / closeup ID  open or close a combo's list
//   wait MS                   run timers and notifications for MS of the
//                             dialog's clock (on --fake-clock: in no time)
//   wait-line "TEXT" [MS]     until a results line containing TEXT is added
//                             (after the last one matched); default 10000 ms
//   pick-folder PATH|cancel   what the next folder picker returns
//   expect-enabled ID on|off  expect-text ID "TEXT"   expect-cue ID "TEXT"
//   expect-items ID N         expect-item ID INDEX "TEXT"
//   expect-selection ID N     expect-lines N     expect-line INDEX "TEXT"
//   expect-data INDEX N       expect-swatch ID 0xBBGGRR
//   expect-timer ID MS|off    expect-title "TEXT"
//   echo "TEXT"               print TEXT
//   quit                      close the dialog as its close box does; stop
#include "app/dialog/headless_script.h"

#include <cerrno>
#include <cstdlib>

namespace zav_dialog {
namespace {

// Appends to words without clearing it, so the caller passes an empty vector. A quote opens quoted
// text only at the start of a word, and the closing quote ends that word at once: "a b"c gives the
// two words a b and c, while x"y stays one word with the quote in it. Only a missing closing quote
// makes it fail.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is taken as it is and skipped here, so an
                // escaped quote never reaches the closing test above. Any character can follow:
                // "a\nb" gives anb, and a path in quotes needs its backslashes doubled. Outside
                // quotes a backslash is an ordinary character.
                if (ch == '\\' && i < line.size()) ch = line[i++];
                word += ch;
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        // Empty words are kept, so "" counts as an argument and can stand for an empty text.
        words.push_back(std::move(word));
    }
    return true;
}

// How many words may follow a command name; the name itself is not counted.
struct arity {
    const char* name;
    size_t min_args, max_args;
};

// parse_script rejects a name that is missing here, and run_script reads args up to min_args
// without checking their number. A new command therefore needs an entry here with the right counts
// as well as a branch in run_script.
constexpr arity commands_table[] = {
    {"click", 1, 1},          {"command", 2, 2},        {"select", 2, 2},         {"type", 1, 2},
    {"updown", 2, 2},         {"dropdown", 1, 1},       {"closeup", 1, 1},        {"wait", 1, 1},
    {"wait-line", 1, 2},      {"pick-folder", 1, 1},    {"expect-enabled", 2, 2}, {"expect-text", 2, 2},
    {"expect-cue", 2, 2},     {"expect-items", 2, 2},   {"expect-item", 3, 3},    {"expect-selection", 2, 2},
    {"expect-lines", 1, 1},   {"expect-line", 2, 2},    {"expect-data", 2, 2},    {"expect-swatch", 2, 2},
    {"expect-timer", 2, 2},   {"expect-title", 1, 1},   {"echo", 1, 1},           {"quit", 0, 0},
};

// Base 0 lets the prefix choose the base: 0x10 is 16, 010 is 8, and +3 is 3. The whole word has to
// be used up, so 12x fails, and so does a value too large for long long. An empty word is refused
// first because strtoll would read it as 0 with nothing left over.
bool to_number(const std::string& word, long long& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

// The first list box: the lines scripts read.
int first_list(headless_window& window) {
    for (const control_state& c : window.model().controls())
        if (c.def.kind == control_kind::list_box) return c.def.id;
    return -1;
}

}  // namespace

// Commands are appended as they are parsed, so after a failure the vector still holds those from
// the lines before the bad one. Only the words and their number are checked here; whether an
// argument is a number, or a control exists, shows when run_script reaches the command.
bool parse_script(const std::string& text, std::vector<script_command>& commands, std::string& error) {
    size_t start = 0;
    int line_number = 0;
    // With <= a text that ends in a newline gets one more, empty line, which is skipped as blank.
    // The last line sets start to one past the size, which ends the loop even when that line was
    // blank or a comment.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        std::vector<std::string> words;
        std::string why;
        if (!split_words(line, words, why)) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        }
        // words[0] may be the empty word from ""; its element 0 is then the terminating null, so
        // the line goes on and is reported as an unknown command.
        if (words.empty() || words[0][0] == '#') continue;
        const arity* found = nullptr;
        for (const arity& a : commands_table)
            if (words[0] == a.name) found = &a;
        if (!found) {
            error = "line " + std::to_string(line_number) + ": unknown command '" + words[0] + "'";
            return false;
        }
        const size_t args = words.size() - 1;
        if (args < found->min_args || args > found->max_args) {
            error = "line " + std::to_string(line_number) + ": wrong number of arguments for '" + words[0] + "'";
            return false;
        }
        // The line number counts blank and comment lines too, so run_script can name the line as
        // an editor shows it. args leaves out the name: args[0] is the first argument.
        commands.push_back({line_number, words[0], std::vector<std::string>(words.begin() + 1, words.end())});
        if (end == text.size()) break;
    }
    return true;
}

// Each command either leaves failure empty or fills it, and the check at the end of the loop body
// turns the first filled one into the message and the result 1. The branches for commands about
// the whole dialog come first; what is left over takes a control ID as its first argument and
// shares one lookup.
int run_script(headless_window& window, const std::vector<script_command>& commands, FILE* err) {
    for (const script_command& cmd : commands) {
        std::string failure;
        // Fills failure itself when the word is not a number. Conditions of the form number(...)
        // && test thus skip the test and still fail the command, with the message about the bad
        // word.
        auto number = [&](size_t i, long long& value) {
            if (to_number(cmd.args[i], value)) return true;
            failure = "'" + cmd.args[i] + "' is not a number";
            return false;
        };
        auto expect_equal = [&](const std::string& what, const std::string& got, const std::string& want) {
            if (got != want) failure = what + " is \"" + got + "\", expected \"" + want + "\"";
        };
        long long id = 0, value = 0;
        const std::string& name = cmd.name;
        // Once the dialog has ended only these four still run. wait-line stays useful then,
        // because a line logged before the end can still be matched; the other commands need a
        // running dialog or would compare what is left of one.
        if (name != "wait" && name != "wait-line" && name != "quit" && name != "echo" && window.ended()) {
            failure = "the dialog has ended";
        } else if (name == "echo") {
            std::printf("%s\n", cmd.args[0].c_str());
            // Flushed at once so that echoed text does not sit in a buffer while later commands
            // wait or fail.
            std::fflush(stdout);
        } else if (name == "quit") {
            // The commands after quit are not run, and the script counts as succeeded.
            window.close();
            return 0;
        } else if (name == "wait") {
            if (number(0, value)) window.wait(value);
        } else if (name == "wait-line") {
            long long timeout = 10000;
            // Without a second argument the default stands and number is not called. With a bad
            // one number has filled failure, and the wait is skipped. The timeout is real time
            // even on the fake clock.
            if (cmd.args.size() < 2 || number(1, timeout)) {
                if (!window.wait_line(cmd.args[0], timeout))
                    failure = "no line containing \"" + cmd.args[0] + "\" within " + std::to_string(timeout) + " ms";
            }
        } else if (name == "pick-folder") {
            // An empty optional is what pick_folder returns for a cancelled picker, so the bare
            // word cancel cannot name a folder; ./cancel can.
            window.preset_folder_answer(cmd.args[0] == "cancel" ? std::nullopt
                                                                 : std::optional<std::string>(cmd.args[0]));
        } else if (name == "expect-lines") {
            if (number(0, value) && window.list_count(first_list(window)) != value)
                failure = "the list has " + std::to_string(window.list_count(first_list(window))) + " lines, expected " +
                          cmd.args[0];
        } else if (name == "expect-line" || name == "expect-data") {
            const int list = first_list(window);
            if (number(0, value)) {
                const int count = window.list_count(list);
                // With 5 lines, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is refused
                // below. The result has its own variable because expect-data then reads its second
                // argument into value.
                const long long index = value < 0 ? count + value : value;
                if (index < 0 || index >= count) {
                    failure = "the list has no line " + cmd.args[0];
                } else if (name == "expect-line") {
                    expect_equal("line " + cmd.args[0], window.list_text(list, static_cast<int>(index)), cmd.args[1]);
                } else if (number(1, value) && window.list_data(list, static_cast<int>(index)) != value) {
                    failure = "line " + cmd.args[0] + " has item data " +
                              std::to_string(window.list_data(list, static_cast<int>(index))) + ", expected " +
                              cmd.args[1];
                }
            }
        } else if (name == "expect-title") {
            expect_equal("the title", window.title(), cmd.args[0]);
        } else if (name == "command") {
            // Like a message another program sends: no control needed (2 is the close box).
            if (number(0, id) && number(1, value)) window.command(static_cast<int>(id), static_cast<int>(value));
        } else if (name == "expect-timer") {
            if (number(0, id)) {
                // Compared as text, so the expected period is written in plain decimal: 250
                // matches a timer of 250 ms, 0xFA does not. A timer that is not set reads as off.
                const auto period = window.timer_period(static_cast<int>(id));
                const std::string got = period ? std::to_string(*period) : "off";
                if (got != cmd.args[1]) failure = "timer " + cmd.args[0] + " is " + got + ", expected " + cmd.args[1];
            }
        } else if (number(0, id)) {
            const int c = static_cast<int>(id);
            const std::string control = "control " + cmd.args[0];
            // The branches below use window.control(c) without a null test and rely on this one.
            if (!window.control(c)) {
                failure = "there is no " + control;
            } else if (name == "click") {
                if (!window.click(c)) failure = control + " is disabled or not a button";
            } else if (name == "select") {
                // The quotes are gone by now, so the content of the word decides: 3 selects the
                // fourth entry, while 3 items is looked up as text. The text must equal the whole
                // entry.
                bool done = to_number(cmd.args[1], value) ? window.select(c, static_cast<int>(value))
                                                          : window.select_text(c, cmd.args[1]);
                if (!done) failure = control + " cannot select " + cmd.args[1];
            } else if (name == "type") {
                // Leaving out the text clears the edit.
                if (!window.type(c, cmd.args.size() > 1 ? cmd.args[1] : std::string()))
                    failure = control + " is disabled or not an edit";
            } else if (name == "updown") {
                // The sign belongs to the number: +2 steps up by 2 and -2 down by 2.
                if (number(1, value)) window.step_updown(c, static_cast<int>(value));
            } else if (name == "dropdown") {
                if (!window.dropdown(c)) failure = control + " is disabled or not a combo box";
            } else if (name == "closeup") {
                if (!window.closeup(c)) failure = control + " is not a combo box";
            } else if (name == "expect-enabled") {
                if (cmd.args[1] != "on" && cmd.args[1] != "off")
                    failure = "expect-enabled takes on or off";
                else if (window.is_enabled(c) != (cmd.args[1] == "on"))
                    failure = control + " is " + (window.is_enabled(c) ? "enabled" : "disabled") + ", expected " +
                              cmd.args[1];
            } else if (name == "expect-text") {
                // For a combo box this is the text of the selected item, or empty when nothing is
                // selected.
                expect_equal("the text of " + control, window.text(c), cmd.args[1]);
            } else if (name == "expect-cue") {
                expect_equal("the cue banner of " + control, window.control(c)->cue_banner, cmd.args[1]);
            } else if (name == "expect-items") {
                if (number(1, value) && window.combo_count(c) != value)
                    failure = control + " has " + std::to_string(window.combo_count(c)) + " items, expected " +
                              cmd.args[1];
            } else if (name == "expect-item") {
                // combo_text gives an empty string for an index out of range, so a text expected
                // past the last item fails with "" as the text found.
                if (number(1, value))
                    expect_equal("item " + cmd.args[1] + " of " + control,
                                 window.combo_text(c, static_cast<int>(value)), cmd.args[2]);
            } else if (name == "expect-selection") {
                // Read from the control's state and not through combo_selection or list_selection,
                // so the same command serves both kinds.
                const int got = window.control(c)->selection;
                if (number(1, value) && got != value)
                    failure = control + " has selection " + std::to_string(got) + ", expected " + cmd.args[1];
            } else if (name == "expect-swatch") {
                const uint32_t got = window.control(c)->colour;
                // Red is the low byte: 0x0000FF is pure red and 0xFF0000 pure blue. The message
                // prints the colour in the same form, so it can be compared with the script by
                // eye.
                if (number(1, value) && got != static_cast<uint32_t>(value)) {
                    // Room for 0x, the eight digits a 32-bit value can need, and the terminating
                    // null.
                    char text[16];
                    std::snprintf(text, sizeof text, "0x%06X", got);
                    failure = control + " shows " + text + ", expected " + cmd.args[1];
                }
            }
        }
        // The single exit for failures: the commands after this one are not run, and the window is
        // left open for the caller.
        if (!failure.empty()) {
            std::fprintf(err, "script line %d (%s): %s\n", cmd.line, name.c_str(), failure.c_str());
            std::fflush(err);
            return 1;
        }
    }
    return 0;
}

// A string literal, so the caller must not free it. It repeats the command list by hand and has to
// change together with commands_table and the branches of run_script.
const char* script_help() {
    return "Script commands (one per line, # starts a comment, \"quoted text\" may hold blanks):\n"
           "  click ID | command ID CODE | select ID INDEX|\"TEXT\" | type ID TEXT | updown ID +N|-N\n"
           "  dropdown ID | closeup ID | wait MS | wait-line \"TEXT\" [TIMEOUT_MS] | pick-folder PATH|cancel\n"
           "  expect-enabled ID on|off | expect-text ID \"TEXT\" | expect-cue ID \"TEXT\"\n"
           "  expect-items ID N | expect-item ID INDEX \"TEXT\" | expect-selection ID N\n"
           "  expect-lines N | expect-line INDEX \"TEXT\" | expect-data INDEX N\n"
           "  expect-swatch ID 0xBBGGRR | expect-timer ID MS|off | expect-title \"TEXT\"\n"
           "  echo \"TEXT\" | quit\n"
           "A failed expectation prints the script line and what differed, and the program exits with 1.\n";
}

}  // namespace zav_dialog
