// The UI helpers: the number format of the rows, the YAML lister, the rows,
// the button group, the file selector and the fixed-width summary lines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless_ui.h"
#include "interactive/file_dialog.h"
#include "interactive/helpers.h"
#include "interactive/knob.h"
#include "temp_dir.h"

namespace {

// Magnitudes from 0.001 up to 100000 inclusive print fixed with four decimals, and anything
// outside that range prints in scientific form with four mantissa decimals. Both boundary values
// stay fixed, while 0.0009 and 250000 switch to scientific. Zero lies below the range, so it
// prints as 0.0000e+00. A negative value is classed by its magnitude, so -12.5 stays fixed.
TEST(NumberFormatTest, ExponentOutsideOneThousandthToOneHundredThousand)
{
    const struct {
        double value;
        const char* shown;
    } cases[] = {{0.0, "0.0000e+00"},     {0.001, "0.0010"},       {0.0009, "9.0000e-04"}, {12.5, "12.5000"},
                 {100000.0, "100000.0000"}, {250000.0, "2.5000e+05"}, {-12.5, "-12.5000"}};
    // The value is streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(format_number(c.value), c.shown) << c.value;
}

// Only the exact lower-case ".yaml" suffix counts, so "b.yml" and "C.YAML" are left out. A
// directory named "x.yaml" is rejected. A link to a regular file is listed under its own name, but
// a dangling link is not.
TEST(YamlFilesTest, OnlyRegularFilesEndingInYamlFollowingLinks)
{
    TempDir dir;
    // The temporary stream writes and closes at the end of the statement, so each file exists
    // before the listing runs.
    for (const char* name : {"a.yaml", "b.yml", "C.YAML", "target.txt"}) std::ofstream(dir.file(name)) << "x: 1\n";
    std::filesystem::create_directory(dir.file("x.yaml"));
    std::filesystem::create_symlink(dir.file("target.txt"), dir.file("link.yaml"));
    std::filesystem::create_symlink(dir.file("missing"), dir.file("dangling.yaml"));
    std::vector<std::string> files = get_yaml_files(dir.path().string());
    // Directory iteration order is unspecified, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.yaml", "link.yaml"}));

    // A missing folder and a path naming a regular file both give an empty list rather than a
    // failure.
    EXPECT_TRUE(get_yaml_files(dir.file("none")).empty());
    EXPECT_TRUE(get_yaml_files(dir.file("a.yaml")).empty());
}

// The expected strings show the column layout. There is one leading space, then the name padded to
// 30, then a space. The value is right-aligned in 15 columns, followed by two spaces and the unit
// padded to 8.
TEST(FormatParamLineTest, FixedColumnsAndBoundedOutput)
{
    char line[128];
    FormatParamLineFixed(line, sizeof line, "Temperature", 300.0, 5, "K");
    // For example, "Temperature" is 11 characters, so it gets 19 padding spaces plus the
    // separator. "300.00000" is 9 characters, so it gets 6 leading spaces, giving a 26-space gap.
    EXPECT_EQ(std::string(line), " Temperature                          300.00000  K       ");
    // The scientific variant prints six mantissa decimals, and an empty unit still fills its 8
    // columns with spaces.
    FormatParamLineSci(line, sizeof line, "dx", 0.0005, "");
    EXPECT_EQ(std::string(line), " dx                                5.000000e-04          ");
    char small[10];
    // A 10-byte buffer holds 9 characters and the terminator, so the name is cut after "
    // Precisio".
    FormatParamLine(small, sizeof small, "Precision", "fp64", "-");
    EXPECT_EQ(std::string(small), " Precisio");  // cut, terminated
    // Multibyte units count bytes.
    FormatParamLine(line, sizeof line, "Gas Constant", "287.00000", "J/(kg\u00b7K)");
    // The unit "J/(kg·K)" is 9 bytes in UTF-8, which is one more than its 8-column field, so no
    // padding is added. The line is therefore 58 bytes.
    EXPECT_EQ(std::string(line).size(), 1u + 30 + 1 + 15 + 2 + 9);
}

// Each test gets its own headless UI, so ImGui state does not leak between tests.
class HelpersUi : public ::testing::Test {
protected:
    HeadlessUi ui;
};

// The double rows reuse format_number, so 0.0 and 250000 appear in scientific form. A null unit
// adds no text.
TEST_F(HelpersUi, RowsShowTheNumberFormatAndUnits)
{
    const std::string text = ui.frame([] {
        ImGui::Begin("Rows");
        render_property_table("Table", [] {
            add_row("Name", "value", nullptr);
            add_row_double("Zero", 0.0, "Pa");
            add_row_double("Half", 12.5, "m");
            add_row_double("Big", 250000.0, nullptr);
        });
        ImGui::End();
    });
    for (const char* part : {"Table", "Name", "value", "0.0000e+00", "Pa", "12.5000", "2.5000e+05"})
        EXPECT_TRUE(contains(text, part)) << part << " in " << text;
}

// A collapsed window still runs the drawing code, so render_property_table itself must skip the
// content callback when the table is not shown.
TEST_F(HelpersUi, ContentOfATableThatIsNotShownIsNotCalled)
{
    int calls = 0;
    const auto draw = [&] {
        ImGui::SetNextWindowCollapsed(true);
        ImGui::Begin("Collapsed");  // drawn into regardless: the table decides
        render_property_table("Table", [&] { ++calls; });
        ImGui::End();
    };
    ui.frame(draw);
    // Calls from the first frame are discarded, and only the two following frames must make none.
    calls = 0;
    ui.frames(2, draw);
    EXPECT_EQ(calls, 0);
}

// The int and long editors return true only on a completed edit. The 5000000000 value checks that
// the long editor neither truncates nor rewrites values beyond 32 bits.
TEST_F(HelpersUi, EditableRowsKeepValuesAndReportCompletedEdits)
{
    double d = 0.25;
    int i = 7;
    long long big = 5000000000LL;  // beyond 32 bits
    bool int_edited = false, long_edited = false;
    const auto draw = [&] {
        ImGui::Begin("Edit");
        render_property_table("T", [&] {
            add_row_double_editable("d", &d, "m");
            int_edited |= add_row_int_editable("i", &i, nullptr);
            long_edited |= add_row_long_editable("l", &big, nullptr);
        });
        ImGui::End();
    };
    // Two frames without input must leave the long value untouched and report no edit.
    const std::string text = ui.frames(2, draw);
    EXPECT_TRUE(contains(text, "5000000000")) << text;
    EXPECT_EQ(big, 5000000000LL);
    EXPECT_FALSE(long_edited);

    // Each value widget's ID is "##val" hashed under the row label's ID, which is in turn hashed
    // under the table's ID. This mirrors the ID scopes the rows push.
    const ImGuiID table = ui.id({"Edit", "T"});
    ui.enter_text(ImHashStr("##val", 0, ImHashStr("i", 0, table)), "42", draw);
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(int_edited);
    ui.enter_text(ImHashStr("##val", 0, ImHashStr("l", 0, table)), "6000000001", draw);
    EXPECT_EQ(big, 6000000001LL);
    EXPECT_TRUE(long_edited);
    ui.enter_text(ImHashStr("##val", 0, ImHashStr("d", 0, table)), "0.5", draw);
    EXPECT_DOUBLE_EQ(d, 0.5);
}

// The group splits the window's content width into equal buttons. Pressing the already active
// choice still returns true.
TEST_F(HelpersUi, ButtonGroupSelectsAndReportsEvenTheActiveChoice)
{
    const char* choices[] = {"one", "two", "three"};
    int active = 1;
    bool pressed = false;
    float width = 0.0f;
    const auto draw = [&] {
        ImGui::SetNextWindowSize(ImVec2(340, 200));
        ImGui::Begin("Group");
        pressed = render_button_group(active, choices, 3, "grp");
        width = ImGui::GetItemRectSize().x;  // the last button
        ImGui::End();
    };
    ui.frame(draw);
    // As an example, with WindowPadding.x and ItemSpacing.x both 8, avail is 324. Each button is
    // then 324 / 3 - 8 = 100 pixels wide.
    const float avail = 340.0f - 2 * ImGui::GetStyle().WindowPadding.x;
    EXPECT_FLOAT_EQ(width, avail / 3.0f - ImGui::GetStyle().ItemSpacing.x);
    // Buttons are identified by their label under the pushed "grp" scope.
    ui.press(ui.id({"Group", "grp", "three"}));
    ui.frame(draw);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(active, 2);
    ui.press(ui.id({"Group", "grp", "three"}));
    ui.frame(draw);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(active, 2);
}

// "Title" is 5 characters in a width of 15, so it gets (15 - 5) / 2 = 5 leading spaces and a
// 15-dash rule. A title longer than the width would need negative padding, so it starts with no
// space at all.
TEST_F(HelpersUi, CenteredHeaderPadsAndNeverGoesNegative)
{
    const std::string text = ui.frame([] {
        ImGui::Begin("Header");
        DrawCenteredHeader("Title", 15);
        DrawCenteredHeader("A title longer than the width", 4);
        ImGui::End();
    });
    EXPECT_TRUE(contains(text, "     Title")) << text;
    EXPECT_TRUE(contains(text, std::string(15, '-')));
    EXPECT_FALSE(contains(text, " A title longer"));
}

// On the first frame the empty list is filled from the folder and initialized is set. The row
// reports a change only when the chosen file differs from the current one.
TEST_F(HelpersUi, FileSelectorJoinsTheListingFolderAndFallsBackAfterARefresh)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("physics"));
    for (const char* name : {"a.yaml", "b.yaml"}) std::ofstream(dir.file("physics/") + name) << "x: 1\n";
    std::vector<std::string> list;
    std::string folder = dir.file("physics");
    bool initialized = false;
    int selected = -1;
    std::string path;
    bool changed = false;
    int changes = 0;
    const auto draw = [&] {
        ImGui::Begin("Files");
        render_property_table("Configuration Files", [&] {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(1);
            changed = render_file_selector_row("Physics", list, folder, initialized, selected, path);
            changes += changed;
        });
        ImGui::End();
    };
    std::string text = ui.frame(draw);
    EXPECT_TRUE(initialized);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(contains(text, "Select .yaml file...")) << text;

    const ImGuiID combo = ui.id({"Files", "Configuration Files", "##yaml_files_Physics"});
    // A pick takes two frames. The first press opens the combo, and the next frame creates its
    // popup. Items are hashed under the popup's first ID. If the ASSERT fails, it returns only
    // from this lambda.
    const auto pick = [&](const char* item) {
        ui.press(combo);
        ui.frame(draw);
        ImGuiWindow* popup = ui.window("##Combo_00");
        ASSERT_NE(popup, nullptr);
        ui.press(ImHashStr(item, 0, popup->IDStack[0]));
        ui.frame(draw);
    };
    // The name is copied because the refresh below clears the list, which would leave a reference
    // to list[1] dangling.
    const std::string second = list[1];
    pick(second.c_str());
    EXPECT_EQ(selected, 1);
    // The path joins the listing folder with the file name.
    EXPECT_EQ(path, (std::filesystem::path(dir.file("physics")) / second).string());
    EXPECT_EQ(changes, 1);
    pick(second.c_str());  // the same file again: no change
    EXPECT_EQ(changes, 1);
    text = ui.frame(draw);
    EXPECT_TRUE(contains(text, second)) << text;

    // The refresh lists "./configs" below the working folder, which holds none here.
    const auto cwd = std::filesystem::current_path();
    // The refresh reads relative to the working folder, so the test moves into the temporary
    // folder and moves back before its checks.
    std::filesystem::current_path(dir.path());
    pick(" (Refresh List...) ");
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(list.empty());
    // After the refresh the selector switches to refresh_folder, and the row falls back to its
    // placeholder text.
    EXPECT_EQ(folder, refresh_folder);
    text = ui.frame(draw);
    EXPECT_TRUE(contains(text, "Select .yaml file...")) << text;
}

}  // namespace

