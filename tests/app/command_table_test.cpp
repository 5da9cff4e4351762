/*
 * Checks the command table: 76 distinct names and the count of each placement. It also checks that
 * find_command returns each row's own address, matches names byte for byte, and keeps each
 * command's argument keys in a fixed order.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tovrelin;

TEST(CommandTable, HoldsSeventySixUniqueNamesWithTheirPlacement)
{
    auto table = command_table();
    ASSERT_EQ(table.size(), 76u);
    std::set<std::string_view> names;
    int at_once = 0, tasks = 0, blocking = 0;
    for (auto const& spec : table) {
        names.insert(spec.name);
        EXPECT_GE(spec.name.size(), 9u) << spec.name;
        EXPECT_LE(spec.name.size(), 26u) << spec.name;
        // Every name is 9 to 26 characters long and none is exactly 10, so a new command outside
        // these bounds fails here.
        EXPECT_NE(spec.name.size(), 10u) << spec.name;
        at_once += spec.placement == Placement::AtOnce;
        // Tasks count every placement other than AtOnce, so 31 is the 29 blocking tasks plus 2
        // plain tasks; the two plain tasks are checked below.
        tasks += spec.placement != Placement::AtOnce;
        blocking += spec.placement == Placement::BlockingTask;
        EXPECT_EQ(find_command(spec.name), &spec);
    }
    EXPECT_EQ(names.size(), 76u);
    EXPECT_EQ(at_once, 45);
    EXPECT_EQ(tasks, 31);
    EXPECT_EQ(blocking, 29);
    EXPECT_EQ(find_command("install_whisper_model")->placement, Placement::Task);
    EXPECT_EQ(find_command("fetch_page_title")->placement, Placement::Task);
}

TEST(CommandTable, MatchesExactlyByBytes)
{
    for (std::string_view name : { "Copy_text", "copy_text ", " copy_text", "copy_tex", "", "copy_textt", "open_whisper_model_manager_", "INSERT_TEXT" })
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
    EXPECT_NE(find_command("copy_text"), nullptr);
    EXPECT_NE(find_command("open_whisper_model_manager"), nullptr);
}

TEST(CommandTable, ArgumentOrderOfTheLongestRows)
{
    auto keys = [](std::string_view name) {
        std::string joined;
        for (auto const& arg : find_command(name)->args)
            joined += std::string(arg.key) + ",";
        return joined;
    };
    // Keys such as app and state are listed with the payload keys, in declaration order.
    EXPECT_EQ(keys("register_shortcuts"), "app,dictation,copy,paste,scratchpad,voiceCommand,handsFree,dictateToSlack,dictateToEmail,dictateToCalendar,transforms,mode,");
    EXPECT_EQ(keys("insert_text"), "state,text,restoreClipboard,snippetMarkup,");
    EXPECT_EQ(keys("install_whisper_model"), "app,state,backendUrl,variant,locale,");
    EXPECT_EQ(keys("update_dictation_overlay"), "app,elapsed,level,listening,");
    EXPECT_EQ(keys("start_meeting_capture"), "app,state,id,keepAudio,source,");
    // A command without parameters has an empty key list.
    EXPECT_EQ(keys("runtime_capabilities"), "");
}
