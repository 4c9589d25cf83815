// The command-line automation over the headless dialog and the fake
// libraries, and the headless script language it shares the loop with.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/dialog/headless_script.h"
#include "app/dialog/headless_window.h"
#include "app/tester/monotonic_clock.h"
#include "app/tester/tester_automation.h"
#include "app/tester/tester_ui.h"
#include "app/tester/tests/fakes/fake_find.h"
#include "app/tester/tests/fakes/fake_receive.h"
#include "app/tester/tests/scratch_folder.h"

namespace latency_app {
namespace {

using zav_dialog::headless_window;

// A FILE* whose text the test reads afterwards.
struct captured_file {
    char* data = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&data, &size);
    ~captured_file() {
        if (file) std::fclose(file);
        std::free(data);
    }
    std::string text() {
        std::fflush(file);
        return std::string(data, size);
    }
};

class automation_test : public ::testing::Test {
protected:
    void SetUp() override {
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
        set_monotonic_clock(&zav_dialog::headless_fake_clock_ns);
    }
    void TearDown() override {
        set_monotonic_clock(nullptr);
        zav_fakes::set_auto_connect(false);
        zav_fakes::reset_receive_fakes();
        zav_fakes::reset_find_fakes();
    }
    // Runs the dialog with the automation until it closes itself; its exit code.
    int run(const automation_options& options) {
        tester_ui ui;
        tester_automation driver(ui, options, out.file, err.file);
        headless_window window(tester_dialog(), headless_window::options{true});
        window.echo_list_lines(out.file);
        window.open(driver);
        EXPECT_TRUE(window.run_until_ended(20000));
        window.close();
        return driver.exit_code();
    }

    captured_file out, err;
};

TEST_F(automation_test, finds_the_source_by_part_of_its_name_runs_a_test_and_says_where_the_files_went) {
    testing::scratch_folder folder;
    zav_fakes::set_auto_connect(true);
    zav_fakes::set_sources({{"HOST (other)", "a:1"}, {"HOST (Latency demo 7)", "b:2"}});
    EXPECT_EQ(run({"Latency demo", "", 4, folder.path().string()}), 0) << err.text();
    ASSERT_NE(zav_fakes::last_receiver(), nullptr);
    EXPECT_EQ(zav_fakes::last_receiver()->source_address, "b:2");
    // Without frames the latency results write no file, but they are saved.
    EXPECT_NE(out.text().find("Results saved"), std::string::npos) << out.text();
    EXPECT_TRUE(err.text().empty()) << err.text();
}

TEST_F(automation_test, a_folder_that_does_not_exist_yet_is_made_before_saving) {
    testing::scratch_folder folder;
    const std::filesystem::path target = folder.path() / "new" / "results";
    zav_fakes::set_auto_connect(true);
    zav_fakes::set_sources({{"HOST (demo)", "b:2"}});
    EXPECT_EQ(run({"demo", "", 4, target.string()}), 0) << err.text();
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_NE(out.text().find("Results saved"), std::string::npos) << out.text();
}

TEST_F(automation_test, an_exact_name_wins_over_one_that_contains_it) {
    testing::scratch_folder folder;
    zav_fakes::set_auto_connect(true);
    zav_fakes::set_sources({{"A (src) 2", "a:1"}, {"A (src)", "b:2"}});
    EXPECT_EQ(run({"A (src)", "", 0, folder.path().string()}), 0) << err.text();
    ASSERT_NE(zav_fakes::last_receiver(), nullptr);
    EXPECT_EQ(zav_fakes::last_receiver()->source_address, "b:2");
}

TEST_F(automation_test, fails_clearly_when_nothing_is_listed_or_nothing_connects) {
    EXPECT_EQ(run({"nowhere", "", 5, ""}), 1);
    EXPECT_NE(err.text().find("no source named \"nowhere\" was found within 30 s"), std::string::npos) << err.text();

    EXPECT_EQ(run({"", "127.0.0.1:9", 5, ""}), 1);
    ASSERT_NE(zav_fakes::last_receiver(), nullptr);
    EXPECT_EQ(zav_fakes::last_receiver()->source_name, "127.0.0.1:9");
    EXPECT_NE(err.text().find("did not come up within 30 s"), std::string::npos) << err.text();
}

// The script language, on a small dialog of its own.
constexpr zav_dialog::control_def script_controls[] = {
    {7, zav_dialog::control_kind::push_button, "Go", 0, 0, 10, 10},
    {8, zav_dialog::control_kind::list_box, "", 0, 0, 10, 10},
    {9, zav_dialog::control_kind::edit, "", 0, 0, 10, 10},
};

class echo_handler : public zav_dialog::dialog_handler {
public:
    void on_init_dialog(zav_dialog::dialog_window& w) override { window = &w; }
    void on_destroy() override {}
    void on_command(int id, int code) override {
        if (id == zav_dialog::id_cancel) window->end_dialog(0);
        if (id == 7 && code == zav_dialog::bn_clicked) window->list_add(8, "go " + window->text(9));
    }
    void on_timer(int) override {}
    void on_notify(uint32_t, uint64_t, int64_t) override {}
    zav_dialog::dialog_window* window = nullptr;
};

TEST(headless_script, runs_commands_and_reports_the_first_failed_expectation_with_its_line) {
    struct script_case {
        const char* text;
        int result;
        const char* message;
    };
    const script_case cases[] = {
        {"# comment\ntype 9 \"a \\\"b\\\"\"\nclick 7\nexpect-line -1 \"go a \\\"b\\\"\"\nexpect-lines 1\nquit\n", 0, ""},
        {"click 7\nexpect-line 0 \"go x\"\n", 1, "script line 2 (expect-line): line 0 is \"go \", expected \"go x\""},
        {"expect-enabled 7 off\n", 1, "script line 1 (expect-enabled): control 7 is enabled, expected off"},
        {"wait-line \"never\" 20\n", 1, "no line containing \"never\" within 20 ms"},
        {"click 99\n", 1, "there is no control 99"},
    };
    for (const script_case& c : cases) {
        std::vector<zav_dialog::script_command> commands;
        std::string error;
        ASSERT_TRUE(zav_dialog::parse_script(c.text, commands, error)) << error;
        echo_handler handler;
        headless_window window({"t", 10, 10, script_controls}, {});
        window.open(handler);
        captured_file err;
        EXPECT_EQ(zav_dialog::run_script(window, commands, err.file), c.result) << c.text;
        EXPECT_NE(err.text().find(c.message), std::string::npos) << err.text();
    }
}

TEST(headless_script, refuses_unknown_commands_wrong_arities_and_open_quotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"click 7\nfly 3\n", "line 2: unknown command 'fly'"},
        {"click\n", "line 1: wrong number of arguments for 'click'"},
        {"expect-line 0 \"open\n", "line 1: unterminated quoted text"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<zav_dialog::script_command> commands;
        std::string error;
        EXPECT_FALSE(zav_dialog::parse_script(text, commands, error));
        EXPECT_EQ(error, message);
    }
}

}  // namespace
}  // namespace latency_app