namespace {

// The window is pinned at the origin so the knob's centre stays the same across frames. Queued
// mouse events take effect on the next frame, so hover, press, drag and release each get a frame
// of their own.
TEST_F(HelpersUi, KnobTurnsWithADragAndStaysInItsRange)
{
    float value = 50.0f;
    bool changed = false;
    ImRect knob;
    int vertices = 0;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("Knob");
        // Counting vertices before and after isolates what the knob itself added to the draw list.
        const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
        changed = ImGuiKnobs::Knob("Speed", &value, 0.0f, 100.0f, 0.0f, "%.2f");
        vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
        knob = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());  // the knob's group
        ImGui::End();
    };
    std::string text = ui.frames(2, draw);
    EXPECT_TRUE(contains(text, "50.00")) << text;
    EXPECT_GT(vertices, 100);  // arcs, face and indicator
    EXPECT_FALSE(changed);

    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 centre((knob.Min.x + knob.Max.x) * 0.5f, (knob.Min.y + knob.Max.y) * 0.5f);
    io.AddMousePosEvent(centre.x, centre.y);
    ui.frame(draw);
    io.AddMouseButtonEvent(0, true);
    ui.frame(draw);
    io.AddMousePosEvent(centre.x, centre.y - 40.0f);  // up: 40 px at 0.5 per px
    ui.frame(draw);
    EXPECT_TRUE(changed);
    // Dragging 40 pixels up at 0.5 per pixel moves 50 to 70.
    EXPECT_FLOAT_EQ(value, 70.0f);
    // A 400-pixel drag would reach 250, but the value stops at the range maximum of 100.
    io.AddMousePosEvent(centre.x, centre.y - 400.0f);
    ui.frame(draw);
    EXPECT_EQ(value, 100.0f);
    // The button is released so that no item stays active when the fixture shuts down.
    io.AddMouseButtonEvent(0, false);
    ui.frame(draw);
}

// With both display variables removed, the native dialog must fail and leave the output path
// untouched. These environment changes last for the rest of the process.
TEST(FileDialogTest, WithoutADisplayTheDialogReportsAnError)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string path = "unchanged", error;
    EXPECT_EQ(makeNativeFileDialog()->openFile({"YAML files", "yaml"}, path, error), DialogResult::Error);
    EXPECT_EQ(path, "unchanged");
    EXPECT_FALSE(error.empty());
}

}  // namespace
