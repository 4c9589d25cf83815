#include "app/tester/tester_automation.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "app/tester/monotonic_clock.h"

namespace latency_app {
namespace {

using namespace zav_dialog;

// An absolute folder ending in '/'.
std::string absolute_folder(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path[0] != '/') {
        std::vector<char> cwd(4096);
        if (getcwd(cwd.data(), cwd.size())) path = std::string(cwd.data()) + (path.empty() ? "" : "/" + path);
    }
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Makes the folder and its missing parents, so that a folder named on the
// command line need not exist yet; true when it exists afterwards.
bool make_folders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

tester_automation::tester_automation(tester_ui& ui, automation_options options, FILE* out, FILE* err)
    : ui_(ui), options_(std::move(options)), out_(out), err_(err) {}

void tester_automation::on_init_dialog(dialog_window& window) {
    window_ = &window;
    ui_.on_init_dialog(window);
    if (options_.source.empty() && options_.source_address.empty() && options_.run_seconds < 0) return;
    stage_start_ns_ = monotonic_now_ns();
    if (!options_.source_address.empty()) {
        const std::string& name = options_.source.empty() ? options_.source_address : options_.source;
        ui_.connect_to(name.c_str(), options_.source_address.c_str());
        stage_ = options_.run_seconds < 0 ? stage::done : stage::connecting;
    } else if (!options_.source.empty()) {
        stage_ = stage::finding;
    } else {
        stage_ = stage::connecting;
        waited_for_user_ = true;
    }
    window.set_timer(idt_automation, automation_step_ms);
}

void tester_automation::on_timer(int id) {
    if (id == idt_automation) step();
    else ui_.on_timer(id);
}

void tester_automation::fail(const std::string& why) {
    std::fprintf(err_, "Testing.ZAV.Latency: %s\n", why.c_str());
    std::fflush(err_);
    exit_code_ = 1;
    stage_ = stage::done;
    window_->kill_timer(idt_automation);
    ui_.on_command(id_cancel, bn_clicked);
}

int tester_automation::find_line(const char* text) {
    const int count = window_->list_count(idc_results);
    line_cursor_ = std::min(line_cursor_, count);  // the list may have been cleared
    for (int i = line_cursor_; i < count; ++i)
        if (window_->list_text(idc_results, i).find(text) != std::string::npos) {
            line_cursor_ = i + 1;
            return i;
        }
    return -1;
}

void tester_automation::step() {
    const int64_t waited = monotonic_now_ns() - stage_start_ns_;
    switch (stage_) {
    case stage::idle:
    case stage::done: window_->kill_timer(idt_automation); return;
    case stage::finding: {
        // What opening the list does: refresh it when the finder has news.
        ui_.on_command(idc_source, cbn_dropdown);
        ui_.on_command(idc_source, cbn_closeup);
        int found = -1;
        const int count = window_->combo_count(idc_source);
        for (int i = 0; i < count && found < 0; ++i)
            if (window_->combo_text(idc_source, i) == options_.source) found = i;
        for (int i = 0; i < count && found < 0; ++i)
            if (window_->combo_text(idc_source, i).find(options_.source) != std::string::npos) found = i;
        if (found >= 0) {
            window_->combo_select(idc_source, found);
            ui_.on_command(idc_source, cbn_selchange);
            ui_.on_command(idc_connect, bn_clicked);
            // Connecting alone was asked for: the connection is the user's affair now.
            stage_ = options_.run_seconds < 0 ? stage::done : stage::connecting;
            stage_start_ns_ = monotonic_now_ns();
        } else if (waited >= automation_wait_ns) {
            fail("no source named \"" + options_.source + "\" was found within 30 s");
        }
        return;
    }
    case stage::connecting:
        if (find_line("Connected to source") >= 0) {
            if (options_.run_seconds < 0) {
                stage_ = stage::done;
                return;
            }
            window_->set_text(idc_test_length, "0");
            ui_.on_command(idc_latency_test, bn_clicked);
            if (!ui_.active_test() || !ui_.active_test()->is_running()) {
                fail("the latency test did not start");
                return;
            }
            stage_ = stage::running;
            stage_start_ns_ = monotonic_now_ns();
        } else if (!waited_for_user_ && waited >= automation_wait_ns) {
            fail("the connection to the source did not come up within 30 s");
        }
        return;
    case stage::running:
        if (waited >= int64_t{options_.run_seconds} * 1000000000) finish_test();
        return;
    }
}

void tester_automation::finish_test() {
    stage_ = stage::done;
    window_->kill_timer(idt_automation);
    ui_.on_command(idc_stop_test, bn_clicked);
    int line = -1;
    for (int i = window_->list_count(idc_results) - 1; i >= 0 && line < 0; --i)
        if (window_->list_data(idc_results, i) != -1) line = i;
    if (line < 0) {
        fail("the latency test left no results");
        return;
    }
    // "[ID: <id text>] Save results": every file name begins with the id text.
    const std::string id_line = window_->list_text(idc_results, line);
    const std::string id_text = id_line.substr(5, id_line.find(']') == std::string::npos ? 0 : id_line.find(']') - 5);
    window_->list_select(idc_results, line);
    ui_.on_command(idc_results, lbn_selchange);
    const std::string folder = absolute_folder(options_.folder);
    if (!make_folders(folder)) {
        fail("the folder " + folder + " cannot be made: " + std::strerror(errno));
        return;
    }
    window_->preset_folder_answer(folder);
    line_cursor_ = window_->list_count(idc_results);
    const std::time_t saved_from = std::time(nullptr);
    ui_.on_command(idc_save, bn_clicked);
    if (find_line("Results saved") < 0) {
        fail("the results could not be saved into " + folder);
        return;
    }
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st;
            if (name.rfind(id_text, 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".csv") != 0)
                continue;
            if (stat((folder + name).c_str(), &st) == 0 && st.st_mtime + 1 >= saved_from) files.push_back(folder + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) std::fprintf(out_, "CSV file: %s\n", file.c_str());
    std::fflush(out_);
    ui_.on_command(id_cancel, bn_clicked);
}

}  // namespace latency_app
