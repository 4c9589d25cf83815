#pragma once
// Scripts that drive the headless dialog: one command per line, run in
// order; the first failed expectation ends the run. The language is
// described at the top of headless_script.cpp and by script_help().
#include <cstdio>
#include <string>
#include <vector>

#include "app/dialog/headless_window.h"

namespace zav_dialog {

struct script_command {
    int line;
    std::string name;
    std::vector<std::string> args;
};

// False, with a message naming the line, when the text is not a valid script.
bool parse_script(const std::string& text, std::vector<script_command>& commands, std::string& error);

// Runs the commands on an opened window. 0 when every command succeeded;
// otherwise 1, after a message on err naming the line and what differed.
// The window is not closed.
int run_script(headless_window& window, const std::vector<script_command>& commands, FILE* err);

// The command summary printed by --help.
const char* script_help();

}  // namespace zav_dialog
